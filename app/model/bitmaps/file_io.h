// Whole transfers at given offsets of plain files, and an owning file pointer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

struct FileCloser {
    void operator()(FILE* f) const { fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

inline File OpenFile(const std::string& path, const char* mode) {
    return File(fopen(path.c_str(), mode));
}

// The size of an open file (buffered writes included), or -1.
int64_t FileSize(FILE* file);

// Read or write exactly `size` bytes at `offset`; true when all of them moved.
bool ReadAt(FILE* file, int64_t offset, void* data, int64_t size);
bool WriteAt(FILE* file, int64_t offset, const void* data, int64_t size);
