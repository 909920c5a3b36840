// Adding many entries at once: the tree is laid out again bottom-up.
//
// The tree's own entries and the new ones are merged in entry order and written as leaves packed
// as full as their keys allow (equal adjacent keys sharing one copy), then each level of branches
// over the level below, until one node is left: the root. Every separator is the first entry of
// its subtree's leftmost leaf, as the format asks. The blocks of the old nodes are taken again
// first, in ascending order, then the file grows; old blocks left over go on the free chain. The
// old entries are copied out before anything is written, so no block is overwritten while it is
// still to be read. Cursors and marks of every handle follow their entries.

#include <algorithm>
#include <new>
#include <vector>

#include "tree.h"

namespace {

constexpr CbtLocation kLocation = kCbtAtInsertSorted;

struct Item {
    const uint8_t* key;
    uint16_t length;
    int32_t recordPointer;
};

int compareitems(CbtCompare compare, const Item& a, const Item& b) {
    const int c = compare(a.key, a.length, b.key, b.length);
    if (c != 0) return c < 0 ? -1 : 1;
    return a.recordPointer < b.recordPointer ? -1 : (a.recordPointer > b.recordPointer ? 1 : 0);
}

// The tree as it stands: every entry in order, its keys copied into `arena` (offsets in `key`
// until the arena is complete), and the block of every node.
struct OldTree {
    std::vector<uint8_t> arena;
    std::vector<Item> entries;
    std::vector<int32_t> blocks;
};

// Reads one level from its leftmost node along the `next` links; for the leaf level the entries
// too. The leftmost child of the level's first node is returned in `below` (0 at the leaves).
int readlevel(CbtTree* tree, int32_t first, OldTree* old, int32_t* below) {
    *below = 0;
    int32_t block = first;
    int32_t visited = 0;
    while (block != 0) {
        if (++visited > tree->lastBlock) return cbtfail(kCbtErrCorrupt, kLocation);  // a loop
        uint8_t* d = pinnode(tree, block, kLocation);
        if (d == nullptr) return -1;
        const Node node{d, tree->blockSize};
        old->blocks.push_back(block);
        if (node.leaf()) {
            for (int i = 0; i < node.count(); ++i) {
                const size_t at = old->arena.size();
                old->arena.insert(old->arena.end(), node.key(i), node.key(i) + node.keyLength(i));
                old->entries.push_back(
                    Item{reinterpret_cast<const uint8_t*>(at), node.keyLength(i),
                         node.recordPointer(i)});
            }
        } else if (block == first) {
            *below = node.child0();
        }
        block = node.next();
        if (releasenode(tree, d, kLocation) != 1) return -1;
    }
    return 1;
}

int readtree(CbtTree* tree, OldTree* old) {
    int32_t level = tree->root;
    for (int depth = 0; level != 0; ++depth) {
        if (depth > kMaxHeight) return cbtfail(kCbtErrCorrupt, kLocation);
        int32_t below;
        if (readlevel(tree, level, old, &below) != 1) return -1;
        level = below;
    }
    for (Item& e : old->entries) {
        e.key = old->arena.data() + reinterpret_cast<size_t>(e.key);
    }
    return 1;
}

// The node blocks of the new tree, handed out in ascending order: the old ones, then new blocks
// at the end of the file.
class Blocks {
public:
    Blocks(CbtTree* tree, std::vector<int32_t> old)
        : tree_(tree), old_(std::move(old)), oldLast_(tree->lastBlock) {
        std::sort(old_.begin(), old_.end());
    }
    // The next block; a new one is counted in lastBlock at once.
    int32_t take() { return next_ < old_.size() ? old_[next_++] : ++tree_->lastBlock; }
    bool reused(int32_t block) const { return block <= oldLast_; }
    // Puts the old blocks left over on the free chain.
    int finish() {
        for (size_t i = next_; i < old_.size(); ++i) {
            uint8_t* d = pinblock(tree_, old_[i], kLocation);
            if (d == nullptr) return -1;
            Node node{d, tree_->blockSize};
            node.setChild0(0);
            node.setPrev(tree_->freeList);
            tree_->freeList = old_[i];
            if (putnode(tree_, d, kLocation) != 1) return -1;
        }
        return 1;
    }

private:
    CbtTree* tree_;
    std::vector<int32_t> old_;
    int32_t oldLast_;
    size_t next_ = 0;
};

// How many of `items` from `first` on fit one node with entries of `entrySize` bytes (at least
// one), keys equal to their neighbour's stored once. `skipFirstKey` leaves the first item out:
// in a branch it is the leftmost child, which has no entry.
size_t fitting(CbtCompare compare, const std::vector<Item>& items, size_t first, int entrySize,
               uint16_t B, bool skipFirstKey) {
    int used = kNodeHeaderBytes;
    size_t i = first + (skipFirstKey ? 1 : 0);
    for (; i < items.size(); ++i) {
        const bool shared = i > first + (skipFirstKey ? 1 : 0) &&
                            compare(items[i - 1].key, items[i - 1].length, items[i].key,
                                    items[i].length) == 0;
        const int need = entrySize + (shared ? 0 : items[i].length);
        if (used + need > B) break;
        used += need;
    }
    return std::max(i - first, size_t(skipFirstKey ? 2 : 1));
}

// Writes one node: a leaf of `items`, or a branch whose leftmost child is `children[0]` and whose
// entries are the other items with their children.
int writenode(CbtTree* tree, CbtCompare compare, Blocks* blocks, int32_t block, int32_t prev,
              int32_t next, const Item* items, const int32_t* children, size_t n) {
    uint8_t* d = blocks->reused(block) ? pinblock(tree, block, kLocation)
                                       : poolnew(tree->file, block);
    if (d == nullptr) {
        return cbtfail(blocks->reused(block) ? kCbtErrRead : kCbtErrNoBuffer, kLocation);
    }
    std::memset(d, 0, tree->blockSize);
    Node node{d, tree->blockSize};
    const bool leaf = children == nullptr;
    size_t first = 0;
    if (leaf) {
        initleaf(node, prev, next);
    } else {
        initbranch(node, children[0], prev, next);
        node.setCount(0);
        first = 1;
    }
    // Keys are packed from the end of the block in entry order: the last entry's key ends at B.
    int keyStart = tree->blockSize;
    for (size_t i = n; i-- > first;) {
        const bool shared = i > first && compare(items[i - 1].key, items[i - 1].length,
                                                 items[i].key, items[i].length) == 0;
        if (!shared) keyStart -= items[i].length;
    }
    node.setCount(int16_t(n - first));
    node.setKeyStart(uint16_t(keyStart));
    int at = keyStart;
    for (size_t i = first; i < n; ++i) {
        const bool shared = i > first && compare(items[i - 1].key, items[i - 1].length,
                                                 items[i].key, items[i].length) == 0;
        uint8_t* slot = node.slot(int(i - first));
        if (shared) {
            std::memcpy(slot, node.slot(int(i - first) - 1), 4);  // the neighbour's key
        } else {
            std::memcpy(d + at, items[i].key, items[i].length);
            PutU16(slot, uint16_t(at));
            PutU16(slot + 2, items[i].length);
            at += items[i].length;
        }
        PutU32(slot + 4, uint32_t(items[i].recordPointer));
        if (!leaf) PutU32(slot + 8, uint32_t(children[i]));
    }
    return putnode(tree, d, kLocation);
}

// One level of nodes over `items` (with `children` for a branch level): writes them and gives
// back each node's block and first entry, the items of the level above.
int writelevel(CbtTree* tree, CbtCompare compare, Blocks* blocks, const std::vector<Item>& items,
               const std::vector<int32_t>* children, std::vector<Item>* firsts,
               std::vector<int32_t>* nodes) {
    const bool leaf = children == nullptr;
    std::vector<size_t> starts;
    for (size_t i = 0; i < items.size();) {
        starts.push_back(i);
        i += fitting(compare, items, i, leaf ? kLeafEntryBytes : kBranchEntryBytes,
                     tree->blockSize, !leaf);
    }
    starts.push_back(items.size());
    const size_t count = starts.size() - 1;
    nodes->clear();
    for (size_t k = 0; k < count; ++k) nodes->push_back(blocks->take());
    firsts->clear();
    for (size_t k = 0; k < count; ++k) {
        const size_t a = starts[k], b = std::min(starts[k + 1], items.size());
        const int32_t prev = k == 0 ? 0 : (*nodes)[k - 1];
        const int32_t next = k + 1 == count ? 0 : (*nodes)[k + 1];
        if (writenode(tree, compare, blocks, (*nodes)[k], prev, next, items.data() + a,
                      leaf ? nullptr : children->data() + a, b - a) != 1) {
            return -1;
        }
        firsts->push_back(items[a]);
    }
    return 1;
}

// A saved cursor or mark: the entry it stands on.
struct Saved {
    CbtHandle* handle;
    CbtPosition* position;
    std::vector<uint8_t> key;
    int32_t recordPointer;
};

int savepositions(CbtTree* tree, std::vector<Saved>* saved) {
    for (CbtHandle* h = firsthandle(); h != nullptr; h = h->next) {
        if (h->tree != tree) continue;
        for (CbtPosition* p : {&h->cursor, &h->mark}) {
            if (p->state != kOnEntry) continue;
            uint8_t* d = pinnode(tree, p->block, kLocation);
            if (d == nullptr) return -1;
            const Node node{d, tree->blockSize};
            if (node.leaf() && p->index >= 0 && p->index < node.count()) {
                saved->push_back(Saved{h, p, std::vector<uint8_t>(node.key(p->index),
                                                               node.key(p->index) +
                                                                   node.keyLength(p->index)),
                                       node.recordPointer(p->index)});
            }
            if (releasenode(tree, d, kLocation) != 1) return -1;
        }
    }
    return 1;
}

int restorepositions(std::vector<Saved>& saved) {
    for (Saved& s : saved) {
        const CbtEntry e{s.key.data(), uint16_t(s.key.size()), s.recordPointer, 1, 0};
        int32_t leaf;
        int index;
        bool present;
        if (locateentry(s.handle, e, &leaf, &index, &present) != 1) return -1;
        if (!present) return cbtfail(kCbtErrCorrupt, kLocation);
        s.position->block = leaf;
        s.position->index = int16_t(index);
    }
    return 1;
}

int build(CbtHandle* h, const CbtBulkEntry* added, int32_t count) {
    CbtTree* tree = h->tree;
    for (int32_t i = 0; i < count; ++i) {
        if (int(added[i].length) > maxkeylength(tree)) return -1;
        if (i > 0 && compareitems(h->compare, Item{added[i - 1].key, added[i - 1].length,
                                                   added[i - 1].recordPointer},
                                  Item{added[i].key, added[i].length, added[i].recordPointer}) >=
                         0) {
            return cbtfail(kCbtErrEntryExists, kLocation);  // out of order, or the same entry twice
        }
    }
    if (count == 0) return 1;
    OldTree old;
    std::vector<Saved> saved;
    if (readtree(tree, &old) != 1 || savepositions(tree, &saved) != 1) return -1;

    std::vector<Item> items;
    items.reserve(old.entries.size() + size_t(count));
    size_t o = 0;
    for (int32_t i = 0; i < count; ++i) {
        const Item e{added[i].key, added[i].length, added[i].recordPointer};
        for (; o < old.entries.size(); ++o) {
            const int c = compareitems(h->compare, old.entries[o], e);
            if (c == 0) return cbtfail(kCbtErrEntryExists, kLocation);
            if (c > 0) break;
            items.push_back(old.entries[o]);
        }
        items.push_back(e);
    }
    items.insert(items.end(), old.entries.begin() + long(o), old.entries.end());
    std::vector<Item>().swap(old.entries);  // the merged list has them; their keys stay

    Blocks blocks(tree, std::move(old.blocks));
    std::vector<Item> firsts;
    std::vector<int32_t> nodes;
    if (writelevel(tree, h->compare, &blocks, items, nullptr, &firsts, &nodes) != 1) return -1;
    tree->firstLeaf = nodes.front();
    tree->lastLeaf = nodes.back();
    uint16_t height = 1;
    while (nodes.size() > 1) {
        std::vector<Item> level = std::move(firsts);
        std::vector<int32_t> children = std::move(nodes);
        if (writelevel(tree, h->compare, &blocks, level, &children, &firsts, &nodes) != 1) {
            return -1;
        }
        ++height;
    }
    tree->root = nodes.front();
    tree->height = height;
    if (blocks.finish() != 1) return -1;
    return restorepositions(saved);
}

}  // namespace

int cbtinsertsorted(CbtHandle* handle, const CbtBulkEntry* entries, int32_t count) {
    cbtop = kCbtOpInsertSorted;
    cbterrno = cbterrloc = 0;
    CbtTree* tree = validhandle(handle);
    if (tree == nullptr) return -1;
    try {
        return build(handle, entries, count);
    } catch (const std::bad_alloc&) {
        return cbtfail(kCbtErrMemory, kLocation);
    }
}
