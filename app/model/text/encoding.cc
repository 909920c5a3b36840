/*
 * Decides whether bytes are valid UTF-8 and converts Windows-1252 bytes to UTF-8. SequenceLength
 * checks one sequence under the strict rules. Utf8Checker runs chunks through it, carrying a
 * cut-off sequence into the next chunk, and IsUtf8 is the one-chunk case. Windows1252ToUtf8 maps
 * each byte to a 16-bit unit and encodes it with AppendUtf8.
 */
#include "encoding.h"

namespace {

// The length of the well-formed sequence at the start of `text`; 0 when its bytes break the
// rules, -1 when it is cut off by the end of `text`.
int SequenceLength(std::string_view text) {
    // Feed only passes a nonempty text, so text[0] is in range.
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) return 1;
    int length;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
    } else {
        return 0;
    }
    for (int i = 1; i < length; ++i) {
        if (static_cast<size_t>(i) >= text.size()) return -1;
        const auto byte = static_cast<unsigned char>(text[i]);
        // Only the second byte has the narrowed range. After 0xE0 it must be 0xA0..0xBF, so E0 80
        // AF is refused.
        if (byte < (i == 1 ? low : 0x80) || byte > (i == 1 ? high : 0xBF)) return 0;
    }
    return length;
}

// At most three bytes, since a 16-bit unit is at most U+FFFF. The byte 0x80 becomes U+20AC and
// then E2 82 AC.
void AppendUtf8(std::string* out, char16_t c) {
    if (c < 0x80) {
        *out += static_cast<char>(c);
    } else if (c < 0x800) {
        *out += static_cast<char>(0xC0 | (c >> 6));
        *out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *out += static_cast<char>(0xE0 | (c >> 12));
        *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

bool Utf8Checker::Feed(std::string_view piece) {
    // Once invalid, the checker stays invalid and ignores every later piece.
    if (!valid_) return false;
    std::string joined;
    if (!pending_.empty()) {
        // The held-back bytes go before the new piece so the sequence is checked whole. `joined`
        // owns the bytes that `piece` now views.
        joined = pending_ + std::string(piece);
        piece = joined;
        pending_.clear();
    }
    size_t at = 0;
    while (at < piece.size()) {
        const int length = SequenceLength(piece.substr(at));
        if (length == 0) return valid_ = false;
        if (length < 0) {
            // At most three bytes are held. If no later piece completes them, Finish returns
            // false.
            pending_ = piece.substr(at);
            break;
        }
        at += static_cast<size_t>(length);
    }
    return true;
}

bool IsUtf8(std::string_view text) {
    Utf8Checker checker;
    checker.Feed(text);
    return checker.Finish();
}

std::string Windows1252ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) AppendUtf8(&out, Windows1252Character(static_cast<unsigned char>(c)));
    return out;
}
