// CSV text (RFC 4180): records of comma-separated fields ending in CR LF, the first record a
// header row of field names.
//
// Writing: a field that holds a comma, a double quote, CR or LF is enclosed in double quotes,
// with each double quote in it doubled; so is a record of one empty field, which would otherwise
// be an empty line. Every record, the last included, ends in CR LF.
//
// Reading also takes a lone LF or CR as a record end, and a last record without a line end.
// An empty line is a record of one empty field. Errors: a quoted field whose closing quote is
// missing, and anything but a comma or a line end after a closing quote. A double quote inside an
// unquoted field is taken as it stands.
#pragma once

#include <string>
#include <string_view>
#include <vector>

std::string FormatCsvRecord(const std::vector<std::string>& fields);

enum class CsvStatus { kRecord, kEnd, kError };

// Reads the record at `*position` of `text` into `fields` and moves `*position` past it. On an
// error `*error` says what is wrong and where, and `*position` moves to the end of the text.
CsvStatus ReadCsvRecord(std::string_view text, size_t* position, std::vector<std::string>* fields,
                        std::string* error);

struct CsvTable {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
};

std::string FormatCsvTable(const CsvTable& table);

// The header row and every row after it; false with `*error` when a record cannot be read, when
// there is no header row, or when a row has a different number of fields than the header.
bool ParseCsvTable(std::string_view text, CsvTable* table, std::string* error);
