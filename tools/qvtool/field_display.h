// Fields as people read and type them.
//
// The commands that show records (list, find, CSV) and the values typed for add, find, delete
// and CSV import use one readable form per kind of field:
//   text       the field string itself
//   check box  its check state in decimal: "0" unchecked, "1" checked ("" is taken as "0")
//   picture    the store identifier in decimal, "0" for none
// The delimited format of Export and Import carries the field strings byte for byte instead.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "database_access.h"

std::string ShownField(FieldKind kind, const std::string& stored);

// The field string of a typed value; false with `*error` naming `fieldName` when the value is
// no value of that kind of field. A picture field's value is kept as typed (record_input.h).
bool TypedField(FieldKind kind, const std::string& fieldName, const std::string& typed,
                std::string* stored, std::string* error);

// A text on one line: backslash, control bytes and DEL written as "\\", "\t", "\n", "\r" and
// "\xHH", every other byte as it is.
std::string Escaped(std::string_view text);

// Rows of records for people and for other programs, each ending a line:
//   plain  the fields `Escaped`, separated by "|"
//   tsv    the fields `Escaped`, separated by TAB
//   csv    RFC 4180 (csv.h), ending in CR LF
enum class RowFormat { kPlain, kTsv, kCsv };

std::string FormatRow(RowFormat format, const std::vector<std::string>& fields);

// A stored record's fields in their readable form.
std::vector<std::string> ShownRecord(const std::vector<FieldKind>& kinds,
                                     const std::vector<std::string>& record);
