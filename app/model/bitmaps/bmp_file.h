// Windows bitmap files (".bmp"), read by Paste from file.
//
// File header, 14 bytes, little-endian:
//   0   2 bytes   "BM"
//   2   uint32    file size (not read)
//   6   2 uint16  reserved (not read)
//   10  uint32    offset of the pixel rows from the start of the file
// The bytes from 14 up to that offset are the info block (info header and colour table, dib.h);
// the rows, ((width * bits + 31) / 32) * 4 * |height| bytes, start at the offset. Files with the
// 12-byte core header of older systems are not decoded.
//
// Nothing in the file is trusted: no length in it makes the reader read or allocate past the
// file's end. Failures are reported through `report`, and give no picture:
//   the file cannot be opened                           "Error %d opening %s." (errno, path)
//   the file header, info block or rows are short       "Can't read the file '%s'"
//   no "BM", or an info block this codec cannot decode  "File is not in bitmap format."
//   more than kMaxDibPixels pixels                      "Could not allocate memory"
#pragma once

#include <optional>
#include <string>

#include "dib.h"
#include "messages.h"

inline constexpr int kBmpFileHeaderSize = 14;

std::optional<RgbImage> ReadBmpFile(const std::string& path, const MessageSink& report);
