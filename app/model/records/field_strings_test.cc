/*
 * Checks the field-string conversions for each kind of control. Edit text is cut at its first NUL;
 * check states become at most two bytes and read back from them. Bitmap identifiers print as
 * signed decimals and parse leniently, with any out-of-range number giving 0. EditFieldLimit is
 * checked to keep the largest possible record within the body limit.
 */
#include "field_strings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(FieldStrings, Edit) {
    EXPECT_EQ(EditFieldString("Last name"), "Last name");
    EXPECT_EQ(EditFieldString(""), "");
    // A 3000-character text passes whole, so no length limit is applied here.
    EXPECT_EQ(EditFieldString(std::string(3000, 'x')), std::string(3000, 'x'));
    // The explicit length keeps the embedded NUL, so the function actually sees the bytes after
    // it.
    EXPECT_EQ(EditFieldString(std::string("ab\0cd", 5)), "ab");
}

TEST(FieldStrings, CheckBoxCapture) {
    struct Case {
        uint16_t state;
        std::string field;
    };
    // Each state is read as two bytes, low byte first, that end at the first zero: 0x0100 begins
    // with zero, so it is empty, and 0x3231 is the bytes '1' then '2'.
    const std::vector<Case> cases = {
        {0, ""},
        {1, std::string(1, '\x01')},
        {2, std::string(1, '\x02')},
        {0x0100, ""},                // a zero first byte ends the string
        {0x3231, "12"},              // both bytes, and no more
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CheckBoxFieldString(c.state), c.field) << "state " << c.state;
    }
}

TEST(FieldStrings, CheckBoxFill) {
    struct Case {
        std::string field;
        uint16_t state;
    };
    // Only the first two bytes count, low first: "12" and "123" both give 0x3231, and a leading
    // NUL gives 0.
    const std::vector<Case> cases = {
        {"", 0},
        {std::string(1, '\x01'), 1},
        {std::string(1, '\x02'), 2},
        {"1", 49},                     // text from an import is taken byte for byte
        {"0", 48},
        {"12", 0x3231},
        {"123", 0x3231},
        {"\xFF\xFF", 0xFFFF},
        {std::string("\0\x05", 2), 0},  // the string ends at its NUL
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CheckBoxState(c.field), c.state) << testing::PrintToString(c.field);
    }
    // The three states a real box uses survive a round trip.
    for (uint16_t state : {0, 1, 2}) EXPECT_EQ(CheckBoxState(CheckBoxFieldString(state)), state);
}

TEST(FieldStrings, Bitmap) {
    EXPECT_EQ(BitmapFieldString(0), "0");
    EXPECT_EQ(BitmapFieldString(1733990512), "1733990512");
    EXPECT_EQ(BitmapFieldString(-7), "-7");
    EXPECT_EQ(BitmapFieldString(INT32_MIN), "-2147483648");

    struct Case {
        std::string field;
        int32_t identifier;
    };
    // Parsing stops at the first byte that is not a digit, and a sign must be followed directly by
    // digits; leading zeros do not count toward overflow.
    const std::vector<Case> cases = {
        {"0", 0},
        {"", 0},
        {"1733990512", 1733990512},
        {" \t 42", 42},
        {"+42", 42},
        {"-42", -42},
        {"42abc", 42},
        {"abc", 0},
        {"\n42", 0},                   // only blanks and tabs are skipped
        {"- 42", 0},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"2147483648", 0},             // out of range: no picture, never a wrapped identifier
        {"-2147483649", 0},
        {"99999999999999999999999", 0},
        {"000000000000000000000012", 12},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BitmapIdentifier(c.field), c.identifier) << testing::PrintToString(c.field);
    }
}

TEST(FieldStrings, EditLimitsKeepTheWorstRecordWithinTheBody) {
    struct Case {
        int edits, checkBoxes, bitmaps, limit;
    };
    // For {2, 1, 0}: room = 32767 − 2 − 2 = 32763, 32763 / 2 = 16381, 16381 / 3 = 5460. For {3, 2,
    // 4}: 32767 − 4 − 48 − 3 = 32712, / 3 = 10904, / 3 = 3634.
    const std::vector<Case> cases = {
        {1, 0, 0, 10922},  // (32767 - 1) / 3
        {2, 1, 0, 5460},
        {3, 2, 4, 3634},
        {99, 0, 0, 109},
        {0, 3, 1, 0},
    };
    for (const Case& c : cases) {
        // 32767 is the body limit used in every case.
        const int limit = EditFieldLimit(c.edits, c.checkBoxes, c.bitmaps, 32767);
        EXPECT_EQ(limit, c.limit) << c.edits << " " << c.checkBoxes << " " << c.bitmaps;
        // Every unit at 3 bytes, every check box and picture at its longest string.
        EXPECT_LE(c.edits * (3 * limit + 1) + c.checkBoxes * 2 + c.bitmaps * 12, 32767);
    }
}
