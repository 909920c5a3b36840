// Records of a database as text, in the two formats of import and export: the delimited format
// (delimited.h), which carries every field string byte for byte, and CSV (csv.h), which has a
// header row of field names and the readable form of each field (field_values.h).
//
// Files to import are read a record at a time from a stored position, so that an import can stop
// and go on. A file is checked once before its records are read: a file that holds a NUL byte is
// no text (no field string can hold one); a file that is not valid UTF-8 is Windows-1252, and its
// fields are turned into UTF-8 as they are read.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "delimited.h"
#include "field_values.h"

struct TextFormat {
    bool csv = false;
    std::string delimiter{kTabDelimiter};  // of the delimited format
    bool terminator = false;               // the delimited format: CR LF after each record
};

// What a file opens with before its first record: the CSV header row, nothing for the
// delimited format.
std::string FormatTextHeader(const TextFormat& format, const std::vector<std::string>& fieldNames);
// One record of field strings.
std::string FormatTextRecord(const TextFormat& format, const std::vector<FieldKind>& kinds,
                             const std::vector<std::string>& record);

// For each field, the column of the CSV header that names it (ignoring case). False with
// `*error` naming the field that no column names, or the column that names no field.
bool MatchCsvHeader(const std::vector<std::string>& header,
                    const std::vector<std::string>& fieldNames, std::vector<size_t>* columns,
                    std::string* error);

// What reading a file through once found.
struct TextFileFacts {
    int64_t size = 0;
    bool utf8 = true;
    int64_t nulAt = -1;  // the first NUL byte, -1 when there is none
};

// Reads the whole file; false with `*error` when it cannot be read.
bool ScanTextFile(FILE* file, TextFileFacts* facts, std::string* error);

// How the records of one file are read.
struct TextSource {
    TextFormat format;
    int fieldCount = 0;
    std::vector<size_t> columns;  // CSV: the column of each field
    bool windows1252 = false;
    int64_t size = 0;
    int64_t firstRecord = 0;  // past the CSV header row
};

// Prepares reading `file` as records of a database with `fieldNames`: the scan above, then for
// CSV the header row. False with `*error` when the file cannot be read, is no text, or its
// header does not match.
bool OpenTextSource(FILE* file, const TextFormat& format,
                    const std::vector<std::string>& fieldNames, TextSource* source,
                    std::string* error);

enum class TextReadStatus {
    kRecord,     // `fields` holds the record
    kEnd,        // no text is left
    kSkipped,    // text that is no record of the database, passed over; `problem` says why
    kReadError,  // the file cannot be read; `problem` says where
};

struct TextRead {
    TextReadStatus status = TextReadStatus::kEnd;
    std::vector<std::string> fields;  // in field order, UTF-8 from a Windows-1252 file
    int64_t next = 0;                 // where the following record starts
    std::string problem;
};

// Reads the record at `position`. The position always moves on past a skipped piece, so that
// reading on from `next` comes to the end.
TextRead ReadTextRecord(FILE* file, const TextSource& source, int64_t position);
