/*
 * Decodes DIB info blocks and pixel rows into top-down RGB images, and encodes images as 24-bit
 * packed DIBs. ParseDibHeader extracts the fields that fix every size, and DibPixelBytes and
 * DibInfoBytes derive lengths from them. DecodeDib re-parses the header and checks compression,
 * masks, the pixel limit and that info and rows cover those lengths, all before converting row by
 * row. DecodePackedDib only splits one buffer at DibInfoBytes. The output image is written only on
 * success.
 */
#include "dib.h"

#include <bit>
#include <cassert>
#include <cstdint>

#include "base/little_endian.h"

namespace {

int64_t RowBytes(const DibHeader& h) {
    // Each row rounds its bits up to whole 32-bit words: 3 pixels at 24 bits are 72 bits, (72 +
    // 31) / 32 = 3 words, 12 bytes.
    return (int64_t{h.width} * h.bitCount + 31) / 32 * 4;
}

int64_t AbsHeight(const DibHeader& h) {
    // Negating in 64 bits keeps INT32_MIN from overflowing: its height becomes 2^31.
    return h.height < 0 ? -int64_t{h.height} : int64_t{h.height};
}

bool HasMaskBlock(const DibHeader& h) {
    // Masks follow the header only when it is exactly 40 bytes; longer headers hold them at
    // 40..51, inside the header.
    return h.compression == kBiBitfields && h.headerSize == kDibHeaderSize;
}

int64_t TableEntries(const DibHeader& h) {
    // A nonzero count wins even above 8 bits, where no pixel indexes the table but its bytes still
    // count in DibInfoBytes.
    if (h.coloursUsed != 0) return h.coloursUsed;
    return h.bitCount <= 8 ? int64_t{1} << h.bitCount : 0;
}

// One colour channel of a masked pixel: the bits under the mask, scaled to 0..255.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t max = 0;  // the largest value under the mask; 0 for an empty mask

    // Accepts only a mask whose set bits form one run: 0x07E0 gives shift 5 and max 0x3F. A zero
    // mask is accepted with max 0, so that channel always reads 0.
    bool Set(uint32_t m) {
        mask = m;
        if (m == 0) return true;
        shift = std::countr_zero(m);
        uint32_t bits = m >> shift;
        // Adding 1 clears a run of low ones only when nothing is set above it: 0x3F & 0x40 is 0,
        // while 0xF00F & 0xF010 is 0xF000.
        if ((bits & (bits + 1)) != 0) return false;  // not one run of set bits
        max = bits;
        return true;
    }
    uint8_t Of(uint32_t pixel) const {
        if (max == 0) return 0;
        uint64_t v = (pixel & mask) >> shift;
        // Rounds v * 255 / max to nearest in 64 bits, since a full 32-bit mask times 255 overflows
        // 32 bits. For example, a 5-bit 16 gives (4080 + 15) / 31 = 132.
        return static_cast<uint8_t>((v * 255 + max / 2) / max);
    }
};

}  // namespace

bool ParseDibHeader(std::span<const uint8_t> info, DibHeader* header) {
    if (info.size() < kDibHeaderSize) return false;
    const uint8_t* p = info.data();
    DibHeader h;
    h.headerSize = GetU32(p);
    h.width = GetI32(p + 4);
    h.height = GetI32(p + 8);
    h.bitCount = GetU16(p + 14);
    h.compression = GetU32(p + 16);
    h.coloursUsed = GetU32(p + 32);
    if (h.headerSize < kDibHeaderSize || h.headerSize > info.size()) return false;
    if (h.width <= 0 || h.height == 0) return false;
    switch (h.bitCount) {
        case 1: case 4: case 8: case 16: case 24: case 32: break;
        default: return false;
    }
    *header = h;
    return true;
}

int64_t DibPixelBytes(const DibHeader& header) {
    // The widest rows times the tallest height pass 2^63: such sizes stay at the largest number.
    const int64_t rowBytes = RowBytes(header);
    const int64_t height = AbsHeight(header);
    // For a header from ParseDibHeader, width and bit count are positive, so rowBytes is at least
    // 4. The comparison avoids an overflowing product.
    return height > INT64_MAX / rowBytes ? INT64_MAX : rowBytes * height;
}

int64_t DibInfoBytes(const DibHeader& header) {
    return int64_t{header.headerSize} + (HasMaskBlock(header) ? 12 : 0) +
           TableEntries(header) * 4;
}

bool DecodeDib(std::span<const uint8_t> info, std::span<const uint8_t> rows, RgbImage* image) {
    DibHeader h;
    if (!ParseDibHeader(info, &h)) return false;
    const bool masked = h.bitCount == 16 || h.bitCount == 32;
    if (h.compression != kBiRgb && !(h.compression == kBiBitfields && masked)) return false;
    // Masks in the header itself need a header that reaches past them.
    if (h.compression == kBiBitfields && h.headerSize != kDibHeaderSize && h.headerSize < 52) {
        return false;
    }
    const int64_t height = AbsHeight(h);
    // The pixel limit comes first, so it also keeps rowBytes * height below from overflowing.
    if (int64_t{h.width} * height > kMaxDibPixels) return false;
    // This covers the header, mask block and table, so the mask and table reads below stay inside
    // info. Extra bytes after the table are allowed.
    if (DibInfoBytes(h) > static_cast<int64_t>(info.size())) return false;
    const int64_t rowBytes = RowBytes(h);
    if (rowBytes * height > static_cast<int64_t>(rows.size())) return false;

    const uint8_t* table = info.data() + h.headerSize + (HasMaskBlock(h) ? 12 : 0);
    const int64_t entries = TableEntries(h);

    Channel red, green, blue;
    if (h.compression == kBiBitfields) {
        // Both mask places start at byte 40: right after a 40-byte header, or inside a longer one.
        const uint8_t* m = info.data() + kDibHeaderSize;
        if (!red.Set(GetU32(m)) || !green.Set(GetU32(m + 4)) || !blue.Set(GetU32(m + 8))) {
            return false;
        }
    } else if (h.bitCount == 16) {
        red.Set(0x7C00);
        green.Set(0x03E0);
        blue.Set(0x001F);
    } else {
        red.Set(0x00FF0000);
        green.Set(0x0000FF00);
        blue.Set(0x000000FF);
    }

    RgbImage out;
    out.width = h.width;
    out.height = static_cast<int32_t>(height);
    out.pixels.resize(static_cast<size_t>(int64_t{h.width} * height * 3));
    for (int64_t y = 0; y < height; ++y) {
        // Row y of the picture counted from the top.
        const int64_t stored = h.height > 0 ? height - 1 - y : y;
        const uint8_t* row = rows.data() + stored * rowBytes;
        uint8_t* dst = out.pixels.data() + y * h.width * 3;
        for (int32_t x = 0; x < h.width; ++x, dst += 3) {
            switch (h.bitCount) {
                case 1: case 4: case 8: {
                    const int64_t bit = int64_t{x} * h.bitCount;
                    // Pixels fill each byte from its high bits: at 4 bits, x = 1 starts at bit 4,
                    // giving shift 0 and the low nibble; at 1 bit, x = 2 gives shift 5.
                    const int shift = 8 - h.bitCount - static_cast<int>(bit % 8);
                    const uint32_t index = (row[bit / 8] >> shift) & ((1u << h.bitCount) - 1);
                    // The table may be shorter than 2^bits, and out-of-range indexes become black
                    // instead of reading past it.
                    if (index < entries) {
                        const uint8_t* q = table + index * 4;
                        dst[0] = q[2];
                        dst[1] = q[1];
                        dst[2] = q[0];
                    } else {
                        dst[0] = dst[1] = dst[2] = 0;
                    }
                    break;
                }
                case 24: {
                    const uint8_t* q = row + int64_t{x} * 3;
                    dst[0] = q[2];
                    dst[1] = q[1];
                    dst[2] = q[0];
                    break;
                }
                default: {
                    const uint32_t pixel = h.bitCount == 16 ? GetU16(row + int64_t{x} * 2)
                                                            : GetU32(row + int64_t{x} * 4);
                    dst[0] = red.Of(pixel);
                    dst[1] = green.Of(pixel);
                    dst[2] = blue.Of(pixel);
                    break;
                }
            }
        }
    }
    *image = std::move(out);
    return true;
}

bool DecodePackedDib(std::span<const uint8_t> dib, RgbImage* image) {
    DibHeader h;
    if (!ParseDibHeader(dib, &h)) return false;
    const int64_t infoBytes = DibInfoBytes(h);
    if (infoBytes > static_cast<int64_t>(dib.size())) return false;
    return DecodeDib(dib.first(static_cast<size_t>(infoBytes)),
                     dib.subspan(static_cast<size_t>(infoBytes)), image);
}

std::vector<uint8_t> EncodePackedDib(const RgbImage& image) {
    // These refusals come before the size assertion, so such an image may have no pixels at all.
    if (image.width <= 0 || image.height <= 0) return {};
    if (int64_t{image.width} * image.height > kMaxDibPixels) return {};
    assert(image.pixels.size() == static_cast<size_t>(image.width) * image.height * 3);
    DibHeader h;
    h.width = image.width;
    h.height = image.height;
    h.bitCount = 24;
    const int64_t rowBytes = RowBytes(h);
    const int64_t imageBytes = rowBytes * image.height;
    std::vector<uint8_t> dib(static_cast<size_t>(kDibHeaderSize + imageBytes), 0);
    uint8_t* p = dib.data();
    PutU32(p, kDibHeaderSize);
    PutI32(p + 4, image.width);
    PutI32(p + 8, image.height);
    PutU16(p + 12, 1);
    PutU16(p + 14, 24);
    PutU32(p + 16, kBiRgb);
    PutU32(p + 20, static_cast<uint32_t>(imageBytes));
    for (int32_t y = 0; y < image.height; ++y) {
        const uint8_t* src = image.pixels.data() + int64_t{y} * image.width * 3;
        // A positive height means bottom-up storage, so picture row y goes to stored row height -
        // 1 - y.
        uint8_t* row = p + kDibHeaderSize + int64_t{image.height - 1 - y} * rowBytes;
        for (int32_t x = 0; x < image.width; ++x, src += 3, row += 3) {
            row[0] = src[2];
            row[1] = src[1];
            row[2] = src[0];
        }
    }
    return dib;
}
