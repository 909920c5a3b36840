// Pictures from outside for bitmap fields: the input is a picture file of any format, read as a
// file the user picks or drops on a field is read (.bmp by the program's reader, the rest by
// Qt's), and read again as another program's picture on the clipboard. A read gives a picture,
// or no picture and exactly one message (the clipboard: none when no reader knows the bytes).
// Both reads agree unless the file is a .bmp. A picture is opaque, at 24 bits and within the
// store's pixel limit, and it comes back the same through what saving and showing a record do
// with it: converted for the store, encoded as a packed DIB, decoded, converted back.
//
// Qt's decoders come from the system, without the fuzzer's instrumentation: the fuzzer sees only
// the paths taken here, so it is run with -keep_seed=1 (scripts/fuzz.sh) to go on mutating a seed
// of every format, and a PNG input gets the right checksum in every chunk before it is read, as a
// hostile file would have them, so that mutations reach the decoder rather than its CRC check.
#include <QByteArray>
#include <QImage>
#include <QMimeData>
#include <QtGlobal>
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/model/bitmaps/dib.h"
#include "fuzz_support.h"
#include "app/drawing/picture_files.h"
#include "testsupport/png_crc.h"

namespace {

// Qt's image readers warn about every damaged picture on standard error; the verdict is the
// read's result and its messages.
void IgnoreQtWarnings(QtMsgType, const QMessageLogContext&, const QString&) {}

// `bytes` with the checksum of each whole chunk set, when they are a PNG file.
std::vector<uint8_t> WithPngChecksums(std::vector<uint8_t> bytes) {
    static constexpr uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() < 8 || !std::equal(kSignature, kSignature + 8, bytes.begin())) return bytes;
    for (size_t at = 8; bytes.size() - at >= 12;) {
        const size_t length = size_t{bytes[at]} << 24 | size_t{bytes[at + 1]} << 16 |
                              size_t{bytes[at + 2]} << 8 | bytes[at + 3];
        if (length > bytes.size() - at - 12) break;
        const uint32_t crc = PngCrc32(std::span(bytes).subspan(at + 4, length + 4));
        for (int i = 0; i < 4; ++i) bytes[at + 8 + length + i] = uint8_t(crc >> (24 - 8 * i));
        at += 12 + length;
    }
    return bytes;
}

void CheckPicture(const QImage& image) {
    if (image.format() != QImage::Format_RGB888) FuzzFail("a picture is not opaque at 24 bits");
    if (int64_t{image.width()} * image.height() > kMaxDibPixels) {
        FuzzFail("a picture above the store's limit is taken");
    }
    const RgbImage stored = RgbFromImage(image);
    if (stored.width != image.width() || stored.height != image.height() ||
        stored.pixels.size() != size_t(stored.width) * size_t(stored.height) * 3) {
        FuzzFail("a picture converted for the store changes its size");
    }
    const std::vector<uint8_t> dib = EncodePackedDib(stored);
    RgbImage back;
    if (dib.empty() || !DecodePackedDib(dib, &back)) FuzzFail("a picture cannot be stored");
    if (!(back == stored)) FuzzFail("a picture changes through the store's form");
    if (ImageFromRgb(back) != image) FuzzFail("a stored picture shows differently");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
    static const FuzzFolder folder;
    [[maybe_unused]] static const QtMessageHandler previous =
        qInstallMessageHandler(IgnoreQtWarnings);

    const std::vector<uint8_t> bytes = WithPngChecksums({input, input + size});
    // No suffix: the readers go by the bytes alone, as for a dropped file of any name.
    const std::string path = folder.Write("picture", bytes);
    int fileMessages = 0;
    const QImage file = ReadPictureFile(path, [&](const std::string&) { ++fileMessages; });
    if (fileMessages != (file.isNull() ? 1 : 0)) {
        FuzzFail("a picture file's read gives a wrong number of messages");
    }

    QMimeData clipboard;
    clipboard.setData("image/png",
                      QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(size)));
    int clipboardMessages = 0;
    const QImage pasted =
        ReadClipboardPicture(&clipboard, [&](const std::string&) { ++clipboardMessages; });
    if (clipboardMessages > (pasted.isNull() ? 1 : 0)) {
        FuzzFail("a clipboard picture's read gives a wrong number of messages");
    }

    const bool bmp = size >= 2 && bytes[0] == 'B' && bytes[1] == 'M';
    if (!bmp && pasted != file) FuzzFail("the same picture reads differently from the clipboard");
    if (!file.isNull()) CheckPicture(file);
    if (!pasted.isNull() && pasted != file) CheckPicture(pasted);
    return 0;
}
