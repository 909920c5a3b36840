/*
 * Writes field values for people to read: Escaped makes backslash and control bytes visible on one
 * line, and FormatRow joins escaped fields with | or TAB, or hands CSV rows to FormatCsvRecord.
 */
#include "field_display.h"

#include <cstdio>

#include "app/model/transfer/csv.h"

std::string Escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (byte < 0x20 || byte == 0x7F) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

std::string FormatRow(RowFormat format, const std::vector<std::string>& fields) {
    if (format == RowFormat::kCsv) return FormatCsvRecord(fields);
    // Only kTsv uses TAB; kPlain uses |.
    const char separator = format == RowFormat::kTsv ? '\t' : '|';
    std::string row;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) row += separator;
        row += Escaped(fields[i]);
    }
    // Plain and TSV rows end in a bare newline; an empty field list gives "\n" alone.
    return row + "\n";
}
