#include "picture_files.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QMimeData>
#include <QPainter>
#include <cerrno>
#include <cstdio>

#include "app/model/bitmaps/bmp_file.h"
#include "app/model/bitmaps/file_io.h"

namespace {

// The form of a picture this program put on the clipboard itself: already decoded.
constexpr char kQtImageFormat[] = "application/x-qt-image";

bool TooLarge(const QSize& size) {
    return int64_t{size.width()} * int64_t{size.height()} > kMaxDibPixels;
}

// 24 bits, transparent parts laid over white.
QImage Opaque(const QImage& image) {
    if (image.isNull() || !image.hasAlphaChannel()) {
        return image.convertToFormat(QImage::Format_RGB888);
    }
    QImage opaque(image.size(), QImage::Format_RGB888);
    opaque.fill(Qt::white);
    QPainter painter(&opaque);
    painter.drawImage(0, 0, image);
    return opaque;
}

// Reads the picture of `device` with Qt's readers, the size checked first; a failure while
// decoding reports `failure`. (A reader that cannot tell the size beforehand is still held to
// Qt's own allocation limit, which is no larger than the store's.)
QImage ReadWithQt(QIODevice* device, const std::string& failure, const MessageSink& report) {
    QImageReader reader(device);
    if (!reader.canRead()) {
        report(StringText(msg::NotBitmapFormat));
        return {};
    }
    const QSize size = reader.size();  // from the header, nothing decoded yet
    if (TooLarge(size)) {
        report(StringText(msg::NoMemory));
        return {};
    }
    QImage image;
    if (!reader.read(&image) || image.isNull() || TooLarge(image.size())) {
        report(failure);
        return {};
    }
    return Opaque(image);
}

}  // namespace

QImage ReadPictureFile(const std::string& path, const MessageSink& report) {
    File probe = OpenFile(path, "rb");
    if (!probe) {
        report(StringText(msg::ErrorOpening, {errno, path}));
        return {};
    }
    char magic[2] = {};
    const bool bmp = std::fread(magic, 1, 2, probe.get()) == 2 && magic[0] == 'B' && magic[1] == 'M';
    probe.reset();
    if (bmp) {
        const std::optional<RgbImage> read = ReadBmpFile(path, report);
        return read ? ImageFromRgb(*read) : QImage();
    }
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        report(StringText(msg::ErrorOpening, {EACCES, path}));
        return {};
    }
    return ReadWithQt(&file, StringText(msg::CantReadFile, {path}), report);
}

QImage ReadClipboardPicture(const QMimeData* data, const MessageSink& report) {
    if (data == nullptr) return {};
    // Another program's picture comes as the bytes of an image file: read as a file is.
    for (const QString& format : data->formats()) {
        if (!format.startsWith("image/")) continue;
        QByteArray bytes = data->data(format);
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        if (!QImageReader(&buffer).canRead()) continue;
        buffer.seek(0);
        return ReadWithQt(&buffer, StringText(msg::CantCreateBitmap), report);
    }
    if (!data->hasFormat(kQtImageFormat)) return {};
    const QImage image = qvariant_cast<QImage>(data->imageData());
    if (TooLarge(image.size())) {
        report(StringText(msg::NoMemory));
        return {};
    }
    return Opaque(image);
}

QImage ImageFromRgb(const RgbImage& picture) {
    if (picture.width <= 0 || picture.height <= 0) return {};
    return QImage(picture.pixels.data(), picture.width, picture.height, picture.width * 3,
                  QImage::Format_RGB888)
        .copy();
}

RgbImage RgbFromImage(const QImage& image) {
    RgbImage picture;
    if (image.isNull()) return picture;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    picture.width = rgb.width();
    picture.height = rgb.height();
    picture.pixels.reserve(size_t(rgb.width()) * size_t(rgb.height()) * 3);
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar* row = rgb.constScanLine(y);
        picture.pixels.insert(picture.pixels.end(), row, row + size_t(rgb.width()) * 3);
    }
    return picture;
}
