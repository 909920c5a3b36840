// The picture of the sample database, made by a program rather than kept as a binary file: a
// small landscape (sky, sun, hills) drawn pixel by pixel, and the bytes of a .bmp file holding it.
//
// A .bmp file here is the 14-byte file header ("BM", the file size, two reserved words 0, the
// offset of the rows) followed by the packed DIB at 24 bits per pixel (dib.h); the rows start
// right after the 40-byte info header.
#pragma once

#include <cstdint>
#include <vector>

#include "app/model/bitmaps/dib.h"

RgbImage SamplePicture(int32_t width, int32_t height);

std::vector<uint8_t> BmpFileBytes(const RgbImage& image);
