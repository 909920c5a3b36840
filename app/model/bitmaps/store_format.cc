/*
 * Converts store entry headers to and from their 270-byte little-endian form, and reads or writes
 * one header at a given file offset. Each header that is read is checked against the rules that
 * end the chain.
 */
#include "store_format.h"

#include <cstring>

#include "base/little_endian.h"
#include "file_io.h"

void PackStoreHeader(const StoreHeader& header, uint8_t out[kStoreHeaderSize]) {
    // Zeroing the buffer first means the reserved tail is written as zeros.
    std::memset(out, 0, kStoreHeaderSize);
    PutI32(out, header.capacity);
    PutI32(out + 4, header.used);
    PutU16(out + 8, header.inUse);
    PutI32(out + 10, header.identifier);
}

StoreHeader UnpackStoreHeader(const uint8_t in[kStoreHeaderSize]) {
    StoreHeader header;
    header.capacity = GetI32(in);
    header.used = GetI32(in + 4);
    header.inUse = GetU16(in + 8);
    header.identifier = GetI32(in + 10);
    return header;
}

int ReadStoreEntry(FILE* file, int64_t offset, int64_t fileSize, StoreEntry* entry) {
    // When fewer than 270 bytes are left, including none at the very end of the file, the chain
    // ends here instead of failing.
    if (fileSize - offset < kStoreHeaderSize) return 0;
    uint8_t raw[kStoreHeaderSize];
    if (!ReadAt(file, offset, raw, kStoreHeaderSize)) return -1;
    StoreHeader header = UnpackStoreHeader(raw);
    if (header.capacity < 0 || header.used < 0 || header.used > header.capacity) return 0;
    // Example: in a 1000-byte file, a header at 0 that claims capacity 800 has only 730 bytes
    // after it, so the walk stops here.
    if (header.capacity > fileSize - offset - kStoreHeaderSize) return 0;
    entry->offset = offset;
    entry->header = header;
    return 1;
}

bool WriteStoreHeader(FILE* file, int64_t offset, const StoreHeader& header) {
    uint8_t raw[kStoreHeaderSize];
    PackStoreHeader(header, raw);
    return WriteAt(file, offset, raw, kStoreHeaderSize);
}
