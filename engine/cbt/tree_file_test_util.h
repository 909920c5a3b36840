// Tree files written byte by byte, for tests that need an exact shape or exact damage.
#pragma once

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "tree.h"

// One entry to lay out in a node: its key bytes, its record pointer and, for branch nodes, the
// child block that is written after the pointer.
struct E {
    std::string key;
    int32_t recordPointer;
    int32_t child = 0;  // branches only
};

// Writes the bytes of a tree file by hand: header, nodes with packed keys, free blocks.
class TreeFile {
public:
    // Sizes the image to hold blocks 0 through lastBlock, all zeroed, then stores the block size
    // at offset 0 and lastBlock at offset 6; set32 reseals, so the checksum is valid from the
    // start.
    TreeFile(uint16_t blockSize, int32_t lastBlock)
        : B(blockSize), bytes(static_cast<size_t>(lastBlock + 1) * blockSize, 0) {
        PutU16(&bytes[0], B);
        set32(6, lastBlock);
    }

    // The header fields; the checksum follows every change.
    void header(int32_t root, int32_t firstLeaf, int32_t lastLeaf, int32_t freeList,
                uint16_t height) {
        set32(2, root);
        set32(10, firstLeaf);
        set32(14, lastLeaf);
        set32(18, freeList);
        set16(22, height);
    }
    // Writes a value at any offset and recomputes the checksum, so the value written is the only
    // difference.
    void set16(int offset, uint16_t v) {
        PutU16(&bytes[offset], v);
        reseal();
    }
    void set32(int offset, int32_t v) {
        PutU32(&bytes[offset], static_cast<uint32_t>(v));
        reseal();
    }

    // A node; adjacent keys that are equal by the default order share one copy unless `share`
    // is false.
    void node(int32_t n, int32_t child0, int32_t prev, int32_t next, const std::vector<E>& entries,
              bool share = true) {
        uint8_t* d = at(n);
        std::fill(d, d + B, 0);
        PutU32(d, static_cast<uint32_t>(child0));
        PutU32(d + 4, static_cast<uint32_t>(prev));
        PutU32(d + 8, static_cast<uint32_t>(next));
        PutU16(d + 12, static_cast<uint16_t>(entries.size()));
        // A leaf is recognised by child0 == kLeafMark. Leaf slots hold a key offset, a key length
        // and a record pointer; branch slots add a 4-byte child at +8.
        bool leaf = child0 == kLeafMark;
        int size = leaf ? kLeafEntryBytes : kBranchEntryBytes;
        // The first pass sums only the key bytes stored once, so the keys end exactly at the
        // block's end. For "ab", "AB", "cde" in a 512-byte block, the total is 5 and the key start
        // at offset 14 becomes 507.
        int total = 0;
        for (size_t i = 0; i < entries.size(); i++) {
            if (!(share && i > 0 && equal(entries[i - 1].key, entries[i].key))) {
                total += static_cast<int>(entries[i].key.size());
            }
        }
        int offset = B - total;
        PutU16(d + 14, static_cast<uint16_t>(offset));
        for (size_t i = 0; i < entries.size(); i++) {
            uint8_t* slot = d + kNodeHeaderBytes + i * size;
            // A shared slot copies the previous slot's offset and length, so a whole run of equal
            // keys points at the first copy. Only the immediately preceding entry is compared.
            if (share && i > 0 && equal(entries[i - 1].key, entries[i].key)) {
                std::copy(slot - size, slot - size + 4, slot);
            } else {
                // Keys are packed upwards from the key start in entry order, so in that example
                // "ab" sits at 507 and "cde" at 509.
                PutU16(slot, static_cast<uint16_t>(offset));
                PutU16(slot + 2, static_cast<uint16_t>(entries[i].key.size()));
                std::copy(entries[i].key.begin(), entries[i].key.end(), d + offset);
                offset += static_cast<int>(entries[i].key.size());
            }
            PutU32(slot + 4, static_cast<uint32_t>(entries[i].recordPointer));
            if (!leaf) PutU32(slot + 8, static_cast<uint32_t>(entries[i].child));
        }
    }
    void leaf(int32_t n, int32_t prev, int32_t next, const std::vector<E>& entries,
              bool share = true) {
        node(n, kLeafMark, prev, next, entries, share);
    }
    // Only child0 (set to 0) and the next-free link at offset 4 are written; the rest of the block
    // keeps the node bytes it already held.
    void freeBlock(int32_t n, int32_t nextFree) {
        uint8_t* d = at(n);
        PutU32(d, 0);
        PutU32(d + 4, static_cast<uint32_t>(nextFree));
    }

    // n must not exceed the lastBlock given to the constructor, because the image holds exactly
    // lastBlock + 1 blocks.
    uint8_t* at(int32_t n) { return &bytes[static_cast<size_t>(n) * B]; }
    // Entry i's slot in node n.
    uint8_t* slot(int32_t n, int i) {
        // Reads child0 from the current bytes, so the slot size follows whatever was last written
        // to block n.
        int size = int32_t(GetU32(at(n))) == kLeafMark ? kLeafEntryBytes : kBranchEntryBytes;
        return at(n) + kNodeHeaderBytes + i * size;
    }

    void save(const std::string& name) const {
        std::ofstream out(name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    }

    const uint16_t B;
    std::vector<uint8_t> bytes;

private:
    static bool equal(const std::string& a, const std::string& b) {
        return cbtcompare(reinterpret_cast<const uint8_t*>(a.data()), uint16_t(a.size()),
                          reinterpret_cast<const uint8_t*>(b.data()), uint16_t(b.size())) == 0;
    }
    // XORs the twelve 16-bit words at offsets 0 to 22 and stores the result at 24. When every
    // field except the block size is zero, the checksum of a 512-byte tree is 512.
    void reseal() {
        uint16_t sum = 0;
        for (int i = 0; i < 24; i += 2) sum ^= GetU16(&bytes[i]);
        PutU16(&bytes[24], sum);
    }
};
