// Writes the seeds of the picture target: the sample picture, 12 x 9, in every form that Qt's
// image writers make, each a file of FOLDER named for its form (make_seeds.sh adds .bmp and GIF
// files, which Qt does not write).
//
//   write_pictures FOLDER
#include <QImage>
#include <QImageWriter>
#include <QString>
#include <cstdio>

#include "app/drawing/picture_files.h"
#include "examples/sample_picture.h"

namespace {

struct Form {
    const char* name;
    const char* format;
    QImage::Format pixels;
    bool progressive = false;
};

const Form kForms[] = {
    {"rgb.png", "png", QImage::Format_RGB32},
    {"transparent.png", "png", QImage::Format_ARGB32},
    {"gray.png", "png", QImage::Format_Grayscale8},
    {"palette.png", "png", QImage::Format_Indexed8},
    {"16-bits.png", "png", QImage::Format_RGBA64},
    {"baseline.jpg", "jpeg", QImage::Format_RGB32},
    {"progressive.jpg", "jpeg", QImage::Format_RGB32, true},
    {"gray.jpg", "jpeg", QImage::Format_Grayscale8},
    {"icon.ico", "ico", QImage::Format_ARGB32},
    {"colour.ppm", "ppm", QImage::Format_RGB32},
    {"gray.pgm", "pgm", QImage::Format_Grayscale8},
    {"mono.pbm", "pbm", QImage::Format_Mono},
    {"mono.xbm", "xbm", QImage::Format_Mono},
    {"palette.xpm", "xpm", QImage::Format_Indexed8},
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_pictures FOLDER\n");
        return 2;
    }
    QImage sample = ImageFromRgb(SamplePicture(12, 9)).convertToFormat(QImage::Format_ARGB32);
    // A corner to see through, for the forms that keep transparency.
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3; ++x) sample.setPixelColor(x, y, Qt::transparent);
    }
    int failed = 0;
    for (const Form& form : kForms) {
        const QString path = QString::fromLocal8Bit(argv[1]) + "/" + form.name;
        QImageWriter writer(path, form.format);
        writer.setProgressiveScanWrite(form.progressive);
        if (!writer.write(sample.convertToFormat(form.pixels))) {
            std::fprintf(stderr, "write_pictures: %s: %s\n", qPrintable(path),
                         qPrintable(writer.errorString()));
            ++failed;
        }
    }
    return failed == 0 ? 0 : 1;
}
