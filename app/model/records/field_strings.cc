#include "field_strings.h"

namespace {

std::string_view UpToNul(std::string_view text) {
    return text.substr(0, text.find('\0'));
}

}  // namespace

std::string EditFieldString(std::string_view text) {
    return std::string(UpToNul(text));
}

std::string CheckBoxFieldString(uint16_t checkState) {
    // The two bytes of the state read as a NUL-terminated string, but never past the second
    // byte: a state with two non-zero bytes is both of them.
    const char bytes[2] = {static_cast<char>(checkState & 0xFF),
                           static_cast<char>(checkState >> 8)};
    return std::string(UpToNul(std::string_view(bytes, 2)));
}

uint16_t CheckBoxState(std::string_view fieldString) {
    const std::string_view text = UpToNul(fieldString);
    const auto low = static_cast<uint8_t>(text.size() > 0 ? text[0] : 0);
    const auto high = static_cast<uint8_t>(text.size() > 1 ? text[1] : 0);
    return static_cast<uint16_t>(low | (high << 8));
}

std::string BitmapFieldString(int32_t identifier) {
    return std::to_string(identifier);
}

int32_t BitmapIdentifier(std::string_view fieldString) {
    const std::string_view text = UpToNul(fieldString);
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Past the range no identifier can match; wrapping could name another record's picture.
        if (value > int64_t{INT32_MAX} + 1) return 0;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) return 0;
    return static_cast<int32_t>(value);
}

int EditFieldLimit(int edits, int checkBoxes, int bitmaps, int bodyLimit) {
    constexpr int kBytesPerUnit = 3;
    constexpr int kCheckBoxBytes = 2;
    constexpr int kBitmapBytes = 12;
    if (edits <= 0) return 0;
    const int room = bodyLimit - checkBoxes * kCheckBoxBytes - bitmaps * kBitmapBytes - edits;
    return room <= 0 ? 0 : room / edits / kBytesPerUnit;
}
