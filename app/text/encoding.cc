/*
 * Checks that bytes form well-formed UTF-8, also when they arrive in pieces, and turns
 * Windows-1252 text into UTF-8. SequenceLength judges one sequence at the front of a text.
 * Utf8Checker::Feed steps through a piece with it, keeps a sequence cut off at the piece's end in
 * pending_ to join to the next piece, and stays false after the first bad sequence. IsUtf8 feeds a
 * whole text in one piece. The conversion maps each byte to one UTF-16 unit and writes that as one
 * to three UTF-8 bytes.
 */
#include "encoding.h"

namespace {

// Windows-1252 at 0x80..0x9F.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The length of the well-formed sequence at the start of `text`; 0 when its bytes break the
// rules, -1 when it is cut off by the end of `text`.
int SequenceLength(std::string_view text) {
    // Callers pass a non-empty text: Feed calls this only while bytes remain.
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
        // A cut-off sequence gives -1 only when its bytes so far are good: E2 82 at the end gives
        // -1, while E2 41 gives 0.
        if (static_cast<size_t>(i) >= text.size()) return -1;
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < (i == 1 ? low : 0x80) || byte > (i == 1 ? high : 0xBF)) return 0;
    }
    return length;
}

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
    if (!valid_) return false;
    std::string joined;
    if (!pending_.empty()) {
        joined = pending_ + std::string(piece);
        piece = joined;
        pending_.clear();
    }
    size_t at = 0;
    while (at < piece.size()) {
        const int length = SequenceLength(piece.substr(at));
        // The assignment also makes every later Feed return false at once.
        if (length == 0) return valid_ = false;
        if (length < 0) {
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

char16_t Windows1252Character(unsigned char byte) {
    // Bytes outside 0x80..0x9F map to the same code point.
    return byte >= 0x80 && byte < 0xA0 ? kHighControls[byte - 0x80] : char16_t(byte);
}

std::string Windows1252ToUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) AppendUtf8(&out, Windows1252Character(static_cast<unsigned char>(c)));
    return out;
}
