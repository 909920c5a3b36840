#include "fixed_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

TEST(CutText, EndsOnCharacterBoundary) {
    struct Case {
        std::string text;
        size_t maxBytes;
        std::string want;
    };
    const std::vector<Case> cases = {
        {"Name", 10, "Name"},
        {"Name", 4, "Name"},
        {"Name", 3, "Nam"},
        {"Name", 0, ""},
        {"", 5, ""},
        // "Café": the two-byte é is kept whole or dropped whole.
        {"Caf\xC3\xA9", 5, "Caf\xC3\xA9"},
        {"Caf\xC3\xA9", 4, "Caf"},
        // Three-byte euro sign, four-byte emoji.
        {"1\xE2\x82\xAC", 3, "1"},
        {"1\xE2\x82\xAC", 4, "1\xE2\x82\xAC"},
        {"\xF0\x9F\x98\x80x", 3, ""},
        {"\xF0\x9F\x98\x80x", 4, "\xF0\x9F\x98\x80"},
        // Windows-1252 bytes of an old file are one character each.
        {"Caf\xE9s", 4, "Caf\xE9"},
        {"\xE9\xE9\xE9", 2, "\xE9\xE9"},
        // A sequence already cut short, overlong forms and surrogates are not sequences.
        {"ab\xE2\x82", 3, "ab\xE2"},
        {"\xC0\x80z", 1, "\xC0"},
        {"\xE0\x80\x80", 1, "\xE0"},
        {"\xED\xA0\x80", 2, "\xED\xA0"},
        {"\xF0\x80\x80\x80", 1, "\xF0"},
        {"\xF4\x90\x80\x80", 1, "\xF4"},
        // A lead byte followed by a non-continuation byte stands alone.
        {"\xC3" "A", 1, "\xC3"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CutText(c.text, c.maxBytes), c.want)
            << "text " << testing::PrintToString(c.text) << " max " << c.maxBytes;
    }
}

TEST(CutText, NeverLooksPastTheText) {
    // The euro sign is complete in the buffer, but the text ends inside it.
    const char buffer[] = "ab\xE2\x82\xAC";
    const std::string_view text(buffer, 4);
    EXPECT_EQ(CutText(text, 3), "ab\xE2");
    EXPECT_EQ(CutText(text, 10), "ab\xE2\x82");
}

TEST(FixedText, PutCutsAtNulAndWidthAndZeroFills) {
    uint8_t field[6];
    std::memset(field, 0xAA, sizeof field);
    PutFixedText(field, sizeof field, std::string("ab\0cd", 5));
    const uint8_t afterNul[6] = {'a', 'b', 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(field, afterNul, sizeof field));

    std::memset(field, 0xAA, sizeof field);
    PutFixedText(field, sizeof field, "abcd\xC3\xA9");  // é would need bytes 4 and 5
    const uint8_t cut[6] = {'a', 'b', 'c', 'd', 0, 0};
    EXPECT_EQ(0, std::memcmp(field, cut, sizeof field));

    uint8_t one[1] = {0xAA};
    PutFixedText(one, 1, "x");
    EXPECT_EQ(one[0], 0);
}

TEST(FixedText, GetStopsAtNulAndNeverReadsPastTheField) {
    const uint8_t text[6] = {'a', 'b', 0, 'z', 'z', 'z'};
    EXPECT_EQ(GetFixedText(text, sizeof text), "ab");

    // A damaged field without a NUL: read as PutFixedText would have written it.
    const uint8_t full[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(GetFixedText(full, sizeof full), "abc");
    const uint8_t fullUtf8[4] = {'a', 'b', 0xC3, 0xA9};
    EXPECT_EQ(GetFixedText(fullUtf8, sizeof fullUtf8), "ab");
}

TEST(FixedText, RoundTrip) {
    for (const std::string text : {"", "Last_name", "Stra\xC3\x9F" "e", "Caf\xE9"}) {
        uint8_t field[10];
        PutFixedText(field, sizeof field, text);
        EXPECT_EQ(GetFixedText(field, sizeof field), text);
    }
}
