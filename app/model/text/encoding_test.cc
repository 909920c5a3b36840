/*
 * Checks IsUtf8 against valid text and each refused form, including overlongs, surrogates, values
 * past U+10FFFF and cut sequences. Also checks that a text cut at any point into two pieces still
 * passes, and that converted Windows-1252 bytes are valid UTF-8.
 */
#include "encoding.h"

#include <gtest/gtest.h>

namespace {

TEST(EncodingTest, TellsUtf8FromOtherBytes) {
    const struct {
        std::string text;
        bool utf8;
    } cases[] = {
        {"", true},
        {"plain ASCII\t\r\n", true},
        {"Zo\xC3\xAB G\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80", true},
        {"Zo\xEB", false},              // Windows-1252 e diaeresis
        {"\xC3", false},                // cut off
        {"\xC0\xAF", false},            // overlong
        {"\xE0\x80\xAF", false},        // overlong
        {"\xED\xA0\x80", false},        // a surrogate
        {"\xF4\x90\x80\x80", false},    // beyond U+10FFFF
        {"\xE2\x82", false},            // cut off
        {"\x80", false},                // a continuation byte alone
    };
    for (const auto& c : cases) EXPECT_EQ(IsUtf8(c.text), c.utf8) << c.text;
}

TEST(EncodingTest, CheckerJoinsSequencesSplitBetweenPieces) {
    const std::string text = "a\xE2\x82\xAC" "b\xF0\x9F\x98\x80";
    // Tries every cut from 0 to the full length, including cuts inside the three- and four-byte
    // sequences and empty first or second pieces.
    for (size_t cut = 0; cut <= text.size(); ++cut) {
        Utf8Checker checker;
        EXPECT_TRUE(checker.Feed(text.substr(0, cut)));
        EXPECT_TRUE(checker.Feed(text.substr(cut)));
        EXPECT_TRUE(checker.Finish()) << cut;
    }
    Utf8Checker open;
    open.Feed("a\xE2\x82");
    EXPECT_FALSE(open.Finish());
    Utf8Checker broken;
    // 0xFF never starts a sequence, so the first feed fails. The checker then stays failed, even
    // for the plain "a" after it.
    EXPECT_FALSE(broken.Feed("\xFF"));
    EXPECT_FALSE(broken.Feed("a"));
    EXPECT_FALSE(broken.Finish());
}

TEST(EncodingTest, Windows1252BecomesUtf8) {
    EXPECT_EQ(Windows1252ToUtf8("Zo\xEB \x80 \x93x\x94 \x81"),
              "Zo\xC3\xAB \xE2\x82\xAC \xE2\x80\x9Cx\xE2\x80\x9D \xC2\x81");
    EXPECT_EQ(Windows1252ToUtf8("plain"), "plain");
    EXPECT_TRUE(IsUtf8(Windows1252ToUtf8(std::string("\x80\x9F\xA0\xFF", 4))));
}

}  // namespace
