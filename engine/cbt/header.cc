// The header of a tree file: the one place that encodes and decodes it (layout in tree.h).

#include "tree.h"

namespace {

// Byte offsets of the header fields: a 2-byte block size, five 4-byte block numbers from byte 2 to
// 21, a 2-byte height at 22 and a 2-byte checksum at 24, for 26 bytes in all.
constexpr int kBlockSizeAt = 0;
constexpr int kRootAt = 2;
constexpr int kLastBlockAt = 6;
constexpr int kFirstLeafAt = 10;
constexpr int kLastLeafAt = 14;
constexpr int kFreeListAt = 18;
constexpr int kHeightAt = 22;
constexpr int kChecksumAt = 24;
static_assert(kChecksumAt + 2 == kHeaderBytes);

}  // namespace

uint16_t headerchecksum(const uint8_t* bytes) {
    uint16_t sum = 0;
    // XORs the twelve 16-bit words in bytes 0 to 23, leaving out the checksum's own two bytes.
    for (int offset = 0; offset < kChecksumAt; offset += 2) sum ^= GetU16(bytes + offset);
    return sum;
}

void encodeheader(TreeHeader* header, uint8_t* bytes) {
    PutU16(bytes + kBlockSizeAt, header->blockSize);
    PutU32(bytes + kRootAt, uint32_t(header->root));
    PutU32(bytes + kLastBlockAt, uint32_t(header->lastBlock));
    PutU32(bytes + kFirstLeafAt, uint32_t(header->firstLeaf));
    PutU32(bytes + kLastLeafAt, uint32_t(header->lastLeaf));
    PutU32(bytes + kFreeListAt, uint32_t(header->freeList));
    PutU16(bytes + kHeightAt, header->height);
    // The checksum is stored in `header` as well, so the caller holds the value just written.
    header->checksum = headerchecksum(bytes);
    PutU16(bytes + kChecksumAt, header->checksum);
}

// Decoding checks nothing; callers compare `checksum` with `headerchecksum` of the same bytes
// before trusting the fields.
TreeHeader decodeheader(const uint8_t* bytes) {
    TreeHeader header;
    header.blockSize = GetU16(bytes + kBlockSizeAt);
    header.root = int32_t(GetU32(bytes + kRootAt));
    header.lastBlock = int32_t(GetU32(bytes + kLastBlockAt));
    header.firstLeaf = int32_t(GetU32(bytes + kFirstLeafAt));
    header.lastLeaf = int32_t(GetU32(bytes + kLastLeafAt));
    header.freeList = int32_t(GetU32(bytes + kFreeListAt));
    header.height = GetU16(bytes + kHeightAt);
    header.checksum = GetU16(bytes + kChecksumAt);
    return header;
}
