// Pictures for bitmap fields from the formats people have: files and the clipboard, read with
// Qt's image readers, and the conversions between Qt's images and the store's `RgbImage`.
//
// A file that starts with "BM" is read by the .bmp reader (bmp_file.h), with its messages; any
// other file by Qt's image readers (PNG, JPEG, GIF and whatever else is installed). A clipboard
// picture that arrives as the bytes of an image file is read the same way. Before anything is
// decoded the picture's size is read from its header, and a picture of more than
// `kMaxDibPixels` pixels is refused, whatever its format. Failures go to `report`, and give a
// null image:
//   the file cannot be opened                         "Error %d opening %s." (errno, path)
//   no reader knows the format                        "File is not in bitmap format."
//   more than kMaxDibPixels pixels                    "Could not allocate memory"
//   the reader fails while decoding                   "Can't read the file '%s'" (a file),
//                                                     "Could not create the bitmap." (clipboard)
// A picture with transparent parts is laid over white, as the store keeps no transparency.
#pragma once

#include <QImage>
#include <string>

#include "app/model/bitmaps/dib.h"
#include "app/model/bitmaps/messages.h"

class QMimeData;

QImage ReadPictureFile(const std::string& path, const MessageSink& report);

// The picture of the clipboard's data; null, without a message, when it holds none.
QImage ReadClipboardPicture(const QMimeData* data, const MessageSink& report);

QImage ImageFromRgb(const RgbImage& picture);
// Empty for a null image.
RgbImage RgbFromImage(const QImage& image);
