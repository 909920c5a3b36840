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

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

std::string FormatCsvRecord(const std::vector<std::string>& fields);

enum class CsvStatus { kRecord, kEnd, kError };

// Reads the record at `*position` of `text` into `fields` and moves `*position` past it. On an
// error `*error` says what is wrong and where, and `*position` moves to the end of the text.
CsvStatus ReadCsvRecord(std::string_view text, size_t* position, std::vector<std::string>* fields,
                        std::string* error);

// The longest record that `ReadCsvRecordAt` reads, in bytes of the file.
inline constexpr int64_t kCsvRecordLimit = 1 << 20;

// Reads the record at byte `position` of `file`, whose size is `size`, into `fields` and sets
// `*next` past it, reading no more of the file than the record. On an error (and for a record
// longer than `kCsvRecordLimit`) `*error` says what is wrong and at which byte of the file, and
// `*next` is the end of the file: a quote that is never closed leaves nothing after it to read.
CsvStatus ReadCsvRecordAt(FILE* file, int64_t position, int64_t size,
                          std::vector<std::string>* fields, int64_t* next, std::string* error);

struct CsvTable {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;
};

std::string FormatCsvTable(const CsvTable& table);

// The header row and every row after it; false with `*error` when a record cannot be read, when
// there is no header row, or when a row has a different number of fields than the header.
bool ParseCsvTable(std::string_view text, CsvTable* table, std::string* error);
