/*
 * Cuts byte texts to a byte limit without splitting a well-formed UTF-8 sequence, and stores them
 * in NUL-padded fixed-width fields. SequenceLength measures one character, counting any byte that
 * starts no well-formed sequence as a character of its own. CutText adds whole characters up to
 * the limit. PutFixedText and GetFixedText both cut at the first NUL and to width - 1 bytes.
 */
#include "fixed_text.h"

#include <cassert>
#include <cstring>

namespace {

// Length of the well-formed UTF-8 sequence at text[i], or 1 when none starts there.
size_t SequenceLength(std::string_view text, size_t i) {
    const auto lead = static_cast<uint8_t>(text[i]);
    size_t length;
    uint8_t low = 0x80;   // range of the second byte; the rest are always 0x80..0xBF
    uint8_t high = 0xBF;
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
        return 1;
    }
    // The whole sequence must lie inside `text`, not merely in the buffer behind it. A lead byte
    // cut off by the end counts as one character.
    if (length > text.size() - i) return 1;
    const auto second = static_cast<uint8_t>(text[i + 1]);
    if (second < low || second > high) return 1;
    for (size_t k = 2; k < length; ++k) {
        const auto next = static_cast<uint8_t>(text[i + k]);
        if (next < 0x80 || next > 0xBF) return 1;
    }
    return length;
}

std::string_view UpToNul(std::string_view text) {
    return text.substr(0, text.find('\0'));
}

}  // namespace

std::string_view CutText(std::string_view text, size_t maxBytes) {
    size_t end = 0;
    while (end < text.size()) {
        const size_t length = SequenceLength(text, end);
        // Written as a subtraction because `end` never exceeds maxBytes, so nothing can overflow.
        // With maxBytes 4 and "Caf" plus a two-byte é, end is 3, and 2 > 1 stops the cut at "Caf".
        if (length > maxBytes - end) break;
        end += length;
    }
    return text.substr(0, end);
}

void PutFixedText(uint8_t* field, size_t width, std::string_view text) {
    assert(width >= 1);
    const std::string_view cut = CutText(UpToNul(text), width - 1);
    // Zeros the whole field first, so every byte after the text is NUL whatever the field held
    // before.
    std::memset(field, 0, width);
    std::memcpy(field, cut.data(), cut.size());
}

std::string GetFixedText(const uint8_t* field, size_t width) {
    assert(width >= 1);
    // Reads exactly `width` bytes, so a field without a NUL yields at most width - 1 bytes.
    const std::string_view raw(reinterpret_cast<const char*>(field), width);
    return std::string(CutText(UpToNul(raw), width - 1));
}
