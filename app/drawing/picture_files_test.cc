/*
 * Tests reading pictures for bitmap fields: .bmp, PNG, JPEG and GIF files, transparency laid over
 * white, the message for each refusal, clipboard pictures in this program's own form and as
 * image-file bytes, and the conversions between QImage and RgbImage. Inputs are written into a
 * temporary folder, either as raw bytes or saved by Qt, and every reported message is collected in
 * messages_.
 */
#include "picture_files.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QMimeData>
#include <fstream>
#include <vector>

#include "base/little_endian.h"
#include "examples/sample_picture.h"
#include "platform/test_application.h"
#include "testsupport/png_crc.h"
#include "testsupport/temp_dir.h"

namespace {

// Most significant byte first: 10 becomes 0, 0, 0, 10.
void PutBigEndian32(std::vector<uint8_t>* out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back(uint8_t(value >> shift));
}

// `chunk` is the 4-byte type followed by the data. The length written before it counts only the
// data, and the CRC covers both type and data.
void PutChunk(std::vector<uint8_t>* png, std::vector<uint8_t> chunk) {
    PutBigEndian32(png, uint32_t(chunk.size() - 4));
    png->insert(png->end(), chunk.begin(), chunk.end());
    PutBigEndian32(png, PngCrc32(chunk));
}

// A PNG whose pixel data is a few bytes of nothing: a reader learns the size from its header,
// and fails as soon as it decodes pixels.
std::vector<uint8_t> PngWithoutPixels(uint32_t width, uint32_t height) {
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header = {'I', 'H', 'D', 'R'};
    PutBigEndian32(&header, width);
    PutBigEndian32(&header, height);
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, truecolour
    PutChunk(&png, header);
    // Four bytes of pixel data that cannot be decoded, so a reader fails only after it has read
    // the header.
    PutChunk(&png, {'I', 'D', 'A', 'T', 1, 2, 3, 4});
    PutChunk(&png, {'I', 'E', 'N', 'D'});
    return png;
}

// A 2 x 1 GIF: red and blue.
const std::vector<uint8_t> kGif = {
    'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0x80, 0, 0,  // screen 2 x 1, 2-entry table
    0xFF, 0, 0, 0, 0, 0xFF,                                // red, blue
    ',', 0, 0, 0, 0, 2, 0, 1, 0, 0,                        // image 2 x 1
    2, 2, 0x44, 0x0A, 0,                                   // LZW: clear, 0, 1, end
    ';'};

class PictureFilesTest : public ::testing::Test {
protected:
    // Writes bytes unchanged, for inputs Qt is not asked to produce.
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = dir_.file(name);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
    std::string Save(const std::string& name, const QImage& image, const char* format) {
        const std::string path = dir_.file(name);
        EXPECT_TRUE(image.save(QString::fromStdString(path), format));
        return path;
    }
    // Every message reported by ReadPictureFile is appended to messages_.
    QImage Read(const std::string& path) {
        return ReadPictureFile(path, [this](const std::string& text) { messages_.push_back(text); });
    }

    QApplication& app_ = TestApplication();
    TempDir dir_;
    std::vector<std::string> messages_;
};

TEST_F(PictureFilesTest, ReadsTheFormatsPeopleHave) {
    const RgbImage sample = SamplePicture(16, 12);
    const QImage expected = ImageFromRgb(sample);
    // BMP and PNG are lossless, so the pixels must come back exactly. JPEG is lossy, so only its
    // size is checked.
    EXPECT_EQ(RgbFromImage(Read(Write("a.bmp", BmpFileBytes(sample)))), sample);
    EXPECT_EQ(RgbFromImage(Read(Save("a.png", expected, "PNG"))), sample);
    const QImage jpeg = Read(Save("a.jpg", expected, "JPEG"));
    EXPECT_EQ(jpeg.size(), QSize(16, 12));
    // The GIF comes from raw bytes, since Qt has no GIF writer.
    const QImage gif = Read(Write("a.gif", kGif));
    ASSERT_EQ(gif.size(), QSize(2, 1));
    EXPECT_EQ(gif.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(gif.pixelColor(1, 0), QColor(Qt::blue));
    EXPECT_TRUE(messages_.empty());
}

TEST_F(PictureFilesTest, TransparentPartsLieOverWhite) {
    // One green pixel on a transparent 3 x 2 image. After reading, the green pixel stays, the
    // transparent pixels are white, and no alpha channel is left.
    QImage clear(3, 2, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    clear.setPixelColor(0, 0, Qt::green);
    const QImage read = Read(Save("clear.png", clear, "PNG"));
    EXPECT_FALSE(read.hasAlphaChannel());
    EXPECT_EQ(read.pixelColor(0, 0), QColor(Qt::green));
    EXPECT_EQ(read.pixelColor(2, 1), QColor(Qt::white));
}

TEST_F(PictureFilesTest, RefusalsSayWhy) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string message;  // %s: the path
    };
    const std::vector<uint8_t> png = PngWithoutPixels(5, 5);
    // One case per message: text no reader recognises, a PNG whose header alone declares 100
    // million pixels, and a small PNG whose pixel data fails to decode.
    const Case cases[] = {
        {"words.txt", {'n', 'o', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'},
         "File is not in bitmap format."},
        // The size is refused from the header, before any decoding would fail.
        {"huge.png", PngWithoutPixels(10000, 10000), "Could not allocate memory"},
        {"cut.png", png, "Can't read the file '%s'"},
    };
    for (const Case& c : cases) {
        messages_.clear();
        const std::string path = Write(c.name, c.bytes);
        // Each refusal gives a null image and exactly one message.
        EXPECT_TRUE(Read(path).isNull()) << c.name;
        std::string expected = c.message;
        // Puts the written path in place of %s for the message that names the file.
        if (const size_t at = expected.find("%s"); at != std::string::npos) {
            expected.replace(at, 2, path);
        }
        EXPECT_EQ(messages_, std::vector<std::string>{expected}) << c.name;
    }
    messages_.clear();
    const std::string missing = dir_.file("missing.png");
    EXPECT_TRUE(Read(missing).isNull());
    // A missing file reports the errno from opening it, 2.
    EXPECT_EQ(messages_, std::vector<std::string>{"Error 2 opening " + missing + "."});
}

TEST_F(PictureFilesTest, ClipboardPicturesAreReadTheSameWay) {
    const auto read = [this](const QMimeData& data) {
        return ReadClipboardPicture(&data,
                                    [this](const std::string& text) { messages_.push_back(text); });
    };
    QMimeData none;
    none.setText("words");
    // Plain text holds no picture: the result is null and no message is reported.
    EXPECT_TRUE(read(none).isNull());

    QMimeData ours;
    const QImage picture = ImageFromRgb(SamplePicture(16, 12));
    // setImageData puts an already decoded QImage on the data, the program's own clipboard form.
    ours.setImageData(picture);
    EXPECT_EQ(RgbFromImage(read(ours)), RgbFromImage(picture));

    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    QMimeData bytes;
    // Only PNG bytes under an image/ type, read by Qt's readers as a file would be.
    bytes.setData("image/png", png);
    EXPECT_EQ(RgbFromImage(read(bytes)), RgbFromImage(picture));
    EXPECT_TRUE(messages_.empty());

    // 9000 x 9000 is 81 million pixels, refused from the header with the memory message.
    const std::vector<uint8_t> huge = PngWithoutPixels(9000, 9000);
    QMimeData large;
    large.setData("image/png", QByteArray(reinterpret_cast<const char*>(huge.data()),
                                          qsizetype(huge.size())));
    EXPECT_TRUE(read(large).isNull());
    EXPECT_EQ(messages_, std::vector<std::string>{"Could not allocate memory"});
}

TEST_F(PictureFilesTest, ImagesAndRgbPicturesConvertBothWays) {
    const RgbImage sample = SamplePicture(8, 8);
    EXPECT_EQ(RgbFromImage(ImageFromRgb(sample)), sample);
    // An empty RgbImage and a null QImage map to each other.
    EXPECT_TRUE(ImageFromRgb(RgbImage{}).isNull());
    EXPECT_EQ(RgbFromImage(QImage()), RgbImage{});
}

}  // namespace
