/*
 * Tests the font block mapping: fallback families for a missing face, block members turning into
 * font properties, a chosen font surviving a round trip through a block, and the desktop default
 * block. SetUp creates the test application before any font is used.
 */
#include "font_mapping.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>

#include "platform/test_application.h"

namespace {

class FontMappingTest : public ::testing::Test {
protected:
    void SetUp() override { TestApplication(); }
};

TEST_F(FontMappingTest, MissingFaceFallsBackByFamily) {
    struct Case {
        uint8_t pitchAndFamily;
        const char* family;
        QFont::StyleHint hint;
    };
    // Each family nibble with variable pitch, plus bytes with no family: 0x01 (fixed pitch) gives
    // monospace, 0x00 sans serif. 0x31 is modern whatever its pitch.
    const Case cases[] = {
        {0x12, "serif", QFont::Serif},         {0x22, "sans-serif", QFont::SansSerif},
        {0x31, "monospace", QFont::Monospace}, {0x01, "monospace", QFont::Monospace},
        {0x40, "cursive", QFont::Cursive},     {0x00, "sans-serif", QFont::SansSerif},
    };
    for (const Case& c : cases) {
        FontBlock block = DefaultFontBlock(16, 7);
        // A face expected to be missing from the font database, so that the fallback is taken.
        block.lfFaceName = "Tms Rmn";
        block.lfPitchAndFamily = c.pitchAndFamily;
        const QFont font = FontFromBlock(block);
        // The byte is streamed so that a failure names its case.
        EXPECT_EQ(font.family(), QString::fromLatin1(c.family)) << int(c.pitchAndFamily);
        EXPECT_EQ(font.styleHint(), c.hint) << int(c.pitchAndFamily);
    }
}

TEST_F(FontMappingTest, BlockMembersBecomeFontProperties) {
    // DefaultFontBlock(16, 7) is the starting point: 16 pixels, bold, not italic.
    FontBlock block = DefaultFontBlock(16, 7);
    const QFont bold = FontFromBlock(block);
    EXPECT_EQ(bold.pixelSize(), 16);
    EXPECT_EQ(bold.weight(), QFont::Bold);
    EXPECT_FALSE(bold.italic());

    block.lfHeight = -22;
    block.lfWeight = 400;
    block.lfItalic = 1;
    block.lfUnderline = 1;
    block.lfStrikeOut = 1;
    const QFont font = FontFromBlock(block);
    EXPECT_EQ(font.pixelSize(), 22);
    EXPECT_EQ(font.weight(), QFont::Normal);
    EXPECT_TRUE(font.italic());
    EXPECT_TRUE(font.underline());
    EXPECT_TRUE(font.strikeOut());

    // Zero height and weight leave Qt's defaults: an unset pixel size (-1) and Normal weight.
    block.lfHeight = 0;
    block.lfWeight = 0;
    EXPECT_EQ(FontFromBlock(block).pixelSize(), -1);  // the desktop's size
    EXPECT_EQ(FontFromBlock(block).weight(), QFont::Normal);
}

TEST_F(FontMappingTest, ChosenFontMakesABlockThatGivesItBack) {
    const QStringList families = QFontDatabase::families();
    ASSERT_FALSE(families.isEmpty());
    // The first installed family, so the face is found again on the way back instead of being
    // replaced by a fallback.
    QFont chosen(families.first());
    chosen.setPixelSize(19);
    chosen.setWeight(QFont::DemiBold);
    chosen.setItalic(true);
    const FontBlock block = BlockFromFont(chosen);
    EXPECT_EQ(block.size, kFontBlockSize);
    EXPECT_EQ(block.lfHeight, -19);
    // QFont::DemiBold is 600 on the block's scale and is stored unchanged.
    EXPECT_EQ(block.lfWeight, 600);
    EXPECT_EQ(block.lfItalic, 1);
    EXPECT_EQ(block.lfFaceName, families.first().toStdString());

    const QFont again = FontFromBlock(block);
    EXPECT_EQ(again.family(), chosen.family());
    EXPECT_EQ(again.pixelSize(), 19);
    EXPECT_EQ(again.weight(), QFont::DemiBold);
    EXPECT_TRUE(again.italic());
}

// The face and weight of the default block are fixed; only its height and width follow the
// application font's metrics.
TEST_F(FontMappingTest, DesktopDefaultIsBoldRomanAtTheDesktopSize) {
    const FontBlock block = DesktopDefaultFontBlock();
    EXPECT_EQ(block.size, kFontBlockSize);
    EXPECT_EQ(block.lfHeight, QFontMetrics(QGuiApplication::font()).height());
    EXPECT_EQ(block.lfWidth, QFontMetrics(QGuiApplication::font()).averageCharWidth());
    EXPECT_EQ(block.lfFaceName, "Roman");
    EXPECT_EQ(block.lfWeight, 700);
}

}  // namespace
