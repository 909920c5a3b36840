// Insertion into a tree: place the entry in its leaf; when the leaf is full, shift entries into
// the right and then the left neighbour under the same parent, and split only when that is not
// enough, at the point that balances the byte load of the two halves. A level that changed
// shape is repaired one level up by inserting separators for every child that lost or gained
// its pointer; a split of the root grows the tree by one level.
//
// The internal routines return a `LevelResult` for the caller one level up, or -1 on failure.

#include <cassert>
#include <cstdlib>

#include "tree.h"

namespace {

enum LevelResult : int {
    kPlaced = 1,            // E is in place; nothing changed above
    kSplit = 2,             // this node was split: its new right neighbour has no pointer yet
    kShifted = 4,           // entries went into a neighbour, whose pointer the parent lost
    kShiftedAndPlaced = 5,  // as kShifted, and E itself was placed during the shifting
};

bool levelchanged(int result) {
    return result == kSplit || result == kShifted || result == kShiftedAndPlaced;
}

bool equalkey(CbtHandle* h, const CbtEntry& e, const Node& node, int i) {
    return equalkeys(h->compare, e.key, e.keyLength, node.key(i), node.keyLength(i));
}

// 1 when E can be added to the node at the index, 0 when not, -1 on failure. At index -1 of a
// branch the entry actually stored is the separator of the current leftmost child.
int fitsforinsertion(CbtHandle* h, const Node& node, const CbtEntry& e, int index) {
    if (node.count() == 0 && node.leaf()) return 1;
    if (node.count() == -1) return 1;
    if (node.leaf() || index >= 0) return fits(h->compare, node, e, index, 0, node.count() - 1) ? 1 : 0;
    CbtEntry sep;
    uint8_t* leaf = pinseparator(h, node.child0(), 1, &sep, kCbtAtNodeInsert);
    if (leaf == nullptr) return -1;
    const bool ok = fits(h->compare, node, sep, 0, 0, node.count() - 1);
    if (releasenode(h->tree, leaf, kCbtAtNodeInsert) != 1) return -1;
    return ok ? 1 : 0;
}

// Where E goes in a node: the search index, or -1 in a branch when E is to become the new
// leftmost child. An entry with the same key and record pointer is refused (`kCbtErrEntryExists`).
int insertionpoint(CbtHandle* h, const Node& node, const CbtEntry& e, int* index) {
    const SearchResult where = nodesearch(h->compare, node, e);
    if (where.result == 0) return cbtfail(kCbtErrEntryExists, kCbtAtNodeInsert);
    *index = where.index;
    if (node.leaf() || *index != 0) return 1;
    if (node.count() == -1) {
        *index = -1;
        return 1;
    }
    CbtEntry sep;
    uint8_t* leaf = pinseparator(h, node.child0(), 1, &sep, kCbtAtLeftmostLeaf);
    if (leaf == nullptr) return -1;
    const Node sepNode{leaf, h->tree->blockSize};
    const int order = compareentry(h->compare, e, sepNode, 0);
    if (releasenode(h->tree, leaf, kCbtAtLeftmostLeaf) != 1) return -1;
    if (order == 0) return cbtfail(kCbtErrEntryExists, kCbtAtNodeInsert);
    if (order < 0) *index = -1;
    return 1;
}

int nodeinsert(CbtHandle* h, const CbtEntry& e, int32_t nodeBlock, int32_t parent, int parentIndex);

// Whether entry `index` of the parent points at `block`: 1 yes, 0 no, -1 failure. A shift
// removes that entry from the parent; once a shift earlier in the same repair has taken the
// parent's entries away, it no longer points where the shift expects, and the node splits
// instead of removing another node's pointer.
int sameparent(CbtTree* tree, int32_t parent, int index, int32_t block, CbtLocation location) {
    uint8_t* data = pinnode(tree, parent, location);
    if (data == nullptr) return -1;
    const Node parentNode{data, tree->blockSize};
    const bool points = !parentNode.leaf() && index >= 0 && index < parentNode.count() &&
                        parentNode.child(index) == block;
    return releasenode(tree, data, location) == 1 ? (points ? 1 : 0) : -1;
}

// Moves entries from E's insertion point on into the right neighbour under the same parent.
int shiftright(CbtHandle* h, int32_t nodeBlock, Node node, const CbtEntry& e, int index,
               int32_t parent, int parentIndex) {
    CbtTree* tree = h->tree;
    const int32_t rightBlock = node.next();
    if (parent == 0) return 1;
    const int under = sameparent(tree, parent, parentIndex + 1, rightBlock, kCbtAtShiftRight);
    if (under != 1) return under;
    if (rightBlock == nodeBlock) return cbtfail(kCbtErrCorrupt, kCbtAtShiftRight);
    uint8_t* rightData = pinnode(tree, rightBlock, kCbtAtShiftRight);
    if (rightData == nullptr) return -1;
    Node right{rightData, tree->blockSize};
    if (right.leaf() != node.leaf()) {
        return finishnode(tree, rightData, cbtfail(kCbtErrCorrupt, kCbtAtShiftRight),
                          kCbtAtShiftRight);
    }
    // A moved branch entry goes in as the right neighbour's new leftmost child; its key is not
    // stored.
    const int target = node.leaf() ? 0 : -1;
    int result = kPlaced;
    while (index <= node.count() - 1 && node.count() > 0) {
        const CbtEntry moved = node.entry(node.count() - 1, e.duplicates);
        const int room = fitsforinsertion(h, right, moved, target);
        if (room == -1) return finishnode(tree, rightData, -1, kCbtAtShiftRight);
        if (room == 0) break;
        if (insertat(h, rightBlock, right, target, moved) != 1) {
            return finishnode(tree, rightData, -1, kCbtAtShiftRight);
        }
        removeat(h, nodeBlock, node, node.count() - 1);
        result = kShifted;
        const int roomForE = fitsforinsertion(h, node, e, index);
        if (roomForE == -1) return finishnode(tree, rightData, -1, kCbtAtShiftRight);
        if (roomForE == 1) {
            if (insertat(h, nodeBlock, node, index, e) != 1) {
                return finishnode(tree, rightData, -1, kCbtAtShiftRight);
            }
            result = kShiftedAndPlaced;
            break;
        }
    }
    if (result != kShiftedAndPlaced && index == node.count()) {
        const int room = fitsforinsertion(h, right, e, target);
        if (room == -1) return finishnode(tree, rightData, -1, kCbtAtShiftRight);
        if (room == 1) {
            if (insertat(h, rightBlock, right, target, e) != 1) {
                return finishnode(tree, rightData, -1, kCbtAtShiftRight);
            }
            result = kShiftedAndPlaced;
        }
    }
    if (result == kPlaced) return releasenode(tree, rightData, kCbtAtShiftRight) == 1 ? 1 : -1;
    // The parent forgets the right neighbour; the repair one level up puts it back under its new
    // first key.
    uint8_t* parentData = pinnode(tree, parent, kCbtAtShiftRight);
    if (parentData == nullptr) return finishnode(tree, rightData, -1, kCbtAtShiftRight);
    removeat(h, parent, Node{parentData, tree->blockSize}, parentIndex + 1);
    if (putnode(tree, parentData, kCbtAtShiftRight) != 1) {
        return finishnode(tree, rightData, -1, kCbtAtShiftRight);
    }
    return finishnode(tree, rightData, result, kCbtAtShiftRight);
}

// Moves entries before E's insertion point into the left neighbour under the same parent.
int shiftleft(CbtHandle* h, int32_t nodeBlock, Node node, const CbtEntry& e, int index,
              int32_t parent, int parentIndex) {
    CbtTree* tree = h->tree;
    const int32_t leftBlock = node.prev();
    if (parent == 0 || parentIndex <= -1) return 1;
    // Entry parentIndex is the node's pointer, or, for a node that has none yet (split off, or the
    // neighbour that took the shifted entries), its left neighbour's.
    int under = sameparent(tree, parent, parentIndex, nodeBlock, kCbtAtShiftLeft);
    if (under == 0) under = sameparent(tree, parent, parentIndex, leftBlock, kCbtAtShiftLeft);
    if (under != 1) return under;
    if (leftBlock == nodeBlock) return cbtfail(kCbtErrCorrupt, kCbtAtShiftLeft);
    uint8_t* leftData = pinnode(tree, leftBlock, kCbtAtShiftLeft);
    if (leftData == nullptr) return -1;
    Node left{leftData, tree->blockSize};
    if (left.leaf() != node.leaf()) {
        return finishnode(tree, leftData, cbtfail(kCbtErrCorrupt, kCbtAtShiftLeft),
                          kCbtAtShiftLeft);
    }
    const int first =
        node.leaf() ? 0 : -1;  // the index of the node's first item: entry 0, or child0
    int result = kPlaced;
    while (index > first) {
        CbtEntry moved;
        uint8_t* sepLeaf = nullptr;
        if (node.leaf()) {
            moved = node.entry(0, 1);
        } else {
            sepLeaf = pinseparator(h, node.child0(), e.duplicates, &moved, kCbtAtShiftLeft);
            if (sepLeaf == nullptr) return finishnode(tree, leftData, -1, kCbtAtShiftLeft);
        }
        const int leftCount = left.count();
        int room = fitsforinsertion(h, left, moved, leftCount);
        if (room == 1) {
            room = insertat(h, leftBlock, left, leftCount, moved);
            if (room == 1 && node.leaf()) cursorsmoved(tree, nodeBlock, 0, leftBlock, leftCount);
            if (room == 1) removeat(h, nodeBlock, node, first);
        }
        if (sepLeaf != nullptr && releasenode(tree, sepLeaf, kCbtAtShiftLeft) != 1) room = -1;
        if (room == -1) return finishnode(tree, leftData, -1, kCbtAtShiftLeft);
        if (room == 0) break;
        result = kShifted;
        --index;
        const int roomForE = fitsforinsertion(h, node, e, index);
        if (roomForE == -1) return finishnode(tree, leftData, -1, kCbtAtShiftLeft);
        if (roomForE == 1) {
            if (insertat(h, nodeBlock, node, index, e) != 1) {
                return finishnode(tree, leftData, -1, kCbtAtShiftLeft);
            }
            result = kShiftedAndPlaced;
            break;
        }
    }
    if (result != kShiftedAndPlaced && index == first) {
        const int room = fitsforinsertion(h, left, e, left.count());
        if (room == -1) return finishnode(tree, leftData, -1, kCbtAtShiftLeft);
        if (room == 1) {
            if (insertat(h, leftBlock, left, left.count(), e) != 1) {
                return finishnode(tree, leftData, -1, kCbtAtShiftLeft);
            }
            result = kShiftedAndPlaced;
        }
    }
    if (result == kPlaced) return releasenode(tree, leftData, kCbtAtShiftLeft) == 1 ? 1 : -1;
    // The parent forgets the node; the repair one level up puts it back under its new first key.
    uint8_t* parentData = pinnode(tree, parent, kCbtAtShiftLeft);
    if (parentData == nullptr) return finishnode(tree, leftData, -1, kCbtAtShiftLeft);
    removeat(h, parent, Node{parentData, tree->blockSize}, parentIndex);
    if (putnode(tree, parentData, kCbtAtShiftLeft) != 1) {
        return finishnode(tree, leftData, -1, kCbtAtShiftLeft);
    }
    return finishnode(tree, leftData, result, kCbtAtShiftLeft);
}

// A new, empty right neighbour of the node on its level.
int newrightnode(CbtHandle* h, int32_t nodeBlock, Node node, int32_t* block) {
    CbtTree* tree = h->tree;
    uint8_t* newData;
    if (allocateblock(tree, block, &newData) != 1) return -1;
    Node fresh{newData, tree->blockSize};
    if (node.leaf()) {
        initleaf(fresh, nodeBlock, node.next());
    } else {
        initbranch(fresh, node.child0(), nodeBlock, node.next());
    }
    if (putnode(tree, newData, kCbtAtSplit) != 1) return -1;
    if (node.next() != 0) {
        if (setlink(tree, node.next(), Link::Prev, *block) != 1) return -1;
    } else if (node.leaf()) {
        tree->lastLeaf = *block;
    }
    node.setNext(*block);
    return 1;
}

// Moves the node's last `moving` entries into its new, empty right neighbour. In a branch the
// first moved entry's child becomes the new node's leftmost child and its key is dropped; with
// none moving a new branch stays without children until E is inserted as its leftmost child.
int movetail(CbtHandle* h, int32_t nodeBlock, Node node, int32_t newBlock, int moving) {
    CbtTree* tree = h->tree;
    uint8_t* newData = pinnode(tree, newBlock, kCbtAtSplit);
    if (newData == nullptr) return -1;
    Node fresh{newData, tree->blockSize};
    const int count = node.count();
    const int kept = count - moving;
    if (node.leaf()) {
        const EntryRun tail{node, kept, moving};
        packnode(h->compare, fresh, &tail, 1);
    } else if (moving > 0) {
        fresh.setChild0(node.child(kept));
        const EntryRun tail{node, kept + 1, moving - 1};
        packnode(h->compare, fresh, &tail, 1);
    }
    const EntryRun head{node, 0, kept};
    packnode(h->compare, node, &head, 1);
    if (node.leaf()) cursorssplit(tree, nodeBlock, kept, newBlock);
    return putnode(tree, newData, kCbtAtSplit);
}

// Bytes that pass to the right part when the split point moves from `point` to `point` - 1.
int costleft(CbtHandle* h, const Node& node, const CbtEntry& e, int index, int point) {
    const int entryBytes = node.entrySize();
    if (node.leaf()) {
        if (point == index) {
            return equalkey(h, e, node, point - 1) ? entryBytes
                                                   : entryBytes + node.keyLength(point - 1);
        }
        return node.sharesKey(point - 1, point) ? entryBytes
                                                : entryBytes + node.keyLength(point - 1);
    }
    if (point == index && index == node.count()) return entryBytes + e.keyLength;
    if (point == index) return equalkey(h, e, node, point) ? entryBytes : entryBytes + e.keyLength;
    if (point == index - 1) {
        return equalkey(h, e, node, point) ? entryBytes : entryBytes + node.keyLength(point);
    }
    return node.sharesKey(point, point + 1) ? entryBytes : entryBytes + node.keyLength(point);
}

// Bytes that pass to the left part when the split point moves from `point` to `point` + 1.
int costright(CbtHandle* h, const Node& node, const CbtEntry& e, int index, int point) {
    const int entryBytes = node.entrySize();
    const bool shared =
        point == index ? equalkey(h, e, node, point) : node.sharesKey(point, point - 1);
    return shared ? entryBytes : entryBytes + node.keyLength(point);
}

int rightspan(const Node& node, int point) {
    return node.leaf() ? spanbytes(node, point, node.count() - 1)
                       : spanbytes(node, point + 1, node.count() - 1);
}

// Splits the node so that E goes into the new right node (which takes the entries from the
// split point on, and E).
int splitright(CbtHandle* h, int32_t nodeBlock, Node node, const CbtEntry& e, int index,
               int32_t parent, int parentIndex) {
    const int usable = node.blockSize - kNodeHeaderBytes;
    const int count = node.count();
    int split = index;
    int leftBytes = spanbytes(node, 0, split - 1);
    int rightBytes = spanbytes(node, index, count - 1);
    if (node.leaf()) {
        rightBytes += (index < count && equalkey(h, e, node, index))
                          ? node.entrySize()
                          : node.entrySize() + e.keyLength;
    }
    while (rightBytes < leftBytes && split > 1) {
        const int passing = costleft(h, node, e, index, split);
        if (rightBytes + passing >= usable) break;
        if (std::abs(leftBytes - passing - rightBytes) >= std::abs(leftBytes - rightBytes)) break;
        --split;
        rightBytes += passing;
        leftBytes = spanbytes(node, 0, split - 1);
    }
    int32_t newBlock;
    if (newrightnode(h, nodeBlock, node, &newBlock) != 1 ||
        movetail(h, nodeBlock, node, newBlock, count - split) != 1) {
        return -1;
    }
    return nodeinsert(h, e, newBlock, parent, parentIndex) == -1 ? -1 : kSplit;
}

// Splits the node so that E stays in it (it keeps the entries before the split point, and E).
int splitleft(CbtHandle* h, int32_t nodeBlock, Node node, const CbtEntry& e, int index,
              int32_t parent, int parentIndex) {
    const int usable = node.blockSize - kNodeHeaderBytes;
    const int entryBytes = node.entrySize();
    const int count = node.count();
    int split = index;
    int leftBytes =
        spanbytes(node, 0, index - 1) +
        ((index > 0 && equalkey(h, e, node, index - 1)) ? entryBytes : entryBytes + e.keyLength);
    int rightBytes = rightspan(node, index);
    while (rightBytes > leftBytes && split < count) {
        const int passing = costright(h, node, e, index, split);
        if (leftBytes + passing >= usable) break;
        if (std::abs(rightBytes - passing - leftBytes) >= std::abs(rightBytes - leftBytes)) break;
        ++split;
        leftBytes += passing;
        rightBytes = rightspan(node, split);
    }
    assert(split < count);  // the new node never stays empty
    int32_t newBlock;
    if (newrightnode(h, nodeBlock, node, &newBlock) != 1 ||
        movetail(h, nodeBlock, node, newBlock, count - split) != 1) {
        return -1;
    }
    return nodeinsert(h, e, nodeBlock, parent, parentIndex) == -1 ? -1 : kSplit;
}

int split(CbtHandle* h, int32_t nodeBlock, Node node, CbtEntry e, int index, int32_t parent,
          int parentIndex) {
    CbtTree* tree = h->tree;
    uint8_t* sepLeaf = nullptr;
    if (!node.leaf() && index == -1) {
        // E becomes the leftmost child at once; what is split in is the displaced separator.
        sepLeaf = displaceleftmost(h, node, &e, &index, kCbtAtNodeInsert);
        if (sepLeaf == nullptr) return -1;
    }
    const int entryBytes = node.entrySize();
    const int usable = node.blockSize - kNodeHeaderBytes;
    const int left = spanbytes(node, 0, index - 1);
    const int right = rightspan(node, index);
    const int leftWithE =
        left +
        ((index > 0 && equalkey(h, e, node, index - 1)) ? entryBytes : entryBytes + e.keyLength);
    const bool goRight = right < left || usable <= leftWithE;
    int result = goRight ? splitright(h, nodeBlock, node, e, index, parent, parentIndex)
                         : splitleft(h, nodeBlock, node, e, index, parent, parentIndex);
    if (sepLeaf != nullptr && releasenode(tree, sepLeaf, kCbtAtNodeInsert) != 1) result = -1;
    return result;
}

int overflow(CbtHandle* h, int32_t nodeBlock, Node node, const CbtEntry& e, int index,
             int32_t parent, int parentIndex) {
    const int rightShift = shiftright(h, nodeBlock, node, e, index, parent, parentIndex);
    if (rightShift == -1 || rightShift == kShiftedAndPlaced) return rightShift;
    const int leftShift = shiftleft(h, nodeBlock, node, e, index, parent, parentIndex);
    if (leftShift == -1 || leftShift == kShiftedAndPlaced) return leftShift;
    if (insertionpoint(h, node, e, &index) != 1) return -1;
    const int room = fitsforinsertion(h, node, e, index);
    if (room == -1) return -1;
    if (room == 1) {
        if (insertat(h, nodeBlock, node, index, e) != 1) return -1;
        return (rightShift == kShifted || leftShift == kShifted) ? kShifted : kPlaced;
    }
    return split(h, nodeBlock, node, e, index, parent, parentIndex);
}

// Puts E into the node at `nodeBlock`, whose parent is `parent` (0 at the root) and whose child
// index there is `parentIndex`.
int nodeinsert(CbtHandle* h, const CbtEntry& e, int32_t nodeBlock, int32_t parent,
               int parentIndex) {
    CbtTree* tree = h->tree;
    uint8_t* data = pinnode(tree, nodeBlock, kCbtAtNodeInsert);
    if (data == nullptr) return -1;
    Node node{data, tree->blockSize};
    int index;
    if (insertionpoint(h, node, e, &index) != 1) {
        return finishnode(tree, data, -1, kCbtAtNodeInsert);
    }
    if (node.leaf() && e.duplicates == 0) {
        const int equal = equalkeybeside(h, node, index, e);
        if (equal != 0) {
            return finishnode(tree, data,
                              equal == 1 ? cbtfail(kCbtErrDuplicateKey, kCbtAtNodeInsert) : -1,
                              kCbtAtNodeInsert);
        }
    }
    const int room = fitsforinsertion(h, node, e, index);
    int result;
    if (room == -1) {
        result = -1;
    } else if (room == 1) {
        result = insertat(h, nodeBlock, node, index, e);
    } else {
        result = overflow(h, nodeBlock, node, e, index, parent, parentIndex);
    }
    return finishnode(tree, data, result, kCbtAtNodeInsert);
}

// Repairs the separators in the node at `nodeBlock` after the level below changed around child
// index `changed`: every block of that run of siblings that the node does not point to gets a
// separator.
int repairseparators(CbtHandle* h, int32_t nodeBlock, int changed, int32_t parent,
                     int parentIndex) {
    CbtTree* tree = h->tree;
    uint8_t* data = pinnode(tree, nodeBlock, kCbtAtRepairSeparators);
    if (data == nullptr) return -1;
    Node node{data, tree->blockSize};
    auto fail = [&]() {
        poolrelease(tree->file, data);
        return -1;
    };
    int slot = changed - 1 < -1 ? -1 : changed - 1;
    int32_t sibling;
    if (readlink(tree, node.childAt(slot), Link::Next, &sibling) != 1) return fail();
    ++slot;
    if (slot < node.count() && node.child(slot) == sibling) {
        if (readlink(tree, sibling, Link::Next, &sibling) != 1) return fail();
        ++slot;
    }
    int32_t stop = 0;
    if (slot < node.count()) {
        stop = node.child(slot);
    } else if (node.next() != 0 && readlink(tree, node.next(), Link::Child0, &stop) != 1) {
        return fail();
    }
    int remembered = 1;
    for (int32_t steps = 0; sibling != stop; ++steps) {
        if (sibling == 0 || steps > tree->lastBlock) {  // the run never reaches its end: a loop
            cbtfail(kCbtErrCorrupt, kCbtAtRepairSeparators);
            return fail();
        }
        CbtEntry sep;
        uint8_t* leaf = pinseparator(h, sibling, 1, &sep, kCbtAtRepairSeparators);
        if (leaf == nullptr) return fail();
        const int result = nodeinsert(h, sep, nodeBlock, parent, parentIndex);
        const SearchResult where =
            result == -1 ? SearchResult{0, 0} : nodesearch(h->compare, node, sep);
        if (releasenode(tree, leaf, kCbtAtRepairSeparators) != 1 || result == -1) return fail();
        if (levelchanged(result)) remembered = result;
        if (where.result != 0 && where.index >= node.count()) {  // it went into the right neighbour
            const int32_t next = node.next();
            if (releasenode(tree, data, kCbtAtRepairSeparators) != 1) return -1;
            nodeBlock = next;
            data = pinnode(tree, nodeBlock, kCbtAtRepairSeparators);
            if (data == nullptr) return -1;
            node = Node{data, tree->blockSize};
        }
        if (readlink(tree, sibling, Link::Next, &sibling) != 1) return fail();
    }
    return releasenode(tree, data, kCbtAtRepairSeparators) == 1 ? remembered : -1;
}

// Puts a new root above the top level, and separators into it for every node of that level.
int growroot(CbtHandle* h) {
    CbtTree* tree = h->tree;
    for (;;) {
        const int32_t oldRoot = tree->root;
        int32_t rootBlock;
        uint8_t* rootData;
        if (allocateblock(tree, &rootBlock, &rootData) != 1) return -1;
        Node newRoot{rootData, tree->blockSize};
        initbranch(newRoot, oldRoot, 0, 0);
        newRoot.setCount(0);
        if (putnode(tree, rootData, kCbtAtGrowRoot) != 1) return -1;
        tree->root = rootBlock;
        ++tree->height;

        int32_t sibling;
        if (readlink(tree, oldRoot, Link::Next, &sibling) != 1) return -1;
        rootData = pinnode(tree, rootBlock, kCbtAtGrowRoot);
        if (rootData == nullptr) return -1;
        int32_t topBlock = rootBlock;
        bool split = false;
        for (int32_t steps = 0; sibling != 0; ++steps) {
            if (steps > tree->lastBlock) {
                poolrelease(tree->file, rootData);
                return cbtfail(kCbtErrCorrupt, kCbtAtGrowRoot);
            }
            CbtEntry sep;
            uint8_t* leaf = pinseparator(h, sibling, 1, &sep, kCbtAtGrowRoot);
            int result = leaf == nullptr ? -1 : nodeinsert(h, sep, topBlock, 0, 0);
            if (leaf != nullptr && releasenode(tree, leaf, kCbtAtGrowRoot) != 1) result = -1;
            if (result == kSplit) {
                split = true;
                if (readlink(tree, topBlock, Link::Next, &topBlock) != 1) result = -1;
            }
            if (result == -1 || readlink(tree, sibling, Link::Next, &sibling) != 1) {
                poolrelease(tree->file, rootData);
                return -1;
            }
        }
        if (releasenode(tree, rootData, kCbtAtGrowRoot) != 1) return -1;
        if (!split) return 1;
    }
}

int firstinsertion(CbtHandle* h, const CbtEntry& e) {
    CbtTree* tree = h->tree;
    int32_t leafBlock;
    uint8_t* data;
    if (allocateblock(tree, &leafBlock, &data) != 1) return -1;
    initleaf(Node{data, tree->blockSize}, 0, 0);
    if (putnode(tree, data, kCbtAtFirstInsert) != 1) {
        return cbtfail(kCbtErrWrite, kCbtAtFirstInsert);
    }
    tree->root = tree->firstLeaf = tree->lastLeaf = leafBlock;
    tree->height = 1;
    return nodeinsert(h, e, leafBlock, 0, 0);
}

}  // namespace

int equalkeybeside(CbtHandle* h, const Node& leaf, int index, const CbtEntry& e) {
    if (index < leaf.count() && equalkey(h, e, leaf, index)) return 1;
    if (index > 0 && equalkey(h, e, leaf, index - 1)) return 1;
    // At either end of the leaf, the neighbouring entry in key order is in the neighbour leaf.
    const bool atStart = index == 0 && leaf.prev() != 0;
    const bool atEnd = index == leaf.count() && leaf.next() != 0;
    if (!atStart && !atEnd) return 0;
    CbtTree* tree = h->tree;
    const int32_t neighbour = atStart ? leaf.prev() : leaf.next();
    uint8_t* data = pinnode(tree, neighbour, kCbtAtNodeInsert);
    if (data == nullptr) return -1;
    const Node other{data, tree->blockSize};
    const bool equal = other.count() > 0 && equalkey(h, e, other, atStart ? other.count() - 1 : 0);
    if (releasenode(tree, data, kCbtAtNodeInsert) != 1) return -1;
    return equal ? 1 : 0;
}

static int insertentry(CbtHandle* h, const CbtEntry& e) {
    CbtTree* tree = h->tree;
    if (tree->root == 0) return firstinsertion(h, e) == -1 ? -1 : 1;
    static const Descent insertion{nodeinsert, levelchanged, repairseparators, kCbtAtNodeInsert,
                                   kCbtAtNodeInsert};
    const int result = descend(h, e, insertion);
    if (result == -1) return -1;
    if (levelchanged(result) && growroot(h) != 1) return -1;
    return 1;
}

int cbtinsert(CbtHandle* handle, const void* key, uint16_t length, int32_t recordPointer,
              int duplicates) {
    cbtop = kCbtOpInsert;
    CbtTree* tree = validhandle(handle);
    if (tree == nullptr) return -1;
    if (int(length) > maxkeylength(tree)) return -1;
    const CbtEntry e{static_cast<const uint8_t*>(key), length, recordPointer,
                     int16_t(duplicates != 0 ? 1 : 0), 0};
    return insertentry(handle, e);
}
