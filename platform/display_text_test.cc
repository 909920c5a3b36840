#include "display_text.h"

#include <gtest/gtest.h>

namespace {

TEST(DisplayTextTest, Utf8IsShownAsUtf8) {
    EXPECT_EQ(DisplayText("M\xC3\xBCller"), QString::fromUtf8("M\u00fcller"));
    EXPECT_EQ(TextBytes(QString::fromUtf8("M\u00fcller")), "M\xC3\xBCller");
    EXPECT_EQ(DisplayText(""), QString());
}

TEST(DisplayTextTest, OtherBytesAreWindows1252) {
    // 0xE9 alone is not UTF-8: the whole text is taken as Windows-1252.
    EXPECT_EQ(DisplayText("Caf\xE9 \x80 \x93\x94"), QString::fromUtf8("Caf\u00e9 \u20ac \u201c\u201d"));
    // Bytes the code page leaves undefined keep their own code point.
    EXPECT_EQ(DisplayText("\x81\xE9"), QString(QChar(0x81)) + QChar(0xE9));
}

}  // namespace
