// Structural check of a tree file as it lies on disk.
//
// The checker reads the file directly (not through the pool), so a tree that is open must be
// flushed first. It verifies the header checksum and fields; every node's fields inside its
// block; key order (key, then record pointer) across the whole leaf chain; separators as lower
// bounds of their subtrees; adjacent equal keys sharing one stored copy and different keys never
// sharing; the leaf and branch chains of every level; `firstLeaf`, `lastLeaf` and `height`; and
// that every block is either in the tree or on the free chain, none twice and none missing.
//
// It reports what it found and never reads outside the file or a block, whatever the file holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cbt.h"

struct CbtCheckEntry {
    std::string key;
    int32_t recordPointer;
};

struct CbtCheckResult {
    std::vector<std::string> problems;  // empty when the file is sound
    uint16_t blockSize = 0;
    uint16_t height = 0;
    int32_t leaves = 0;
    int32_t branches = 0;
    int32_t freeBlocks = 0;
    std::vector<CbtCheckEntry> entries;  // every entry in leaf-chain order

    bool ok() const { return problems.empty(); }
};

// `compare` null means the default order, as for `cbtopen`.
CbtCheckResult cbtcheck(const char* fileName, CbtCompare compare = nullptr);
