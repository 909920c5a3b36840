// Texts in fixed-width fields of files.
//
// Texts are bytes. New text is UTF-8; bytes from older files need not be valid UTF-8, and every
// byte that does not start a well-formed UTF-8 sequence counts as one character of its own. A text
// that is cut never ends inside a well-formed sequence, so a cut UTF-8 text stays valid UTF-8.
//
// A fixed-width field of `width` bytes holds a text of at most `width` - 1 bytes followed by NUL
// bytes up to the end of the field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The longest prefix of `text` that is at most `maxBytes` bytes long and ends on a character
// boundary.
std::string_view CutText(std::string_view text, size_t maxBytes);

// Writes `text` up to its first NUL, cut to `width` - 1 bytes, into `field` and fills the rest of
// the field with zeros. `width` is at least 1.
void PutFixedText(uint8_t* field, size_t width, std::string_view text);

// The text of a field written by PutFixedText. A damaged field without a NUL is never read past
// its width: its text is cut as PutFixedText would cut it.
std::string GetFixedText(const uint8_t* field, size_t width);
