// Device-independent bitmaps (DIBs): decoding into an `RgbImage`, and packed DIBs at 24 bits.
//
// A DIB is an info block (info header, bit masks, colour table) and the pixel rows. In a packed
// DIB the rows follow the info block directly; in a .bmp file the file header says where they
// start. All numbers are little-endian.
//
// Info header (at least 40 bytes; longer headers of later versions are accepted, their extra
// fields are not read except the masks at 40..51):
//   0  uint32  header size
//   4  int32   width in pixels, > 0
//   8  int32   height in pixels, != 0: positive stores the rows bottom-up, negative top-down
//   12 uint16  planes (not read)
//   14 uint16  bits per pixel: 1, 4, 8, 16, 24 or 32
//   16 uint32  compression: 0 BI_RGB, or 3 BI_BITFIELDS with 16 and 32 bits
//   20 uint32  image size (not read: it is 0 in many files)
//   24 int32   horizontal, 28 int32 vertical resolution (not read)
//   32 uint32  colours used: entries of the colour table; 0 means 2^bits up to 8 bits, none above
//   36 uint32  colours important (not read)
// With BI_BITFIELDS and a 40-byte header, three uint32 masks (red, green, blue) follow the header;
// a longer header holds them at 40..51. Each mask must be one run of set bits (or 0).
// The colour table follows: four bytes blue, green, red, 0 per entry.
// Rows: ((width * bits + 31) / 32) * 4 bytes each, pixels from the left. 1- and 4-bit pixels are
// colour table indexes from the most significant bits of each byte, 8-bit pixels one index a byte
// (an index beyond the table is black); 16 bits: x-r-g-b 1-5-5-5 in a uint16 unless masks say
// otherwise; 24 bits: blue, green, red; 32 bits: blue, green, red, unused, unless masks.
//
// Every length in the info block is untrusted: a table, mask or row that would lie outside the
// given bytes makes the decode fail. Images above `kMaxDibPixels` are refused.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

// A picture in memory: rows from the top, three bytes red, green, blue per pixel, no padding.
struct RgbImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;

    bool operator==(const RgbImage&) const = default;
};

inline constexpr int kDibHeaderSize = 40;
inline constexpr int64_t kMaxDibPixels = int64_t{1} << 26;
inline constexpr uint32_t kBiRgb = 0;
inline constexpr uint32_t kBiBitfields = 3;

// The fields of an info header that shape the rest of the DIB.
struct DibHeader {
    uint32_t headerSize = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint16_t bitCount = 0;
    uint32_t compression = 0;
    uint32_t coloursUsed = 0;
};

// Reads the header at the start of `info`; false when `info` is shorter than the header or the
// header size, width, height or bits per pixel are outside what this codec decodes (above), so
// that the sizes below can be computed. Compression, masks, the colour table and
// `kMaxDibPixels` are checked by the decode.
bool ParseDibHeader(std::span<const uint8_t> info, DibHeader* header);

// Bytes of all pixel rows: ((width * bits + 31) / 32) * 4 * |height|, or INT64_MAX when that
// is larger.
int64_t DibPixelBytes(const DibHeader& header);

// Bytes of the info block of a packed DIB: header, masks and colour table.
int64_t DibInfoBytes(const DibHeader& header);

// Decodes `info` (header, masks, colour table) and `rows` (at least `DibPixelBytes`).
bool DecodeDib(std::span<const uint8_t> info, std::span<const uint8_t> rows, RgbImage* image);

// Decodes a packed DIB, whose rows start at `DibInfoBytes`.
bool DecodePackedDib(std::span<const uint8_t> dib, RgbImage* image);

// A packed DIB of the image at 24 bits per pixel: a 40-byte header (width, height, planes 1,
// 24 bits, BI_RGB, the image size, resolution 0, colours used and important 0), no colour
// table, rows bottom-up. Empty when the image is empty or above `kMaxDibPixels`.
std::vector<uint8_t> EncodePackedDib(const RgbImage& image);
