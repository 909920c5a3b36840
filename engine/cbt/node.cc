// Node operations of tree files: pinning with checks, search inside a node, inserting and
// removing entries with their packed keys, measuring space, and the block chains.

#include <algorithm>
#include <cassert>
#include <vector>

#include "tree.h"

namespace {

// Folds any comparator result into -1, 0 or 1, so that nodesearch can test `r == 1` and `r == -1`
// exactly, whatever magnitude the user's compare function returns.
int sign(int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

// Block numbers run from 1 to lastBlock; 0 means "no block" in links and never passes.
bool inFile(const CbtTree* tree, int32_t block) { return block >= 1 && block <= tree->lastBlock; }

// Everything a node's operations read must lie inside its block: counts that fit, a packed key
// area from keyStart to the end of the block, and links that name blocks of the file.
bool soundnode(const CbtTree* tree, const Node& node) {
    // child0 is either kLeafMark or a block of the file. A freed block carries child0 0 (see
    // freeblock), which fails here, so pinnode refuses to hand out a freed block as a node.
    const int32_t c0 = node.child0();
    if (c0 != kLeafMark && !inFile(tree, c0)) return false;
    if (node.prev() != 0 && !inFile(tree, node.prev())) return false;
    if (node.next() != 0 && !inFile(tree, node.next())) return false;
    const int es = node.entrySize();
    const int count = node.count();
    // A branch may hold -1 entries: its child0 does not count as a child yet, as after initbranch.
    // The upper bound keeps the slot array inside the usable part of the block.
    if (count < (node.leaf() ? 0 : -1) || count > (node.blockSize - kNodeHeaderBytes) / es) {
        return false;
    }
    const int keyStart = node.keyStart();
    // Slots grow up from the header and keys grow down from the block's end, so the key area must
    // start at or after the last slot.
    if (keyStart < kNodeHeaderBytes + std::max(count, 0) * es || keyStart > node.blockSize) {
        return false;
    }
    // Walks the keys in slot order and requires each unshared key to start exactly where the
    // previous one ended. An entry sharing its predecessor's key adds no bytes. Ending exactly at
    // blockSize means there are no gaps and no stray bytes, which spanbytes and placeentry rely
    // on.
    int expected = keyStart;  // where the next unshared key must begin
    for (int i = 0; i < count; ++i) {
        if (!node.leaf() && !inFile(tree, node.child(i))) return false;
        if (i > 0 && node.sharesKey(i - 1, i)) continue;
        if (node.keyOffset(i) != expected) return false;
        expected += node.keyLength(i);
        if (expected > node.blockSize) return false;
    }
    return expected == node.blockSize;
}

// Maps a header field to the location reported on failure. Writing is only defined for Next and
// Prev, which setlink asserts.
CbtLocation linkLocation(Link field, bool writing) {
    if (writing) return field == Link::Next ? kCbtAtSetNext : kCbtAtSetPrev;
    switch (field) {
        case Link::Child0: return kCbtAtReadChild0;
        case Link::Next: return kCbtAtReadNext;
        case Link::Prev: return kCbtAtReadPrev;
        case Link::Count: return kCbtAtReadCount;
    }
    // Reached only for a value outside the enumeration.
    return kCbtAtReadChild0;
}

}  // namespace

// Orders by key, then by record pointer, so entries with one key stay distinct and sorted. For
// example, equal keys with E's pointer 5 against a stored 9 give -1; only an identical key and
// pointer give 0.
int compareentry(CbtCompare compare, const CbtEntry& e, const Node& node, int i) {
    const int c = sign(compare(e.key, e.keyLength, node.key(i), node.keyLength(i)));
    if (c != 0) return c;
    const int32_t rp = node.recordPointer(i);
    return e.recordPointer < rp ? -1 : (e.recordPointer > rp ? 1 : 0);
}

// Compares keys only; record pointers are ignored, unlike compareentry.
bool equalkeys(CbtCompare compare, const uint8_t* k1, uint16_t l1, const uint8_t* k2, uint16_t l2) {
    return compare(k1, l1, k2, l2) == 0;
}

// Returns {0, i} for an exact match at i. Otherwise it returns the insertion index and E's order
// against the entry there, or 1 when that index is count; an empty node gives {1, 0}. Example with
// [10,20,30]: E=25 ends with mid 2 and r -1, giving {-1,2}; E=35 ends with r 1, mid becomes 3 and
// the result is {1,3}.
SearchResult nodesearch(CbtCompare compare, const Node& node, const CbtEntry& e) {
    const int count = node.count();
    if (count < 1) return {1, 0};
    int lo = 0, hi = count - 1, mid = 0, r = 0;
    while (lo <= hi) {
        mid = (lo + hi) / 2;
        r = compareentry(compare, e, node, mid);
        if (r < 0) {
            hi = mid - 1;
        } else if (r == 0) {
            return {0, mid};
        } else {
            lo = mid + 1;
        }
    }
    // mid is the last probe; when E was greater than it, the insertion point is the slot after.
    if (r == 1) ++mid;
    // Re-compares against the final slot so that r describes E against the entry at the returned
    // index, not the last probe.
    if (mid < count) {
        r = compareentry(compare, e, node, mid);
        // In a leaf, a key that would go just before a reserved entry counts as beyond the
        // ordinary entries, so searches skip to the next leaf.
        if (node.leaf() && r == -1 && node.reserved(mid)) r = 1;
    }
    return {r, mid};
}

// The range check comes before the pool is asked, so a damaged link is reported as kCbtErrCorrupt
// rather than as a read of a wild block. A non-null result is pinned and must be released or put
// by the caller.
uint8_t* pinblock(CbtTree* tree, int32_t block, CbtLocation location) {
    if (!inFile(tree, block)) {
        cbtfail(kCbtErrCorrupt, location);
        return nullptr;
    }
    uint8_t* d = poolget(tree->file, block);
    if (d == nullptr) cbtfail(kCbtErrRead, location);
    return d;
}

// Besides soundnode, refuses a node that names itself as child0, prev or next, which would make
// chain walks and descents loop. A rejected buffer is released before the failure so the pin does
// not leak.
uint8_t* pinnode(CbtTree* tree, int32_t block, CbtLocation location) {
    uint8_t* d = pinblock(tree, block, location);
    if (d == nullptr) return nullptr;
    const Node node{d, tree->blockSize};
    const bool selfLink = node.child0() == block || node.prev() == block || node.next() == block;
    if (selfLink || !soundnode(tree, node)) {
        poolrelease(tree->file, d);
        cbtfail(kCbtErrCorrupt, location);
        return nullptr;
    }
    return d;
}

// Used for buffers that were changed; poolput failing becomes kCbtErrWrite.
int putnode(CbtTree* tree, uint8_t* data, CbtLocation location) {
    return poolput(tree->file, data, 0) == 1 ? 1 : cbtfail(kCbtErrWrite, location);
}

// Ends a pinned node according to the caller's result, so callers can `return finishnode(...)`. On
// -1 the buffer still goes back through poolput, but that outcome is ignored so the first error
// stays recorded; otherwise the put's failure turns the result into -1.
int finishnode(CbtTree* tree, uint8_t* data, int result, CbtLocation location) {
    if (result == -1) {
        poolput(tree->file, data, 0);
        return -1;
    }
    return putnode(tree, data, location) == 1 ? result : -1;
}

// Used for buffers that were only read; the counterpart of putnode.
int releasenode(CbtTree* tree, uint8_t* data, CbtLocation location) {
    return poolrelease(tree->file, data) == 1 ? 1 : cbtfail(kCbtErrRelease, location);
}

// Reads one header field through pinblock, without soundnode's checks, and reports failures under
// a field-specific location.
int readlink(CbtTree* tree, int32_t block, Link field, int32_t* value) {
    const CbtLocation location = linkLocation(field, false);
    uint8_t* d = pinblock(tree, block, location);
    if (d == nullptr) return -1;
    const Node node{d, tree->blockSize};
    switch (field) {
        case Link::Child0: *value = node.child0(); break;
        case Link::Prev: *value = node.prev(); break;
        case Link::Next: *value = node.next(); break;
        case Link::Count: *value = node.count(); break;
    }
    return releasenode(tree, d, location);
}

// Only the level chain links can be written; the block is pinned, changed and put.
int setlink(CbtTree* tree, int32_t block, Link field, int32_t value) {
    assert(field == Link::Next || field == Link::Prev);
    const CbtLocation location = linkLocation(field, true);
    uint8_t* d = pinblock(tree, block, location);
    if (d == nullptr) return -1;
    Node node{d, tree->blockSize};
    if (field == Link::Next) {
        node.setNext(value);
    } else {
        node.setPrev(value);
    }
    return putnode(tree, d, location);
}

namespace {
// Declared ahead because downtoleaf, which is not in this namespace, calls it.
int choosechild(CbtHandle* h, int32_t branch, const CbtEntry& e, int32_t* child, int* childIndex);
}  // namespace

// With no entry it follows child0 at every level and so reaches the subtree's leftmost leaf; with
// E it follows E's path. Errors from below are reported again under the caller's location, keeping
// their kind from cbterrno.
int downtoleaf(CbtHandle* h, const CbtEntry* e, int32_t block, int32_t* leaf,
               CbtLocation location) {
    CbtTree* tree = h->tree;
    // A path longer than the tree is high can only be a loop in a damaged file.
    for (int depth = 0; depth < tree->height; ++depth) {
        int32_t c0;
        if (readlink(tree, block, Link::Child0, &c0) != 1) {
            return cbtfail(CbtErrorKind(cbterrno), location);
        }
        if (c0 == kLeafMark) {
            *leaf = block;
            return 1;
        }
        // A child0 of 0 belongs to a freed block, so the path has led out of the tree.
        if (c0 == 0) return cbtfail(kCbtErrCorrupt, location);
        if (e == nullptr) {
            block = c0;
        } else {
            int index;
            if (choosechild(h, block, *e, &block, &index) != 1) {
                return cbtfail(CbtErrorKind(cbterrno), location);
            }
        }
    }
    return cbtfail(kCbtErrCorrupt, location);
}

namespace {

// The child of a branch for E, with its child index (-1 for child0).
int choosechild(CbtHandle* h, int32_t branch, const CbtEntry& e, int32_t* child, int* childIndex) {
    // With separators [20,40]: E=30 searches to {-1,1} and takes child index 0; E=10 gives {-1,0}
    // and index -1, which is child0; E equal to the 40 entry takes index 1. A branch with count 0
    // searches to {1,0} and so gets child0.
    CbtTree* tree = h->tree;
    uint8_t* d = pinnode(tree, branch, kCbtAtChooseChild);
    if (d == nullptr) return -1;
    const Node node{d, tree->blockSize};
    // A leaf or a childless branch cannot be descended; it is released before the corruption is
    // reported.
    if (node.leaf() || node.count() < 0) {
        releasenode(tree, d, kCbtAtChooseChild);
        return cbtfail(kCbtErrCorrupt, kCbtAtChooseChild);
    }
    const SearchResult s = nodesearch(h->compare, node, e);
    *childIndex = s.result == 0 ? s.index : s.index - 1;
    *child = node.childAt(*childIndex);
    return releasenode(tree, d, kCbtAtChooseChild);
}

// n is the branch being searched, p its parent and c n's child index in p. depth bounds the
// recursion by the tree's height, so a loop in a damaged file ends in an error.
int descendfrom(CbtHandle* h, const CbtEntry& e, const Descent& how, int32_t n, int32_t p, int c,
                int depth) {
    CbtTree* tree = h->tree;
    if (depth >= tree->height) return cbtfail(kCbtErrCorrupt, how.belowLocation);
    int32_t m;
    int j;
    if (choosechild(h, n, e, &m, &j) != 1) return -1;
    int32_t c0;
    if (readlink(tree, m, Link::Child0, &c0) != 1) return -1;
    int r;
    if (c0 == kLeafMark) {
        r = how.atLeaf(h, e, m, n, j);
    } else if (c0 == 0) {
        return cbtfail(kCbtErrCorrupt, how.belowLocation);
    } else {
        r = descendfrom(h, e, how, m, n, j, depth + 1);
    }
    // When the level below changed shape, n is repaired around child index j. The repair gets n's
    // own parent and index because it may itself shift or split n, and its result returns upward
    // so that the next level repairs in turn.
    return how.changed(r) ? how.repair(h, n, j, p, c) : r;
}

}  // namespace

// A root leaf is handled with parent 0. A change reported by the root's repair is returned to the
// caller, which decides how the tree grows.
int descend(CbtHandle* h, const CbtEntry& e, const Descent& how) {
    CbtTree* tree = h->tree;
    int32_t c0;
    if (readlink(tree, tree->root, Link::Child0, &c0) != 1) return -1;
    if (c0 == kLeafMark) return how.atLeaf(h, e, tree->root, 0, 0);
    if (c0 == 0) return cbtfail(kCbtErrCorrupt, how.rootLocation);
    return descendfrom(h, e, how, tree->root, 0, 0, 1);
}

// The separator of a subtree is the first entry of its leftmost leaf, with child set to the
// subtree. The leaf stays pinned and is returned; the caller releases it only after it has
// finished using sep.
uint8_t* pinseparator(CbtHandle* h, int32_t subtree, int16_t duplicates, CbtEntry* sep,
                      CbtLocation location) {
    CbtTree* tree = h->tree;
    int32_t leaf;
    if (downtoleaf(h, nullptr, subtree, &leaf, location) != 1) return nullptr;
    uint8_t* d = pinnode(tree, leaf, location);
    if (d == nullptr) return nullptr;
    const Node node{d, tree->blockSize};
    if (node.count() < 1) {  // only an empty tree has an empty leaf
        releasenode(tree, d, location);
        cbtfail(kCbtErrCorrupt, location);
        return nullptr;
    }
    *sep = node.entry(0, duplicates);
    sep->child = subtree;
    return d;
}

namespace {

// Puts E into slot i of a node that has room for it, sharing an equal neighbour's key.
void placeentry(CbtCompare compare, Node node, int i, const CbtEntry& e) {
    const int es = node.entrySize();
    const int n = node.count();
    assert(n >= 0 && i >= 0 && i <= n);
    // E's key must not lie inside this block, since the memmove of the key area below could
    // overwrite it before the memcpy.
    assert(e.keyLength == 0 || e.key + e.keyLength <= node.data ||
           e.key >= node.data + node.blockSize);
    // A neighbour with an equal key lends its offset to E, so no key bytes are added; the record
    // pointers may still differ.
    int shared = -1;
    if (i < n && equalkeys(compare, e.key, e.keyLength, node.key(i), node.keyLength(i))) {
        shared = i;
    } else if (i > 0 && equalkeys(compare, e.key, e.keyLength, node.key(i - 1), node.keyLength(i - 1))) {
        shared = i - 1;
    }
    uint16_t offset;
    if (shared >= 0) {
        offset = node.keyOffset(shared);
    } else {
        // The new key goes just before the key of the entry now at slot i (or at the block's end)
        // so offsets stay in slot order. Example: keyStart 500, slot 0 key at 500 length 4, slot 1
        // at 504; inserting 3 bytes at i=1 moves 500..503 to 497, writes the key at 501 and sets
        // slot 0 to 497.
        const int end = i == n ? node.blockSize : node.keyOffset(i);
        const int keyStart = node.keyStart();
        const int length = e.keyLength;
        offset = uint16_t(end - length);
        std::memmove(node.data + keyStart - length, node.data + keyStart, size_t(end - keyStart));
        std::memcpy(node.data + offset, e.key, length);
        node.setKeyStart(uint16_t(keyStart - length));
        // Only keys of slots before i lay below end and moved down.
        for (int j = 0; j < i; ++j) PutU16(node.slot(j), uint16_t(node.keyOffset(j) - length));
    }
    // The caller must have checked room (fits or fitsforinsertion); the new slot must not reach
    // the key area.
    assert(kNodeHeaderBytes + (n + 1) * es <= node.keyStart());
    std::memmove(node.slot(i + 1), node.slot(i), size_t((n - i) * es));
    uint8_t* s = node.slot(i);
    PutU16(s, offset);
    PutU16(s + 2, e.keyLength);
    PutU32(s + 4, uint32_t(e.recordPointer));
    // The child field exists only in branch slots.
    if (!node.leaf()) PutU32(s + 8, uint32_t(e.child));
    node.setCount(int16_t(n + 1));
}

}  // namespace

// E becomes the branch's child0, and the former child0 comes back as an entry keyed by its
// subtree's separator, to be placed at index 0. The returned pinned leaf holds that separator and
// must stay pinned until the entry has been placed.
uint8_t* displaceleftmost(CbtHandle* h, Node node, CbtEntry* e, int* index, CbtLocation location) {
    CbtEntry sep;
    uint8_t* sepLeaf = pinseparator(h, node.child0(), e->duplicates, &sep, location);
    if (sepLeaf == nullptr) return nullptr;
    sep.child = node.child0();
    node.setChild0(e->child);
    *e = sep;
    *index = 0;
    return sepLeaf;
}

// Places E without checking room; callers test fits first. Index -1 in a branch makes E the
// leftmost child: a childless branch just takes it as child0, with no key stored.
int insertat(CbtHandle* h, int32_t block, Node node, int index, CbtEntry e) {
    CbtTree* tree = h->tree;
    uint8_t* sepLeaf = nullptr;
    if (!node.leaf() && index == -1) {
        if (node.count() == -1) {
            node.setChild0(e.child);
            node.setCount(0);
            return 1;
        }
        sepLeaf = displaceleftmost(h, node, &e, &index, kCbtAtMovedSeparator);
        if (sepLeaf == nullptr) return -1;
    }
    placeentry(h->compare, node, index, e);
    if (node.leaf()) cursorsinserted(tree, block, index);
    // The separator leaf pinned by displaceleftmost is released only after placeentry has copied
    // its key.
    return sepLeaf == nullptr ? 1 : releasenode(tree, sepLeaf, kCbtAtMovedSeparator);
}

// Index -1 in a branch removes child0. With count 0 the branch becomes childless (-1); otherwise
// child 0 moves up to child0 and entry 0 is removed, dropping the key it no longer needs.
void removeat(CbtHandle* h, int32_t block, Node node, int index) {
    if (!node.leaf() && index == -1) {
        if (node.count() == 0) {
            node.setCount(-1);
            return;
        }
        node.setChild0(node.child(0));
        index = 0;
    }
    const int es = node.entrySize();
    const int n = node.count();
    assert(index >= 0 && index < n);
    const int offset = node.keyOffset(index);
    const int length = node.keyLength(index);
    // Key bytes are freed only when neither neighbour shares them.
    const bool shared = (index > 0 && node.sharesKey(index - 1, index)) ||
                        (index < n - 1 && node.sharesKey(index + 1, index));
    std::memmove(node.slot(index), node.slot(index + 1), size_t((n - 1 - index) * es));
    // The vacated last slot is zeroed so the slot area holds no stale entry.
    std::memset(node.slot(n - 1), 0, size_t(es));
    node.setCount(int16_t(n - 1));
    if (!shared) {
        const int keyStart = node.keyStart();
        // Keys between keyStart and the removed key move up by its length, so the offsets of slots
        // before index grow by the same amount; later slots keep theirs.
        std::memmove(node.data + keyStart + length, node.data + keyStart,
                     size_t(offset - keyStart));
        std::memset(node.data + keyStart, 0, size_t(length));
        node.setKeyStart(uint16_t(keyStart + length));
        for (int j = 0; j < index; ++j) PutU16(node.slot(j), uint16_t(node.keyOffset(j) + length));
    }
    if (node.leaf()) cursorsremoved(h->tree, block, index, n - 1, node.next());
}

// Counts the header, the slots and the key area; a childless branch counts as zero slots.
int usedbytes(const Node& node) {
    return kNodeHeaderBytes + std::max<int>(node.count(), 0) * node.entrySize() +
           (node.blockSize - node.keyStart());
}

// Because keys lie in slot order with shared keys stored once, the key bytes of entries a..b run
// from a's offset to the end of b's key. Example: two 8-byte slots with keys at 500 (length 4) and
// 504 (length 8) give 16 + 12 = 28. A negative a counts from entry 0.
int spanbytes(const Node& node, int a, int b) {
    a = std::max(a, 0);
    if (b < a) return 0;
    return (b - a + 1) * node.entrySize() + node.keyOffset(b) + node.keyLength(b) -
           node.keyOffset(a);
}

// Asks whether E would fit into a node holding only entries a..b. When index lies in or just after
// that range and E's key equals the key before or at index, only a slot is needed.
bool fits(CbtCompare compare, const Node& node, const CbtEntry& e, int index, int a, int b) {
    const int free = node.blockSize - kNodeHeaderBytes - spanbytes(node, a, b);
    int need = node.entrySize() + e.keyLength;
    if (a <= b && a <= index && index <= b + 1) {
        const bool equalBefore =
            a < index &&
            equalkeys(compare, e.key, e.keyLength, node.key(index - 1), node.keyLength(index - 1));
        const bool equalAt =
            index <= b && equalkeys(compare, e.key, e.keyLength, node.key(index), node.keyLength(index));
        if (equalBefore || equalAt) need = node.entrySize();
    }
    return need <= free;
}

// Rebuilds the node from the runs in order, with keys packed from keyStart to the end. Sharing
// follows the source within a run; across run boundaries it is re-tested against the last placed
// key. Header fields such as child0, prev and next are kept.
void packnode(CbtCompare compare, Node node, const EntryRun* runs, int nruns) {
    // Runs may come from this very node: read them from a copy.
    std::vector<uint8_t> copy(node.data, node.data + node.blockSize);
    const int es = node.entrySize();
    struct Placed {
        const uint8_t* key;
        uint16_t length;
        int32_t recordPointer;
        int32_t child;
        bool sharesPrevious;
    };
    std::vector<Placed> placed;
    int keyBytes = 0;
    for (int r = 0; r < nruns; ++r) {
        const Node from{runs[r].from.data == node.data ? copy.data() : runs[r].from.data,
                        node.blockSize};
        for (int k = 0; k < runs[r].count; ++k) {
            const int i = runs[r].first + k;
            bool shares;
            if (k > 0) {
                shares = from.sharesKey(i - 1, i);
            } else {
                shares = !placed.empty() && equalkeys(compare, placed.back().key, placed.back().length,
                                                      from.key(i), from.keyLength(i));
            }
            placed.push_back({from.key(i), from.keyLength(i), from.recordPointer(i),
                              from.leaf() ? 0 : from.child(i), shares});
            if (!shares) keyBytes += from.keyLength(i);
        }
    }
    const int count = int(placed.size());
    const int keyStart = node.blockSize - keyBytes;
    assert(kNodeHeaderBytes + count * es <= keyStart);
    // Clears the old slots and keys before writing; the copy still holds them for runs read from
    // this node.
    std::memset(node.data + kNodeHeaderBytes, 0, size_t(node.blockSize - kNodeHeaderBytes));
    int position = keyStart;
    int offset = keyStart;
    for (int i = 0; i < count; ++i) {
        const Placed& p = placed[size_t(i)];
        if (!p.sharesPrevious) {
            offset = position;
            std::memcpy(node.data + offset, p.key, p.length);
            position += p.length;
        }
        uint8_t* s = node.data + kNodeHeaderBytes + i * es;
        PutU16(s, uint16_t(offset));
        PutU16(s + 2, p.length);
        PutU32(s + 4, uint32_t(p.recordPointer));
        if (!node.leaf()) PutU32(s + 8, uint32_t(p.child));
    }
    node.setCount(int16_t(count));
    node.setKeyStart(uint16_t(keyStart));
}

// Freed blocks form a chain through prev, headed by freeList, each with child0 0. The head is
// reused and zeroed; otherwise the file grows by one block, and the INT32_MAX check keeps
// lastBlock + 1 from overflowing.
int allocateblock(CbtTree* tree, int32_t* block, uint8_t** data) {
    if (tree->freeList != 0) {
        uint8_t* d = pinblock(tree, tree->freeList, kCbtAtAllocate);
        if (d == nullptr) return -1;
        const Node node{d, tree->blockSize};
        if (node.child0() != 0) {  // a live node on the free chain: the file is damaged
            releasenode(tree, d, kCbtAtAllocate);
            return cbtfail(kCbtErrCorrupt, kCbtAtAllocate);
        }
        *block = tree->freeList;
        tree->freeList = node.prev();
        std::memset(d, 0, tree->blockSize);  // nothing of a deleted node lingers in a new one
        cursorsallocated(tree);
        *data = d;
        return 1;
    }
    if (tree->lastBlock == INT32_MAX) return cbtfail(kCbtErrNoBuffer, kCbtAtAllocate);
    const int32_t n = tree->lastBlock + 1;
    uint8_t* d = poolnew(tree->file, n);
    if (d == nullptr) return cbtfail(kCbtErrNoBuffer, kCbtAtAllocate);
    // The new block reaches the file when it is flushed (or pushed out of the pool) with the
    // rest; the header, which names it through lastBlock, is written only after it.
    tree->lastBlock = n;
    *block = n;
    *data = d;
    return 1;
}

// Unlinks the node from its level chain, moves the tree's first and last leaf when it was at an
// end, and pushes it onto the free chain. The node's own buffer is changed but not put here.
int freeblock(CbtTree* tree, int32_t block, Node node) {
    const int32_t prev = node.prev();
    const int32_t next = node.next();
    if (node.leaf()) {
        if (prev == 0) tree->firstLeaf = next;
        if (next == 0) tree->lastLeaf = prev;
    }
    if (prev != 0 && setlink(tree, prev, Link::Next, next) != 1) return -1;
    if (next != 0 && setlink(tree, next, Link::Prev, prev) != 1) return -1;
    node.setPrev(tree->freeList);
    node.setChild0(0);
    tree->freeList = block;
    return 1;
}

// An empty leaf: no slots, and the key area starts at the block's end.
void initleaf(Node node, int32_t prev, int32_t next) {
    node.setChild0(kLeafMark);
    node.setPrev(prev);
    node.setNext(next);
    node.setCount(0);
    node.setKeyStart(node.blockSize);
}

// Count -1 means child0 does not count as a child yet; it still gets a block number because
// soundnode requires one in the file. The first insertat at index -1 sets it and makes the count
// 0.
void initbranch(Node node, int32_t child0, int32_t prev, int32_t next) {
    node.setChild0(child0);
    node.setPrev(prev);
    node.setNext(next);
    node.setCount(-1);
    node.setKeyStart(node.blockSize);
}
