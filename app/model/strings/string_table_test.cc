/*
 * Checks that slots fill in order, that `%%` becomes `%`, that slots without arguments vanish,
 * that unknown or trailing `%` stay, and that an absent number yields "".
 */
#include "app/model/strings/string_table.h"

#include <gtest/gtest.h>

TEST(FormatMessageTest, FillsAsThePlatformDoes) {
    EXPECT_EQ(FormatMessage("Error %d opening %s.", {2L, "/x.qv"}), "Error 2 opening /x.qv.");
    EXPECT_EQ(FormatMessage("100%% of %s", {"it"}), "100% of it");
    EXPECT_EQ(FormatMessage("%s and %s", {"one"}), "one and ");
    EXPECT_EQ(FormatMessage("%x stays %", {}), "%x stays %");
}

TEST(StringTextTest, FillsANumberedText) {
    EXPECT_EQ(StringText(msg::CantReadFile, {"a b.qv"}), "Can't read the file 'a b.qv'");
    EXPECT_EQ(StringText(msg::ErrorOpening, {13L, "x.bmp"}), "Error 13 opening x.bmp.");
    EXPECT_EQ(StringText(1, {"x"}), "");
}
