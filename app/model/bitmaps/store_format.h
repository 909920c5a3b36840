// The bitmap store file: a chain of entries from offset 0 to the end of the file, with no file
// header and no index. Each entry is a 270-byte header followed by its data space:
//
//   offset  width             field
//   0       int32             capacity: data bytes after this header; the next header follows them
//   4       int32             used: bytes of the data space that hold the picture, 0..capacity
//   8       uint16            in use: 1 holds a live picture, 0 free (other values: neither)
//   10      int32             identifier that records refer to (kept when the entry is freed)
//   14      256 bytes         reserved, written as zeros and never read
//
// All numbers are little-endian. The data of an entry in use is a packed DIB (dib.h).
//
// The file may be damaged: a walk of the chain ends at the first header that is short, has a
// negative capacity, a used size outside 0..capacity, or a data space that runs past the end of
// the file. Whatever lies from there on is not part of the store.
#pragma once

#include <cstdint>
#include <cstdio>

#include "file_io.h"

inline constexpr int kStoreHeaderSize = 270;

struct StoreHeader {
    int32_t capacity = 0;
    int32_t used = 0;
    uint16_t inUse = 0;
    int32_t identifier = 0;
};

// One entry met on a walk: where its header starts, and the header.
struct StoreEntry {
    int64_t offset = 0;
    StoreHeader header;

    int64_t DataOffset() const { return offset + kStoreHeaderSize; }
    int64_t NextOffset() const { return DataOffset() + header.capacity; }
};

void PackStoreHeader(const StoreHeader& header, uint8_t out[kStoreHeaderSize]);
StoreHeader UnpackStoreHeader(const uint8_t in[kStoreHeaderSize]);

// Reads the entry at `offset` of a file of `fileSize` bytes. Returns 1 with the entry, 0 at the end
// of the chain (as above), -1 when the file cannot be read there.
int ReadStoreEntry(FILE* file, int64_t offset, int64_t fileSize, StoreEntry* entry);

// Walks the chain from offset 0 and calls `visit` on each entry until it returns true. Returns 1
// when `visit` stopped the walk, 0 at the end of the chain (its offset in `*end`), -1 when the
// file cannot be read.
template <typename Visit>
int WalkStore(FILE* file, Visit visit, int64_t* end = nullptr) {
    const int64_t size = FileSize(file);
    if (size < 0) return -1;
    StoreEntry entry;
    int64_t offset = 0;
    for (;;) {
        int r = ReadStoreEntry(file, offset, size, &entry);
        if (r <= 0) {
            if (end != nullptr) *end = offset;
            return r;
        }
        if (visit(entry)) return 1;
        offset = entry.NextOffset();
    }
}

// Writes a header at `offset`; true when all 270 bytes were written.
bool WriteStoreHeader(FILE* file, int64_t offset, const StoreHeader& header);
