// Fields as people read and type them: the commands that show records (list, find, CSV) and the
// values typed for add, find, delete and CSV import use the readable forms of field_values.h.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/model/transfer/field_values.h"
#include "database_access.h"

// A text on one line: backslash, control bytes and DEL written as "\\", "\t", "\n", "\r" and
// "\xHH", every other byte as it is.
std::string Escaped(std::string_view text);

// Rows of records for people and for other programs, each ending a line:
//   plain  the fields `Escaped`, separated by "|"
//   tsv    the fields `Escaped`, separated by TAB
//   csv    RFC 4180 (csv.h), ending in CR LF
enum class RowFormat { kPlain, kTsv, kCsv };

std::string FormatRow(RowFormat format, const std::vector<std::string>& fields);
