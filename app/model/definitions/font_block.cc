/*
 * Converts the form font between its 52-byte little-endian block and FontBlock, and picks the
 * block a window uses: the stored one when its size word is 52, else a bold default sized by the
 * caller's measurements. Encoding and decoding use the same offsets, so a block round-trips unless
 * its face name is longer than 31 bytes.
 */
#include "font_block.h"

#include "app/model/text/fixed_text.h"
#include "base/little_endian.h"

namespace {

// The face name fills bytes 20 to 51, the rest of the block; one byte stays for the NUL, so at
// most 31 bytes of name survive.
constexpr size_t kFaceNameWidth = 32;

}  // namespace

void EncodeFontBlock(const FontBlock& block, uint8_t out[kFontBlockSize]) {
    PutU16(out + 0, block.size);
    PutI16(out + 2, block.lfHeight);
    PutI16(out + 4, block.lfWidth);
    PutI16(out + 6, block.lfEscapement);
    PutI16(out + 8, block.lfOrientation);
    PutI16(out + 10, block.lfWeight);
    out[12] = block.lfItalic;
    out[13] = block.lfUnderline;
    out[14] = block.lfStrikeOut;
    out[15] = block.lfCharSet;
    out[16] = block.lfOutPrecision;
    out[17] = block.lfClipPrecision;
    out[18] = block.lfQuality;
    out[19] = block.lfPitchAndFamily;
    PutFixedText(out + 20, kFaceNameWidth, block.lfFaceName);
}

FontBlock DecodeFontBlock(const uint8_t in[kFontBlockSize]) {
    FontBlock block;
    block.size = GetU16(in + 0);
    block.lfHeight = GetI16(in + 2);
    block.lfWidth = GetI16(in + 4);
    block.lfEscapement = GetI16(in + 6);
    block.lfOrientation = GetI16(in + 8);
    block.lfWeight = GetI16(in + 10);
    block.lfItalic = in[12];
    block.lfUnderline = in[13];
    block.lfStrikeOut = in[14];
    block.lfCharSet = in[15];
    block.lfOutPrecision = in[16];
    block.lfClipPrecision = in[17];
    block.lfQuality = in[18];
    block.lfPitchAndFamily = in[19];
    block.lfFaceName = GetFixedText(in + 20, kFaceNameWidth);
    return block;
}

FontBlock DefaultFontBlock(int16_t charHeight, int16_t averageCharWidth) {
    FontBlock block;
    block.size = kFontBlockSize;
    block.lfHeight = charHeight;
    block.lfWidth = averageCharWidth;
    block.lfWeight = 700;
    block.lfCharSet = 255;
    block.lfQuality = 2;
    block.lfPitchAndFamily = 0x12;
    block.lfFaceName = "Roman";
    return block;
}

FontBlock FormFontBlock(const FontBlock& stored, int16_t charHeight, int16_t averageCharWidth) {
    // Only the size word is checked; a block with size 52 is taken as stored whatever its other
    // bytes hold.
    if (stored.size == kFontBlockSize) return stored;
    return DefaultFontBlock(charHeight, averageCharWidth);
}
