// How each kind of field control is written as a field string of a record, and read back.
//
// A field string is a NUL-terminated byte string: one element of a record (FieldList).
//
//   edit       the control's text, whole (up to a NUL, which a field string cannot hold)
//   check box  the control's 16-bit check state kept as two little-endian bytes: unchecked (0)
//              is the empty string, checked (1) the one-character string of code 1, the third
//              state of a three-state box (2) the one of code 2. Filling takes the 16-bit value
//              of the string's first two bytes, first byte low, bytes past the end counting as
//              zero: the string "1" gives 49.
//   Bitmap     the store identifier of the field's picture as a signed decimal number, "0" when
//              the control holds none.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

std::string EditFieldString(std::string_view text);

std::string CheckBoxFieldString(uint16_t checkState);
uint16_t CheckBoxState(std::string_view fieldString);

std::string BitmapFieldString(int32_t identifier);

// Parses the identifier as the field is filled: leading blanks and tabs skipped, an optional
// sign, then decimal digits up to the first other byte. No digits, or a number outside the
// 32-bit range, is 0: no picture.
int32_t BitmapIdentifier(std::string_view fieldString);

// The most UTF-16 units that each edit of a form with these fields may take, so that no record
// exceeds `bodyLimit` bytes whatever is typed: a unit becomes at most 3 bytes (a line break 2),
// a check box's string at most 1, a picture's identifier at most 11, each with its NUL.
int EditFieldLimit(int edits, int checkBoxes, int bitmaps, int bodyLimit);
