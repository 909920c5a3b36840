/*
 * Reads a .bmp file into an RgbImage through a fixed order of checks, where each step is bounded
 * by the file's size before anything is allocated. The steps are: the 14-byte file header and its
 * "BM", the rows offset, the info block between them (parsed by ParseDibHeader), the row bytes
 * DibPixelBytes asks for, the pixel limit, and finally DecodeDib. Every failure path sends one
 * message through report and returns no image.
 */
#include "bmp_file.h"

#include <cerrno>
#include <cstdio>
#include <vector>

#include "base/little_endian.h"
#include "file_io.h"

std::optional<RgbImage> ReadBmpFile(const std::string& path, const MessageSink& report) {
    File file = OpenFile(path, "rb");
    if (!file) {
        report(StringText(msg::ErrorOpening, {errno, path}));
        return std::nullopt;
    }
    const int64_t size = FileSize(file.get());
    uint8_t head[kBmpFileHeaderSize];
    if (size < kBmpFileHeaderSize || !ReadAt(file.get(), 0, head, kBmpFileHeaderSize)) {
        report(StringText(msg::CantReadFile, {path}));
        return std::nullopt;
    }
    if (head[0] != 'B' || head[1] != 'M') {
        report(StringText(msg::NotBitmapFormat));
        return std::nullopt;
    }
    const int64_t rowsOffset = GetU32(head + 10);
    // Offset 14 gives an empty info block, which ParseDibHeader refuses; keeping the offset within
    // the file also keeps size - rowsOffset below from going negative.
    if (rowsOffset < kBmpFileHeaderSize || rowsOffset > size) {
        report(StringText(msg::CantReadFile, {path}));
        return std::nullopt;
    }
    std::vector<uint8_t> info(static_cast<size_t>(rowsOffset - kBmpFileHeaderSize));
    if (!ReadAt(file.get(), kBmpFileHeaderSize, info.data(), info.size())) {
        report(StringText(msg::CantReadFile, {path}));
        return std::nullopt;
    }
    DibHeader header;
    if (!ParseDibHeader(info, &header)) {
        report(StringText(msg::NotBitmapFormat));
        return std::nullopt;
    }
    const int64_t pixelBytes = DibPixelBytes(header);
    // DibPixelBytes stays at INT64_MAX for sizes past 2^63, so such headers are refused here, and
    // the row buffer is never larger than what remains of the file.
    if (pixelBytes > size - rowsOffset) {
        report(StringText(msg::CantReadFile, {path}));
        return std::nullopt;
    }
    const int64_t height = header.height < 0 ? -int64_t{header.height} : header.height;
    // This check comes before the rows are allocated, so an oversized picture reports no memory.
    // For example, 16384 x 4097 is 67,125,248 pixels, above 2^26.
    if (int64_t{header.width} * height > kMaxDibPixels) {
        report(StringText(msg::NoMemory));
        return std::nullopt;
    }
    std::vector<uint8_t> rows(static_cast<size_t>(pixelBytes));
    if (!ReadAt(file.get(), rowsOffset, rows.data(), pixelBytes)) {
        report(StringText(msg::CantReadFile, {path}));
        return std::nullopt;
    }
    RgbImage image;
    if (!DecodeDib(info, rows, &image)) {
        report(StringText(msg::NotBitmapFormat));
        return std::nullopt;
    }
    return image;
}
