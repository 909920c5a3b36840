/*
 * Tests the DIB codec directly. Every DibCases picture must decode exactly, both as a packed DIB
 * and as a separate info block and rows. Encoding is checked byte by byte and by round trip.
 * Altered copies of one small 8-bit DIB, malformed masks and random damage must be refused, or
 * decoded into an image whose buffer matches its size.
 */
#include "dib.h"

#include <gtest/gtest.h>

#include <random>

#include "dib_cases.h"

namespace {

TEST(DibTest, DecodesEveryDepthPixelExact) {
    for (const DibCase& c : DibCases()) {
        SCOPED_TRACE(c.name);
        RgbImage image;
        ASSERT_TRUE(DecodePackedDib(c.Packed(), &image));
        EXPECT_EQ(image, c.expected);
        // The same bytes as a separate info block and rows.
        RgbImage split;
        ASSERT_TRUE(DecodeDib(c.info, c.rows, &split));
        EXPECT_EQ(split, c.expected);
    }
}

TEST(DibTest, EncodesTwentyFourBitsBottomUpByteExact) {
    // 2 x 2: top row red, green; bottom row blue, white. Rows of 6 bytes padded to 8 with zeros.
    RgbImage image{2, 2, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}};
    std::vector<uint8_t> expected = InfoHeader(2, 2, 24);
    // 16 is two rows of 8 bytes.
    Put32(expected, 20, 16);  // image size
    std::vector<uint8_t> rows = {255, 0, 0, 255, 255, 255, 0, 0,   // bottom: blue, white
                                 0, 0, 255, 0, 255, 0, 0, 0};      // top: red, green
    expected.insert(expected.end(), rows.begin(), rows.end());
    EXPECT_EQ(EncodePackedDib(image), expected);
}

TEST(DibTest, EncodeThenDecodeGivesThePicture) {
    std::mt19937 random(7);
    // Widths 1 to 4 give 3, 6, 9 and 12 pixel bytes per row, padded by 1, 2, 3 and 0, so every
    // padding length is round-tripped.
    for (int32_t width : {1, 2, 3, 4, 5, 17}) {
        for (int32_t height : {1, 2, 9}) {
            RgbImage image{width, height, {}};
            image.pixels.resize(static_cast<size_t>(width) * height * 3);
            for (uint8_t& b : image.pixels) b = static_cast<uint8_t>(random());
            RgbImage back;
            ASSERT_TRUE(DecodePackedDib(EncodePackedDib(image), &back));
            EXPECT_EQ(back, image) << width << " x " << height;
        }
    }
}

TEST(DibTest, EncodeRefusesEmptyAndOversizedPictures) {
    EXPECT_TRUE(EncodePackedDib(RgbImage{}).empty());
    // 16384 x 4097 is 67,125,248 pixels, 16384 above 2^26.
    RgbImage huge{1 << 14, (1 << 12) + 1, {}};  // one row over the limit; pixels never touched
    EXPECT_TRUE(EncodePackedDib(huge).empty());
}

// A 4 x 2 picture at 8 bits with two colours, altered by `change` before decoding.
std::vector<uint8_t> Changed(void (*change)(std::vector<uint8_t>&)) {
    // This DIB is 56 bytes: the 40-byte header, two table entries and two rows of 4 bytes. Width
    // sits at 4, height at 8, bit count at 14, compression at 16 and colours used at 32.
    std::vector<uint8_t> dib = Concat({InfoHeader(4, 2, 8, 0, 2), {1, 2, 3, 0, 4, 5, 6, 0},
                                       {0, 1, 0, 1, 1, 0, 1, 0}});
    change(dib);
    return dib;
}

TEST(DibTest, RefusesHeadersTablesAndRowsThatDoNotFit) {
    struct Case {
        const char* name;
        void (*change)(std::vector<uint8_t>&);
    };
    // Traced: header size 5000 passes 56 bytes; height INT32_MIN passes the header parse but 4 x
    // 2^31 pixels exceed the limit; 0xFFFFFFFF colours need far more info than 56 bytes; dropping
    // one byte leaves 7 for two 4-byte rows.
    const Case cases[] = {
        {"short header", [](std::vector<uint8_t>& d) { d.resize(39); }},
        {"core header size", [](std::vector<uint8_t>& d) { Put32(d, 0, 12); }},
        {"header size past the data", [](std::vector<uint8_t>& d) { Put32(d, 0, 5000); }},
        {"width 0", [](std::vector<uint8_t>& d) { Put32(d, 4, 0); }},
        {"negative width", [](std::vector<uint8_t>& d) { Put32(d, 4, 0xFFFFFFFC); }},
        {"height 0", [](std::vector<uint8_t>& d) { Put32(d, 8, 0); }},
        {"lowest height", [](std::vector<uint8_t>& d) { Put32(d, 8, 0x80000000); }},
        {"huge width", [](std::vector<uint8_t>& d) { Put32(d, 4, 0x7FFFFFFF); }},
        {"2 bits", [](std::vector<uint8_t>& d) { d[14] = 2; }},
        {"run-length compression", [](std::vector<uint8_t>& d) { Put32(d, 16, 1); }},
        {"masks with 8 bits", [](std::vector<uint8_t>& d) { Put32(d, 16, 3); }},
        {"colour table past the data", [](std::vector<uint8_t>& d) { Put32(d, 32, 0xFFFFFFFF); }},
        {"last row short", [](std::vector<uint8_t>& d) { d.pop_back(); }},
    };
    RgbImage sound;
    // The unchanged DIB must decode, so each refusal is due to its change alone.
    ASSERT_TRUE(DecodePackedDib(Changed([](std::vector<uint8_t>&) {}), &sound));
    for (const Case& c : cases) {
        RgbImage image;
        EXPECT_FALSE(DecodePackedDib(Changed(c.change), &image)) << c.name;
    }
}

TEST(DibTest, RefusesMasksThatAreNotOneRunOfBits) {
    // 0xF00F is two runs and 0x00010001 two lone bits; green and blue are valid 5-6-5 masks, so
    // only red can cause the refusal.
    for (uint32_t red : {0x0000F00Fu, 0x00010001u}) {
        std::vector<uint8_t> masks(12, 0);
        Put32(masks, 0, red);
        Put32(masks, 4, 0x07E0);
        Put32(masks, 8, 0x001F);
        RgbImage image;
        // A 1 x 1 picture at 16 bits needs one 4-byte row.
        EXPECT_FALSE(DecodePackedDib(Concat({InfoHeader(1, 1, 16, 3), masks, {0, 0, 0, 0}}),
                                     &image));
    }
}

TEST(DibTest, DamagedBytesAreDecodedOrRefusedNeverReadPast) {
    std::mt19937 random(11);
    const std::vector<DibCase> cases = DibCases();
    // The fixed seed repeats the same 4000 damaged DIBs on every run, cycling through all the
    // cases.
    for (int round = 0; round < 4000; ++round) {
        std::vector<uint8_t> dib = cases[round % cases.size()].Packed();
        const int changes = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < changes; ++i) {
            // Mostly the header, where the lengths are.
            size_t at = random() % 2 ? random() % 40 : random() % dib.size();
            dib[at] = static_cast<uint8_t>(random());
        }
        // One round in four truncates, possibly to nothing, which the header parse must catch.
        if (random() % 4 == 0) dib.resize(random() % (dib.size() + 1));
        // Copied into a buffer of exactly its size, so ASan sees any read past it.
        std::vector<uint8_t> exact(dib.begin(), dib.end());
        exact.shrink_to_fit();
        RgbImage image;
        if (DecodePackedDib(exact, &image)) {
            // Success must give a buffer matching width and height; refusal is an acceptable
            // outcome.
            EXPECT_EQ(image.pixels.size(), static_cast<size_t>(image.width) * image.height * 3);
        }
    }
}

}  // namespace
