// Delimited text: the records that Export writes and Import reads.
//
// A record is the fields of a database in field order, each field's bytes followed by the
// delimiter, the last field included; with the record terminator, CR LF follows the record.
// Fields are written byte for byte, without quoting: a field that holds the delimiter is split
// when it is read back.
//
// Reading a record at a position: for each field, the bytes up to the next occurrence of the
// delimiter string, which is consumed. After the last field, unless the delimiter is CR LF, a run
// of CR and LF bytes is skipped. A record, from its first byte through the delimiter after its
// last field, must lie within `kDelimitedWindow` bytes.
//
// A record that is longer, or a trailing piece of the file in which the delimiters run out, is an
// error, but the position still moves past it (past the whole long record, or to the end of the
// file), so that reading on never meets the same text again.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int64_t kDelimitedWindow = 512;
inline constexpr size_t kMaxDelimiterLength = 9;  // the "Other" delimiter

inline constexpr std::string_view kTabDelimiter = "\t";
inline constexpr std::string_view kSpaceDelimiter = " ";
inline constexpr std::string_view kCrLfDelimiter = "\r\n";

// A typed "Other" delimiter as it is used: cut to `kMaxDelimiterLength` bytes on a character
// boundary.
std::string OtherDelimiter(std::string_view typed);

// The bytes of one record.
std::string FormatDelimitedRecord(const std::vector<std::string>& fields,
                                  std::string_view delimiter, bool terminator);

enum class DelimitedStatus {
    kRecord,       // `fields` holds the record
    kEnd,          // the position is at or past the end of the file, or the delimiter is empty
    kTooLong,      // the record runs past the window; `next` is past it
    kNoDelimiter,  // the rest of the file lacks a delimiter; `next` is the end of the file
    kReadError,    // the file could not be read; `next` is the position read from
};

struct DelimitedRead {
    DelimitedStatus status = DelimitedStatus::kEnd;
    std::vector<std::string> fields;
    int64_t next = 0;  // where the following record starts
};

// Reads the record of `fieldCount` fields at `position` of `file`.
DelimitedRead ReadDelimitedRecord(FILE* file, int64_t position, std::string_view delimiter,
                                  int fieldCount);

// A line of text for the two errors, naming where the bad record starts.
std::string DelimitedErrorText(DelimitedStatus status, int64_t position);
