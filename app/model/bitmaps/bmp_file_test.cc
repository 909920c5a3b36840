/*
 * Tests ReadBmpFile by writing bytes to a temporary file and reading them back, with a sink that
 * collects the messages. Every DibCases picture, wrapped in a file header with and without a gap
 * before the rows, must decode exactly. Altered copies of one small 8-bit picture must fail with
 * their expected message. A missing file and an oversized sparse file check the other two
 * messages, and random damage checks that each read gives either a picture or one message.
 */
#include "bmp_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "testsupport/temp_dir.h"
#include "dib_cases.h"

namespace {

// A .bmp file of the case, with `gap` bytes between the info block and the rows.
std::vector<uint8_t> BmpBytes(const DibCase& c, size_t gap = 0) {
    std::vector<uint8_t> head(14, 0);
    head[0] = 'B';
    head[1] = 'M';
    // The gap bytes end up at the tail of the info block the reader hands to DecodeDib, so with
    // gap 6 the rows offset, not the end of the colour table, decides where the rows start.
    const size_t offset = 14 + c.info.size() + gap;
    Put32(head, 2, static_cast<uint32_t>(offset + c.rows.size()));
    Put32(head, 10, static_cast<uint32_t>(offset));
    return Concat({head, c.info, std::vector<uint8_t>(gap, 0x5A), c.rows});
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class BmpFileTest : public ::testing::Test {
protected:
    std::optional<RgbImage> Read(const std::vector<uint8_t>& bytes) {
        WriteFile(path, bytes);
        return ReadBmpFile(path, sink);
    }

    TempDir dir;
    std::string path = dir.file("picture.bmp");
    std::vector<std::string> messages;
    MessageSink sink = [this](const std::string& m) { messages.push_back(m); };
};

TEST_F(BmpFileTest, ReadsEveryDepthPixelExact) {
    for (const DibCase& c : DibCases()) {
        for (size_t gap : {0, 6}) {
            SCOPED_TRACE(c.name + " gap " + std::to_string(gap));
            std::optional<RgbImage> image = Read(BmpBytes(c, gap));
            ASSERT_TRUE(image.has_value());
            EXPECT_EQ(*image, c.expected);
        }
    }
    EXPECT_TRUE(messages.empty());
}

// The 4 x 2 picture at 8 bits of the refusal table, as a .bmp file.
DibCase Eight() {
    // The info block is 40 + 8 bytes and the rows are two of 4 bytes, so the file is 70 bytes,
    // with width at 18, height at 22, bit count at 28, compression at 30 and colours used at 46.
    // The cases below overwrite these offsets. The expected picture is left empty because only
    // success or failure is checked.
    return {"eight", Concat({InfoHeader(4, 2, 8, 0, 2), {1, 2, 3, 0, 4, 5, 6, 0}}),
            {0, 1, 0, 1, 1, 0, 1, 0}, {}};
}

TEST_F(BmpFileTest, RefusesDamagedFilesWithTheirMessage) {
    const std::string cantRead = "Can't read the file '" + path + "'";
    const std::string notBitmap = "File is not in bitmap format.";
    struct Case {
        const char* name;
        void (*change)(std::vector<uint8_t>&);
        bool cantRead;  // else "not in bitmap format"
    };
    // Traced through the reader: offset 5 lies before byte 14 and 0xFFFFFFF0 past the 70-byte
    // file; offset 30 leaves a 16-byte info block; width 2^31 - 1 at 32 bits gives rows of 2^33 -
    // 4 bytes, which times height 2^31 passes 2^63; 300 colours need 1240 info bytes but 48 are
    // present.
    const Case cases[] = {
        {"empty file", [](std::vector<uint8_t>& f) { f.clear(); }, true},
        {"short file header", [](std::vector<uint8_t>& f) { f.resize(13); }, true},
        {"no BM", [](std::vector<uint8_t>& f) { f[1] = 'A'; }, false},
        {"rows offset before the info block", [](std::vector<uint8_t>& f) { Put32(f, 10, 5); }, true},
        {"rows offset past the end", [](std::vector<uint8_t>& f) { Put32(f, 10, 0xFFFFFFF0); }, true},
        {"info block too small for a header", [](std::vector<uint8_t>& f) { Put32(f, 10, 30); }, false},
        {"core header", [](std::vector<uint8_t>& f) { Put32(f, 14, 12); }, false},
        {"rows short by one byte", [](std::vector<uint8_t>& f) { f.pop_back(); }, true},
        {"huge height, few rows", [](std::vector<uint8_t>& f) { Put32(f, 22, 0x7FFFFFFF); }, true},
        {"huge negative height", [](std::vector<uint8_t>& f) { Put32(f, 22, 0x80000000); }, true},
        {"largest width, height and depth",
         [](std::vector<uint8_t>& f) { Put32(f, 18, 0x7FFFFFFF); Put32(f, 22, 0x80000000); f[28] = 32; },
         true},
        // Run-length pixels are shorter than the computed size.
        {"run-length, short", [](std::vector<uint8_t>& f) { Put32(f, 30, 1); f.resize(f.size() - 4); }, true},
        {"run-length, full size", [](std::vector<uint8_t>& f) { Put32(f, 30, 1); }, false},
        {"colour table past the info block", [](std::vector<uint8_t>& f) { Put32(f, 46, 300); }, false},
        {"3 bits", [](std::vector<uint8_t>& f) { f[28] = 3; }, false},
    };
    // The unchanged picture must read, so each refusal below comes from its change alone.
    ASSERT_TRUE(Read(BmpBytes(Eight())).has_value());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        std::vector<uint8_t> file = BmpBytes(Eight());
        c.change(file);
        EXPECT_FALSE(Read(file).has_value());
        EXPECT_EQ(messages, std::vector<std::string>{c.cantRead ? cantRead : notBitmap});
    }
}

TEST_F(BmpFileTest, MissingFileReportsTheSystemError) {
    const std::string missing = dir.file("none.bmp");
    EXPECT_FALSE(ReadBmpFile(missing, sink).has_value());
    // Error 2 is ENOENT on POSIX systems, the errno for a path that does not exist.
    EXPECT_EQ(messages, std::vector<std::string>{"Error 2 opening " + missing + "."});
}

TEST_F(BmpFileTest, PictureAboveTheLimitIsRefusedBeforeDecoding) {
    // 1 bit, 16384 x 4097: every row is in the file (a sparse one), but the picture is too big.
    std::vector<uint8_t> file = BmpBytes({"big", Concat({InfoHeader(1 << 14, (1 << 12) + 1, 1),
                                                         {0, 0, 0, 0, 255, 255, 255, 0}}),
                                          {}, {}});
    WriteFile(path, file);
    // Pads the file with zeros to hold all 4097 rows of 2048 bytes, so the row-size check passes
    // and only the pixel limit can refuse the picture.
    std::filesystem::resize_file(path, file.size() + (1 << 14) / 8 * ((1 << 12) + 1));
    EXPECT_FALSE(ReadBmpFile(path, sink).has_value());
    EXPECT_EQ(messages, std::vector<std::string>{"Could not allocate memory"});
}

TEST_F(BmpFileTest, DamagedFilesGiveAPictureOrOneMessage) {
    std::mt19937 random(3);
    const std::vector<DibCase> cases = DibCases();
    for (int round = 0; round < 1500; ++round) {
        std::vector<uint8_t> file = BmpBytes(cases[round % cases.size()]);
        const int changes = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < changes; ++i) {
            // Half the changes land in the first 54 bytes, the file header and the 40-byte info
            // header, where the lengths the reader follows are.
            size_t at = random() % 2 ? random() % 54 : random() % file.size();
            file[at] = static_cast<uint8_t>(random());
        }
        // One round in four also truncates the file, possibly to zero bytes.
        if (random() % 4 == 0) file.resize(random() % (file.size() + 1));
        messages.clear();
        std::optional<RgbImage> image = Read(file);
        // The fixed seed repeats the same rounds on every run; a failure path that reports twice
        // or not at all shows up here.
        EXPECT_EQ(messages.size(), image ? 0u : 1u);
    }
}

}  // namespace
