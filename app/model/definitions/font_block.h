// The form font of a definition: the 52-byte font block stored in layout files and held by every
// document window.
//
// Byte layout (all numbers little-endian; a 16-bit size word followed by the 50 bytes of a
// LOGFONT):
//
//   offset width field
//    0      2    size              52 when the block holds a font; any other value: no font stored
//    2      2    lfHeight          signed
//    4      2    lfWidth           signed
//    6      2    lfEscapement      signed
//    8      2    lfOrientation     signed
//   10      2    lfWeight          signed
//   12      1    lfItalic
//   13      1    lfUnderline
//   14      1    lfStrikeOut
//   15      1    lfCharSet
//   16      1    lfOutPrecision
//   17      1    lfClipPrecision
//   18      1    lfQuality
//   19      1    lfPitchAndFamily
//   20     32    lfFaceName        NUL-terminated, at most 31 bytes
#pragma once

#include <cstdint>
#include <string>

constexpr uint16_t kFontBlockSize = 52;

struct FontBlock {
    uint16_t size = 0;
    int16_t lfHeight = 0;
    int16_t lfWidth = 0;
    int16_t lfEscapement = 0;
    int16_t lfOrientation = 0;
    int16_t lfWeight = 0;
    uint8_t lfItalic = 0;
    uint8_t lfUnderline = 0;
    uint8_t lfStrikeOut = 0;
    uint8_t lfCharSet = 0;
    uint8_t lfOutPrecision = 0;
    uint8_t lfClipPrecision = 0;
    uint8_t lfQuality = 0;
    uint8_t lfPitchAndFamily = 0;
    std::string lfFaceName;

    bool operator==(const FontBlock&) const = default;
};

void EncodeFontBlock(const FontBlock& block, uint8_t out[kFontBlockSize]);
FontBlock DecodeFontBlock(const uint8_t in[kFontBlockSize]);

// The default form font: bold "Roman" at the size of the desktop's font, whose character height
// and average character width the caller measures. It is also the font a window falls back to
// when the font of its block cannot be made.
FontBlock DefaultFontBlock(int16_t charHeight, int16_t averageCharWidth);

// The block a window takes from a layout: the stored block when its size word says it holds a
// font, else the default form font block.
FontBlock FormFontBlock(const FontBlock& stored, int16_t charHeight, int16_t averageCharWidth);
