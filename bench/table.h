// The benchmark's one table, printed as Markdown with padded columns so that it reads in a
// terminal and pastes into a README as it is.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct Column {
    std::string title;
    bool right = true;  // numbers are aligned to the right
};

struct Table {
    std::vector<Column> columns;
    std::vector<std::vector<std::string>> rows;  // as many cells as columns, or fewer
};

void printtable(const Table& table, FILE* out);

// Cells: a count with thousands separated ("1,234,567"); a value with 3 significant digits
// ("0.0123", "45.6", "1,230"); a byte count in MB with one decimal.
std::string grouped(uint64_t n);
std::string significant(double value);
std::string megabytes(uint64_t bytes);
