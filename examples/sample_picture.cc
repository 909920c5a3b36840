/*
 * Draws a small landscape into a width×height buffer of three bytes per pixel, then wraps its
 * packed DIB encoding in a .bmp file header. Each pixel is ground, sun or sky, tested in that
 * order.
 */
#include "sample_picture.h"

#include "app/model/bitmaps/bmp_file.h"
#include "base/little_endian.h"

RgbImage SamplePicture(int32_t width, int32_t height) {
    RgbImage image{width, height, std::vector<uint8_t>(size_t(width) * size_t(height) * 3)};
    const int32_t sunX = width * 3 / 4;
    const int32_t sunY = height / 4;
    const int32_t sunRadius = height / 6;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            // A hill line that rises and falls twice across the picture.
            const int32_t phase =
                (x * 4 / width) % 2 == 0 ? x % (width / 4) : width / 4 - x % (width / 4);
            // With width 96 and height 72: x=30 lies in odd quarter 1, so phase = 24 - 6 = 18 and
            // hill = 48 - 18*72/192 = 42. The divisor width/4 needs width of at least 4.
            const int32_t hill = height * 2 / 3 - phase * height / (2 * width);
            const int32_t dx = x - sunX;
            const int32_t dy = y - sunY;
            uint8_t* p = &image.pixels[(size_t(y) * size_t(width) + size_t(x)) * 3];
            if (y >= hill) {
                p[0] = 40;
                // y - hill stays below height, so green stays under 220 and fits a byte.
                p[1] = uint8_t(120 + (y - hill) * 100 / height);
                p[2] = 50;
            } else if (dx * dx + dy * dy <= sunRadius * sunRadius) {
                p[0] = 250;
                p[1] = 210;
                p[2] = 40;
            } else {
                p[0] = uint8_t(110 + y * 100 / height);
                p[1] = uint8_t(160 + y * 60 / height);
                p[2] = 235;
            }
        }
    }
    return image;
}

std::vector<uint8_t> BmpFileBytes(const RgbImage& image) {
    const std::vector<uint8_t> dib = EncodePackedDib(image);
    if (dib.empty()) return {};
    std::vector<uint8_t> file(kBmpFileHeaderSize, 0);
    file[0] = 'B';
    file[1] = 'M';
    PutU32(&file[2], uint32_t(kBmpFileHeaderSize + dib.size()));
    // The rows start right after both headers.
    PutU32(&file[10], uint32_t(kBmpFileHeaderSize + kDibHeaderSize));
    file.insert(file.end(), dib.begin(), dib.end());
    return file;
}
