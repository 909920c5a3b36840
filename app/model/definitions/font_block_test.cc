/*
 * Checks the font block's byte layout member by member, the face-name limit, the default form
 * font, and that a stored block is used only when its size word is exactly 52.
 */
#include "font_block.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(FontBlock, EncodesEveryMemberAtItsOffset) {
    FontBlock block;
    block.size = 52;
    block.lfHeight = -13;
    block.lfWidth = 0x0102;
    block.lfEscapement = 0x0304;
    block.lfOrientation = 0x0506;
    block.lfWeight = 700;
    block.lfItalic = 1;
    block.lfUnderline = 2;
    block.lfStrikeOut = 3;
    block.lfCharSet = 255;
    block.lfOutPrecision = 4;
    block.lfClipPrecision = 5;
    block.lfQuality = 2;
    block.lfPitchAndFamily = 0x12;
    block.lfFaceName = "Tms Rmn";

    uint8_t want[52] = {52, 0, 0xF3, 0xFF, 0x02, 0x01, 0x04, 0x03, 0x06, 0x05, 0xBC, 0x02,
                        1, 2, 3, 255, 4, 5, 2, 0x12};
    std::memcpy(want + 20, "Tms Rmn", 7);
    uint8_t out[52];
    // Pre-filling with 0xAA makes any byte the encoder leaves unwritten, the zero padding after
    // the face name included, show up in the comparison.
    std::memset(out, 0xAA, sizeof out);
    EncodeFontBlock(block, out);
    EXPECT_EQ(0, std::memcmp(out, want, sizeof want));
    EXPECT_EQ(DecodeFontBlock(out), block);
}

TEST(FontBlock, FaceNameHoldsAtMost31Bytes) {
    FontBlock block;
    block.lfFaceName = std::string(40, 'F');
    uint8_t out[52];
    EncodeFontBlock(block, out);
    // The 40-byte name is cut to 31 bytes so that the last byte of the block stays the terminating
    // NUL.
    EXPECT_EQ(out[51], 0);
    EXPECT_EQ(DecodeFontBlock(out).lfFaceName, std::string(31, 'F'));
}

TEST(FontBlock, DefaultIsBoldRomanAtTheDesktopSize) {
    const FontBlock block = DefaultFontBlock(16, 7);
    FontBlock want;
    want.size = 52;
    want.lfHeight = 16;
    want.lfWidth = 7;
    want.lfWeight = 700;
    want.lfCharSet = 255;
    want.lfQuality = 2;
    want.lfPitchAndFamily = 0x12;
    want.lfFaceName = "Roman";
    EXPECT_EQ(block, want);
}

TEST(FontBlock, AStoredBlockIsTakenOnlyWithSizeWord52) {
    FontBlock stored = DefaultFontBlock(20, 9);
    stored.lfFaceName = "Courier";
    EXPECT_EQ(FormFontBlock(stored, 16, 7), stored);

    // Sizes just below and above 52, zero and the largest value each fall back to the default
    // built from the measurements 16 and 7.
    for (uint16_t size : {0, 50, 53, 0xFFFF}) {
        stored.size = size;
        EXPECT_EQ(FormFontBlock(stored, 16, 7), DefaultFontBlock(16, 7)) << "size " << size;
    }
    // An all-zero header font, as a file that never had a font holds.
    EXPECT_EQ(FormFontBlock(FontBlock{}, 16, 7), DefaultFontBlock(16, 7));
}
