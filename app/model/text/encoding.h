// Which encoding a text of bytes is in. New text is UTF-8; text that is not valid UTF-8 comes
// from the old platform and is Windows-1252.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/windows1252.h"

// Checks UTF-8 a piece at a time, for texts read in chunks: a sequence may be split between two
// pieces.
class Utf8Checker {
public:
    // False once a byte has broken the rules of UTF-8 (overlong forms and surrogates included).
    bool Feed(std::string_view piece);
    // Whether everything fed is valid UTF-8 and no sequence was left open.
    bool Finish() const { return valid_ && pending_.empty(); }

private:
    std::string pending_;  // the start of a sequence that the next piece completes
    bool valid_ = true;
};

bool IsUtf8(std::string_view text);

// `text` read as Windows-1252, in UTF-8.
std::string Windows1252ToUtf8(std::string_view text);
