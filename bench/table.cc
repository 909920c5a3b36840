// Printing the table and formatting its cells.
#include "table.h"

#include <algorithm>
#include <cmath>

void printtable(const Table& table, FILE* out) {
    std::vector<size_t> widths;
    // Each width is at least 3 characters, so a column with a short title still gets a rule such
    // as "--:".
    for (const Column& c : table.columns) widths.push_back(std::max<size_t>(c.title.size(), 3));
    for (const auto& row : table.rows) {
        // Cells past the last column are ignored. A short row is padded with empty cells when it
        // is printed.
        for (size_t i = 0; i < row.size() && i < widths.size(); ++i) {
            widths[i] = std::max(widths[i], row[i].size());
        }
    }
    auto line = [&](auto cell) {
        std::fputs("|", out);
        for (size_t i = 0; i < widths.size(); ++i) {
            std::string text = cell(i);
            // Each width is already at least as wide as every title and cell, so the pad length
            // never goes negative.
            std::string pad(widths[i] - text.size(), ' ');
            std::fprintf(out, " %s |", (table.columns[i].right ? pad + text : text + pad).c_str());
        }
        std::fputs("\n", out);
    };
    line([&](size_t i) { return table.columns[i].title; });
    line([&](size_t i) {
        std::string rule(widths[i], '-');
        // A colon at the end of the rule marks the column as right-aligned in Markdown.
        if (table.columns[i].right) rule.back() = ':';
        return rule;
    });
    for (const auto& row : table.rows) {
        line([&](size_t i) { return i < row.size() ? row[i] : std::string(); });
    }
}

std::string grouped(uint64_t n) {
    std::string digits = std::to_string(n), result;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever the count of digits still to come is a multiple of three, so
        // "1234567" gets one before index 1 (6 left) and one before index 4 (3 left), giving
        // "1,234,567".
        if (i > 0 && (digits.size() - i) % 3 == 0) result += ',';
        result += digits[i];
    }
    return result;
}

std::string significant(double value) {
    // Values from 1000 up are rounded to a whole number and grouped, so 1234.6 becomes "1,235".
    // Smaller values keep three significant digits, so 0.012345 becomes "0.0123".
    if (value >= 1000) return grouped(uint64_t(std::llround(value)));
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", value);
    return text;
}

std::string megabytes(uint64_t bytes) {
    char text[32];
    // Decimal megabytes: 2,500,000 bytes prints "2.5 MB".
    std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / 1e6);
    return text;
}
