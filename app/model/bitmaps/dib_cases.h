// Test pictures: one small DIB of every depth, written out byte by byte, with the picture each must
// decode to. Padding bytes and unused bits are set, so a decoder that reads them shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dib.h"

struct DibCase {
    std::string name;
    std::vector<uint8_t> info;  // header, masks and colour table
    std::vector<uint8_t> rows;
    RgbImage expected;

    std::vector<uint8_t> Packed() const {
        std::vector<uint8_t> dib = info;
        dib.insert(dib.end(), rows.begin(), rows.end());
        return dib;
    }
};

inline void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(x >> (8 * i));
}

// An info header of `size` bytes (zeros past the first 40).
inline std::vector<uint8_t> InfoHeader(int32_t width, int32_t height, uint16_t bits,
                                       uint32_t compression = 0, uint32_t coloursUsed = 0,
                                       uint32_t size = 40) {
    std::vector<uint8_t> h(size, 0);
    Put32(h, 0, size);
    Put32(h, 4, static_cast<uint32_t>(width));
    Put32(h, 8, static_cast<uint32_t>(height));
    h[12] = 1;
    h[14] = static_cast<uint8_t>(bits);
    Put32(h, 16, compression);
    Put32(h, 32, coloursUsed);
    return h;
}

inline std::vector<uint8_t> Concat(std::vector<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

inline RgbImage Picture(int32_t width, int32_t height, std::vector<uint8_t> rgb) {
    return RgbImage{width, height, std::move(rgb)};
}

inline std::vector<DibCase> DibCases() {
    std::vector<DibCase> cases;

    // 1 bit, 3 x 2, bottom-up; colour 1 is (r 0x10, g 0x20, b 0x30). Top row 1 0 1, bottom 0 1 1.
    // Each row is 4 bytes; the bits after the third pixel and the padding bytes are set.
    {
        std::vector<uint8_t> table = {0, 0, 0, 0, 0x30, 0x20, 0x10, 0};
        cases.push_back({"bits1_bottom_up", Concat({InfoHeader(3, 2, 1), table}),
                         {0x7F, 0xAA, 0xAA, 0xAA, 0xBF, 0xAA, 0xAA, 0xAA},
                         Picture(3, 2, {0x10, 0x20, 0x30, 0, 0, 0, 0x10, 0x20, 0x30,
                                        0, 0, 0, 0x10, 0x20, 0x30, 0x10, 0x20, 0x30})});
    }
    // 4 bits, 3 x 2, bottom-up, three colours used. Top row 0 1 2, bottom 2 2 1.
    {
        std::vector<uint8_t> table = {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0};
        cases.push_back({"bits4_bottom_up", Concat({InfoHeader(3, 2, 4, 0, 3), table}),
                         {0x22, 0x1F, 0xEE, 0xEE, 0x01, 0x2F, 0xEE, 0xEE},
                         Picture(3, 2, {3, 2, 1, 6, 5, 4, 9, 8, 7, 9, 8, 7, 9, 8, 7, 6, 5, 4})});
    }
    // 8 bits, 2 x 2, top-down, two colours used; index 5 lies beyond the table and is black.
    {
        std::vector<uint8_t> table = {0x11, 0x22, 0x33, 0, 0x44, 0x55, 0x66, 0};
        cases.push_back({"bits8_top_down", Concat({InfoHeader(2, -2, 8, 0, 2), table}),
                         {1, 0, 0xCC, 0xCC, 5, 1, 0xCC, 0xCC},
                         Picture(2, 2, {0x66, 0x55, 0x44, 0x33, 0x22, 0x11,
                                        0, 0, 0, 0x66, 0x55, 0x44})});
    }
    // 8 bits with the full table of 256 entries; grey levels.
    {
        std::vector<uint8_t> table(256 * 4, 0);
        for (int i = 0; i < 256; ++i) table[i * 4] = table[i * 4 + 1] = table[i * 4 + 2] = i;
        cases.push_back({"bits8_full_table", Concat({InfoHeader(1, 1, 8), table}),
                         {200, 0, 0, 0},
                         Picture(1, 1, {200, 200, 200})});
    }
    // 16 bits x-5-5-5, 3 x 1: red; green with blue 16 (16 * 255 / 31 rounds to 132); blue with
    // the unused top bit set. 6 bytes padded to 8.
    cases.push_back({"bits16_555", InfoHeader(3, 1, 16),
                     {0x00, 0x7C, 0xF0, 0x03, 0x1F, 0x80, 0xDD, 0xDD},
                     Picture(3, 1, {255, 0, 0, 0, 255, 132, 0, 0, 255})});
    // 16 bits 5-6-5 through masks after a 40-byte header, 3 x 1, top-down; (1, 2, 1) scales to 8s.
    {
        std::vector<uint8_t> masks(12, 0);
        Put32(masks, 0, 0xF800);
        Put32(masks, 4, 0x07E0);
        Put32(masks, 8, 0x001F);
        cases.push_back({"bits16_565_masks", Concat({InfoHeader(3, -1, 16, 3), masks}),
                         {0x00, 0xF8, 0xE0, 0x07, 0x41, 0x08, 0, 0},
                         Picture(3, 1, {255, 0, 0, 0, 255, 0, 8, 8, 8})});
    }
    // 24 bits, 2 x 2, bottom-up; rows of 6 bytes padded to 8.
    cases.push_back({"bits24_bottom_up", InfoHeader(2, 2, 24),
                     {1, 2, 3, 4, 5, 6, 0xEE, 0xEE, 7, 8, 9, 10, 11, 12, 0xEE, 0xEE},
                     Picture(2, 2, {9, 8, 7, 12, 11, 10, 3, 2, 1, 6, 5, 4})});
    // 24 bits, 1 x 2, top-down; 3 bytes padded to 4.
    cases.push_back({"bits24_top_down", InfoHeader(1, -2, 24),
                     {1, 2, 3, 0xEE, 4, 5, 6, 0xEE},
                     Picture(1, 2, {3, 2, 1, 6, 5, 4})});
    // 32 bits, 1 x 2, top-down; the fourth byte is unused.
    cases.push_back({"bits32_top_down", InfoHeader(1, -2, 32),
                     {0x10, 0x20, 0x30, 0xFF, 0x40, 0x50, 0x60, 0x00},
                     Picture(1, 2, {0x30, 0x20, 0x10, 0x60, 0x50, 0x40})});
    // 32 bits in red-green-blue byte order, masks inside a 108-byte header, 2 x 1 bottom-up.
    {
        std::vector<uint8_t> info = InfoHeader(2, 1, 32, 3, 0, 108);
        Put32(info, 40, 0x000000FF);
        Put32(info, 44, 0x0000FF00);
        Put32(info, 48, 0x00FF0000);
        cases.push_back({"bits32_masks_in_header", info,
                         {0x11, 0x22, 0x33, 0x44, 0xAA, 0xBB, 0xCC, 0xDD},
                         Picture(2, 1, {0x11, 0x22, 0x33, 0xAA, 0xBB, 0xCC})});
    }
    return cases;
}
