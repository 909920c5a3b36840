// Fields as people read and type them, in CSV and in qvtool's listings.
//
// Field i of a record is a text, a check box or a picture, as the form's field control with id
// 100 + i is an edit, a button or a "Bitmap". Each kind has one readable form:
//   text       the field string itself
//   check box  its check state in decimal: "0" unchecked, "1" checked ("" is taken as "0")
//   picture    the store identifier in decimal, "0" for none
// The delimited format carries the field strings byte for byte instead.
#pragma once

#include <string>
#include <vector>

enum class FieldKind { kText, kCheckBox, kBitmap };

std::string ShownField(FieldKind kind, const std::string& stored);

// A stored record's fields in their readable form.
std::vector<std::string> ShownRecord(const std::vector<FieldKind>& kinds,
                                     const std::vector<std::string>& record);

// The field string of a typed value; false with `*error` naming `fieldName` when the value is
// no value of that kind of field. A picture field's value is kept as typed.
bool TypedField(FieldKind kind, const std::string& fieldName, const std::string& typed,
                std::string* stored, std::string* error);
