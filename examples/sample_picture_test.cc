#include "sample_picture.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "app/model/bitmaps/bmp_file.h"
#include "testsupport/temp_dir.h"

// The .bmp file reads back as the picture it was made from, at sizes whose rows need padding and
// whose do not.
TEST(SamplePictureTest, BmpFileReadsBackAsThePicture) {
    TempDir dir;
    for (auto [width, height] : {std::pair{96, 72}, std::pair{5, 7}, std::pair{8, 4}}) {
        const RgbImage picture = SamplePicture(width, height);
        const std::vector<uint8_t> bytes = BmpFileBytes(picture);
        const std::string path = dir.file("picture.bmp");
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
        ASSERT_EQ(std::fclose(file), 0);
        std::vector<std::string> messages;
        std::optional<RgbImage> read =
            ReadBmpFile(path, [&](const std::string& m) { messages.push_back(m); });
        ASSERT_TRUE(read.has_value()) << width << "x" << height;
        EXPECT_EQ(*read, picture);
        EXPECT_TRUE(messages.empty());
    }
}
