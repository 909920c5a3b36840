// Inside the cbt layer: the tree file format, the shared descriptors, and the routines that the
// insertion, deletion and handle units share. Nothing outside engine/cbt includes this file.
//
// Tree file format (all numbers little-endian). Block n of a file with block size B occupies bytes
// n * B .. n * B + B - 1. Block 0 holds the header (`TreeHeader` below), every other block a node
// or a free block.
//
// Node header:
//   0  i32 child0      -1 in a leaf; the leftmost child in a branch; 0 in a free block
//   4  i32 prev        left neighbour on the same level, 0 at the end; next free block when free
//   8  i32 next        right neighbour on the same level, 0 at the end
//  12  i16 count       entries; in a branch -1 means no child at all, 0 only child0
//  14  u16 keyStart    offset of the first key byte; B when there are no keys
// then the entries from offset 16, ascending:
//   leaf entry,   8 bytes: u16 keyOffset, u16 keyLength, i32 recordPointer
//   branch entry, 12 bytes: the same, then i32 child (the subtree of entries >= this one)
// and the keys, packed without terminators from keyStart to the end of the block in entry
// order. Adjacent entries whose keys compare equal share one stored copy (same offset and
// length). The free space of a node is the one gap between the last entry slot and keyStart.
//
// Entries are ordered by key with the tree's comparison function, then by record pointer (signed).
// A separator in a branch is a copy of the first entry of the leftmost leaf of its subtree at the
// time it was made, so it is a lower bound of that subtree.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "base/little_endian.h"
#include "cbt.h"
#include "pool.h"

// Layout constants of the format.
constexpr int kHeaderBytes = 26;
constexpr uint16_t kMinBlockSize = 33;  // a smaller size asked for a new file becomes this
constexpr int kNodeHeaderBytes = 16;
constexpr int kLeafEntryBytes = 8;
constexpr int kBranchEntryBytes = 12;
constexpr int32_t kLeafMark = -1;
constexpr int kMaxHeight = 64;  // deeper than any tree a 32-bit block number can address

// The header, block 0 (the rest of the block is zero):
//   0  u16 blockSize   B
//   2  i32 root        block of the root node; 0 when the tree is empty
//   6  i32 lastBlock   highest block in use; the file is (lastBlock + 1) * B bytes
//  10  i32 firstLeaf   leftmost leaf; 0 when empty
//  14  i32 lastLeaf    rightmost leaf; 0 when empty
//  18  i32 freeList    first block of the free chain; 0 when none
//  22  u16 height      node levels: 1 when the root is a leaf, 0 when empty
//  24  u16 checksum    exclusive-or of the twelve 16-bit words at 0, 2, ..., 22
// Encoded and decoded only by header.cc.
struct TreeHeader {
    uint16_t blockSize = 0;
    int32_t root = 0;
    int32_t lastBlock = 0;
    int32_t firstLeaf = 0;
    int32_t lastLeaf = 0;
    int32_t freeList = 0;
    uint16_t height = 0;
    uint16_t checksum = 0;
};
// The checksum that the `kHeaderBytes` bytes at `bytes` should carry.
uint16_t headerchecksum(const uint8_t* bytes);
// Writes the header to the `kHeaderBytes` bytes at `bytes` with its checksum, which `header`
// then holds too.
void encodeheader(TreeHeader* header, uint8_t* bytes);
// Reads every field, the stored checksum included, without judging any of them.
TreeHeader decodeheader(const uint8_t* bytes);

// The shared descriptor of an open tree file; the header fields are the current copy of block 0.
struct CbtTree : TreeHeader {
    uint8_t ondisk[kHeaderBytes] = {};  // the header as the file holds it

    CbtTree* next = nullptr;
    int16_t opens = 0;
    bool readOnly = false;  // as the first handle opened it
    PoolFile* file = nullptr;
    std::string name;
};

// A cursor (or a mark): on (block, index), before the first entry or after the last; a mark is
// unmarked while nothing is marked.
constexpr int16_t kOnEntry = 1;
constexpr int16_t kUnmarked = -1;
struct CbtPosition {
    int16_t state;
    int32_t block;
    int16_t index;
    // Leaves entered one after another by cbtnext (counted up) or cbtprev (counted down) since
    // the position was set or a block was last allocated. A sound chain has fewer leaves than
    // the file has blocks, so a walk that enters more is going round a loop.
    int32_t walked = 0;
};

struct CbtHandle {
    CbtHandle* next = nullptr;
    CbtTree* tree = nullptr;
    CbtCompare compare = nullptr;
    CbtPosition cursor{kCbtBeforeFirst, -1, -1};
    CbtPosition mark{kUnmarked, -1, -1};
};

// An entry handed between the tree routines. The key bytes are not owned: they lie in caller
// memory or in a block that stays pinned while the entry is used.
struct CbtEntry {
    const uint8_t* key = nullptr;
    uint16_t keyLength = 0;
    int32_t recordPointer = 0;
    int16_t duplicates = 1;
    int32_t child = 0;
};

// A view of one pinned node block. All accessors stay inside the block for a node that has
// passed `pinnode`'s checks.
struct Node {
    uint8_t* data;
    uint16_t blockSize;

    int32_t child0() const { return int32_t(GetU32(data)); }
    int32_t prev() const { return int32_t(GetU32(data + 4)); }
    int32_t next() const { return int32_t(GetU32(data + 8)); }
    int16_t count() const { return int16_t(GetU16(data + 12)); }
    uint16_t keyStart() const { return GetU16(data + 14); }
    void setChild0(int32_t v) { PutU32(data, uint32_t(v)); }
    void setPrev(int32_t v) { PutU32(data + 4, uint32_t(v)); }
    void setNext(int32_t v) { PutU32(data + 8, uint32_t(v)); }
    void setCount(int16_t v) { PutU16(data + 12, uint16_t(v)); }
    void setKeyStart(uint16_t v) { PutU16(data + 14, v); }

    bool leaf() const { return child0() == kLeafMark; }
    int entrySize() const { return leaf() ? kLeafEntryBytes : kBranchEntryBytes; }
    uint8_t* slot(int i) const { return data + kNodeHeaderBytes + i * entrySize(); }
    uint16_t keyOffset(int i) const { return GetU16(slot(i)); }
    uint16_t keyLength(int i) const { return GetU16(slot(i) + 2); }
    int32_t recordPointer(int i) const { return int32_t(GetU32(slot(i) + 4)); }
    int32_t child(int i) const { return int32_t(GetU32(slot(i) + 8)); }
    const uint8_t* key(int i) const { return data + keyOffset(i); }
    // Child index -1 is child0, index i is entry i's child.
    int32_t childAt(int i) const { return i < 0 ? child0() : child(i); }
    // Two entries share one stored key when they have the same offset and length.
    bool sharesKey(int i, int j) const {
        return keyOffset(i) == keyOffset(j) && keyLength(i) == keyLength(j);
    }
    bool reserved(int i) const { return keyLength(i) > 0 && key(i)[0] >= 0xFE; }
    CbtEntry entry(int i, int16_t duplicates) const {
        return CbtEntry{key(i), keyLength(i), recordPointer(i), duplicates, leaf() ? 0 : child(i)};
    }
};

// ---- error globals and the layer's pool (setup.cc) ----
extern BufferPool* cbtpool;
extern int cbtpoolblocksize;  // 0 while the layer is not initialised
int cbtfail(CbtErrorKind kind, CbtLocation location);  // sets cbterrno / cbterrloc, returns -1

// ---- trees and handles (handle.cc), cursors (cursor.cc) ----
CbtTree* validhandle(CbtHandle* handle);  // the handle's tree, or null (not a handle / tree)
CbtHandle* firsthandle();                 // newest open handle, for cbtterm
void forgethandle(CbtHandle* handle);      // drops a handle without flushing its tree
void forgettrees();                        // unregisters and frees every tree left open
// The leaf where E belongs, E's index there, and whether E is present (`kCbtErrNoEntry` set
// when not).
int locateentry(CbtHandle* h, const CbtEntry& e, int32_t* leaf, int* index, bool* present);

// Cursor maintenance: every cursor and mark of every handle on `tree` follows its entry.
void cursorsinserted(CbtTree* tree, int32_t leaf, int index);
void cursorsremoved(CbtTree* tree, int32_t leaf, int index, int remaining, int32_t next);
void cursorsmoved(CbtTree* tree, int32_t from, int fromIndex, int32_t to, int toIndex);
void cursorsleaffreed(CbtTree* tree, int32_t leaf, int32_t next);
void cursorssplit(CbtTree* tree, int32_t leaf, int kept, int32_t right);
void cursorsmerged(CbtTree* tree, int32_t right, int32_t left, int leftCount);
// A freed block was taken again: it may become a leaf that some walk already passed as another
// leaf, so every walk of the tree starts counting again.
void cursorsallocated(CbtTree* tree);

// ---- node operations (node.cc) ----
// Compares E with entry i of a node: by key, then by record pointer.
int compareentry(CbtCompare compare, const CbtEntry& e, const Node& node, int i);
bool equalkeys(CbtCompare compare, const uint8_t* k1, uint16_t l1, const uint8_t* k2, uint16_t l2);

struct SearchResult {
    int result;  // 0 present, -1 before entry `index`, 1 after every entry (or before a reserved one)
    int index;
};
SearchResult nodesearch(CbtCompare compare, const Node& node, const CbtEntry& e);

// Pins a node after checking its block number against the file and every field against the
// block; a node that fails is released again and reported as `kCbtErrCorrupt`. Free blocks
// fail too.
uint8_t* pinnode(CbtTree* tree, int32_t block, CbtLocation location);
// Pins any block 1..lastBlock without looking inside (free blocks, header fields only).
uint8_t* pinblock(CbtTree* tree, int32_t block, CbtLocation location);
// Puts a pinned node back: changed (written in time) or unchanged.
int putnode(CbtTree* tree, uint8_t* data, CbtLocation location);
int releasenode(CbtTree* tree, uint8_t* data, CbtLocation location);
// Puts a node back changed at the end of a routine and returns the routine's result; after a
// failure the node still goes back, and the first error is the one reported.
int finishnode(CbtTree* tree, uint8_t* data, int result, CbtLocation location);

enum class Link { Child0, Prev, Next, Count };
// Reads one header field of a block; returns 1 or -1.
int readlink(CbtTree* tree, int32_t block, Link field, int32_t* value);
int setlink(CbtTree* tree, int32_t block, Link field, int32_t value);

// Follows the tree down from `block` to a leaf: to the leaf where E belongs, or without an E
// to the leftmost leaf of the subtree.
int downtoleaf(CbtHandle* h, const CbtEntry* e, int32_t block, int32_t* leaf, CbtLocation location);

// A walk from the root to E's leaf: `atLeaf` runs there with the leaf's parent and child index
// (parent 0 at the root), and on the way back up every level whose level below reports
// `changed` is mended with `repair`. Returns the result of the top level.
struct Descent {
    int (*atLeaf)(CbtHandle* h, const CbtEntry& e, int32_t leaf, int32_t parent, int childIndex);
    bool (*changed)(int result);
    int (*repair)(CbtHandle* h, int32_t node, int childIndex, int32_t parent, int parentIndex);
    CbtLocation rootLocation;   // where a root marked free is reported
    CbtLocation belowLocation;  // where a damaged node below the root is reported
};
int descend(CbtHandle* h, const CbtEntry& e, const Descent& how);

// The longest key a tree takes: every node must hold at least one entry with its key.
inline int maxkeylength(const CbtTree* tree) {
    return (tree->blockSize < cbtpoolblocksize ? tree->blockSize : cbtpoolblocksize) - 28;
}

// The separator for a subtree: the first entry of its leftmost leaf, which is returned pinned
// (the entry's key lies in it) and must be released by the caller.
uint8_t* pinseparator(CbtHandle* h, int32_t subtree, int16_t duplicates, CbtEntry* sep,
                      CbtLocation location);
// Makes E's child the branch's new leftmost child; E becomes the separator of the child it
// displaces, to be stored at index 0. Returns that separator's leaf, pinned.
uint8_t* displaceleftmost(CbtHandle* h, Node node, CbtEntry* e, int* index, CbtLocation location);

// Insert at / remove at: the node is pinned by the caller and has room (checked with `fits`).
// Index -1 in a branch is child0. In a leaf, cursors follow their entries.
int insertat(CbtHandle* h, int32_t block, Node node, int index, CbtEntry e);
void removeat(CbtHandle* h, int32_t block, Node node, int index);
int usedbytes(const Node& node);
int spanbytes(const Node& node, int a, int b);
bool fits(CbtCompare compare, const Node& node, const CbtEntry& e, int index, int a, int b);

// Rewrites a node's entries and packed keys from runs of entries of other nodes (or of itself),
// keeping shared keys shared and sharing the seam between runs when the keys are equal.
struct EntryRun {
    Node from;
    int first;
    int count;
};
void packnode(CbtCompare compare, Node node, const EntryRun* runs, int nruns);

int allocateblock(CbtTree* tree, int32_t* block, uint8_t** data);
int freeblock(CbtTree* tree, int32_t block, Node node);
void initleaf(Node node, int32_t prev, int32_t next);
void initbranch(Node node, int32_t child0, int32_t prev, int32_t next);

// ---- insertion (insert.cc) ----
// Equal key immediately before or after the insertion point of E in key order, in this leaf or
// across the boundary into its neighbour leaf.
int equalkeybeside(CbtHandle* h, const Node& leaf, int index, const CbtEntry& e);
