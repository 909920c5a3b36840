// Deletion from a tree, and replacement of one entry by another.
//
// A leaf that falls below the fill threshold T = (3B - 48) / 4 (three quarters of its usable
// bytes) tries to merge with a neighbour under the same parent; the merge happens only when the
// merged node stays below T, and entries are never borrowed. Nodes emptied or merged away go on
// the free chain, their parents drop the pointers to them (and may merge in turn), and a root
// left with a single child is replaced by it.
//
// The internal routines return a `LevelResult` for the caller one level up, or -1 on failure.

#include "tree.h"

namespace {

enum LevelResult : int {
    kDone = 1,        // nothing changed above
    kChildFreed = 3,  // a child of the parent was freed, and the parent must drop its pointer
};

int threshold(const CbtTree* tree) { return uint16_t((3 * tree->blockSize - 48) / 4); }

bool isfreed(CbtTree* tree, int32_t block, int* status) {
    int32_t c0 = 0;
    *status = readlink(tree, block, Link::Child0, &c0);
    return c0 == 0;
}

// Appends all of the node at `block` to its left neighbour and frees the node.
int mergeintoleft(CbtHandle* h, int32_t leftBlock, int32_t block) {
    CbtTree* tree = h->tree;
    uint8_t* data = pinnode(tree, block, kCbtAtMergeLeft);
    if (data == nullptr) return -1;
    Node node{data, tree->blockSize};
    if (node.prev() != leftBlock || leftBlock == block) {
        return finishnode(tree, data, cbtfail(kCbtErrCorrupt, kCbtAtMergeLeft), kCbtAtMergeLeft);
    }
    uint8_t* leftData = pinnode(tree, leftBlock, kCbtAtMergeEntries);
    if (leftData == nullptr) return finishnode(tree, data, -1, kCbtAtMergeLeft);
    Node left{leftData, tree->blockSize};
    int result = left.leaf() == node.leaf() ? 1 : cbtfail(kCbtErrCorrupt, kCbtAtMergeEntries);
    if (result == 1 && !node.leaf()) {
        // node's leftmost child comes down under leftBlock separator of its own.
        CbtEntry sep;
        uint8_t* leaf = pinseparator(h, node.child0(), 1, &sep, kCbtAtMergeEntries);
        result = leaf == nullptr ? -1 : insertat(h, leftBlock, left, left.count(), sep);
        if (leaf != nullptr && releasenode(tree, leaf, kCbtAtMergeEntries) != 1) result = -1;
    }
    if (result == 1) {
        const int leftCount = left.count();
        const EntryRun runs[2] = {{left, 0, leftCount}, {node, 0, node.count()}};
        packnode(h->compare, left, runs, 2);
        std::memset(node.data + kNodeHeaderBytes, 0, size_t(node.blockSize - kNodeHeaderBytes));
        node.setCount(0);
        node.setKeyStart(node.blockSize);
        if (node.leaf()) cursorsmerged(tree, block, leftBlock, leftCount);
    }
    if (finishnode(tree, leftData, result, kCbtAtMergeEntries) != 1) result = -1;
    if (result == 1) result = freeblock(tree, block, node);
    return finishnode(tree, data, result, kCbtAtMergeLeft);
}

// Bytes the merge of two neighbours would use.
int mergedsize(CbtHandle* h, int32_t leftBlock, int32_t rightBlock, int* size) {
    CbtTree* tree = h->tree;
    uint8_t* leftData = pinnode(tree, leftBlock, kCbtAtMeasureMerge);
    if (leftData == nullptr) return -1;
    uint8_t* rightData = pinnode(tree, rightBlock, kCbtAtMeasureMerge);
    if (rightData == nullptr) {
        releasenode(tree, leftData, kCbtAtMeasureMerge);
        return -1;
    }
    const Node left{leftData, tree->blockSize};
    const Node right{rightData, tree->blockSize};
    int result = left.leaf() == right.leaf() && leftBlock != rightBlock
                     ? 1
                     : cbtfail(kCbtErrCorrupt, kCbtAtMeasureMerge);
    const int leftSpan = spanbytes(left, 0, left.count() - 1);
    const int rightSpan = spanbytes(right, 0, right.count() - 1);
    int adjustment = 0;
    const auto equalsLastOfLeft = [&](const uint8_t* key, uint16_t length) {
        return left.count() > 0 && equalkeys(h->compare, left.key(left.count() - 1),
                                             left.keyLength(left.count() - 1), key, length);
    };
    if (result == 1 && left.leaf()) {
        // The seam keys will share one copy.
        if (right.count() > 0 && equalsLastOfLeft(right.key(0), right.keyLength(0))) {
            adjustment = -right.keyLength(0);
        }
    } else if (result == 1) {
        // left separator for right's leftmost child comes down between them.
        CbtEntry sep;
        uint8_t* leaf = pinseparator(h, right.child0(), 1, &sep, kCbtAtMeasureMerge);
        if (leaf == nullptr) {
            result = -1;
        } else {
            const bool sharesLeft = equalsLastOfLeft(sep.key, sep.keyLength);
            const bool sharesRight =
                right.count() > 0 &&
                equalkeys(h->compare, sep.key, sep.keyLength, right.key(0), right.keyLength(0));
            adjustment = kBranchEntryBytes;
            if (sharesLeft && sharesRight) adjustment -= sep.keyLength;
            if (!sharesLeft && !sharesRight) adjustment += sep.keyLength;
            if (releasenode(tree, leaf, kCbtAtMeasureMerge) != 1) result = -1;
        }
    }
    *size = leftSpan + rightSpan + adjustment + kNodeHeaderBytes;
    if (releasenode(tree, rightData, kCbtAtMeasureMerge) != 1) result = -1;
    if (releasenode(tree, leftData, kCbtAtMeasureMerge) != 1) result = -1;
    return result;
}

// Merges the right node into its left neighbour when that is allowed.
int mergetest(CbtHandle* h, int32_t leftBlock, int32_t rightBlock) {
    CbtTree* tree = h->tree;
    int32_t leftChild0, leftCount;
    if (readlink(tree, leftBlock, Link::Child0, &leftChild0) != 1 ||
        readlink(tree, leftBlock, Link::Count, &leftCount) != 1) {
        return -1;
    }
    if (leftChild0 != kLeafMark && leftCount == 0) {
        int32_t rightCount;
        if (readlink(tree, rightBlock, Link::Count, &rightCount) != 1) return -1;
        if (rightCount == 0) return mergeintoleft(h, leftBlock, rightBlock) == 1 ? kChildFreed : -1;
    }
    int size;
    if (mergedsize(h, leftBlock, rightBlock, &size) != 1) return -1;
    if (unsigned(size) >= unsigned(threshold(tree))) return kDone;
    return mergeintoleft(h, leftBlock, rightBlock) == 1 ? kChildFreed : -1;
}

// Tries to merge the underfull child `childIndex` of `parent` with its neighbours.
int rebalance(CbtHandle* h, int32_t parent, int childIndex) {
    CbtTree* tree = h->tree;
    if (parent == 0) return kDone;
    uint8_t* parentData = pinnode(tree, parent, kCbtAtRebalance);
    if (parentData == nullptr) return -1;
    const Node parentNode{parentData, tree->blockSize};
    auto fail = [&]() {
        poolrelease(tree->file, parentData);
        return -1;
    };
    if (childIndex >= parentNode.count()) {
        cbtfail(kCbtErrCorrupt, kCbtAtRebalance);
        return fail();
    }
    bool merged = false;
    int32_t leftOne = parentNode.child0();
    int status;
    if (childIndex > -1) {
        leftOne = parentNode.childAt(childIndex - 1);
        const int32_t child = parentNode.child(childIndex);
        if (!isfreed(tree, child, &status)) {
            if (status != 1) return fail();
            const int withLeft = mergetest(h, leftOne, child);
            if (withLeft == -1) return fail();
            if (withLeft == kDone) {
                return releasenode(tree, parentData, kCbtAtRebalance) == 1 ? 1 : -1;
            }
            merged = true;
        }
    }
    if (childIndex < parentNode.count() - 1) {
        // After a merge the child's entries are in its left neighbour, which now meets the
        // child's right neighbour.
        if (!isfreed(tree, leftOne, &status)) {
            if (status != 1) return fail();
            const int withRight = mergetest(h, leftOne, parentNode.child(childIndex + 1));
            if (withRight == -1) return fail();
            if (withRight == kChildFreed) merged = true;
        }
    }
    if (releasenode(tree, parentData, kCbtAtRebalance) != 1) return -1;
    return merged ? kChildFreed : kDone;
}

int deleteinleaf(CbtHandle* h, const CbtEntry& e, int32_t leafBlock, int32_t parent,
                 int parentIndex) {
    CbtTree* tree = h->tree;
    uint8_t* data = pinnode(tree, leafBlock, kCbtAtDeleteBelow);
    if (data == nullptr) return -1;
    Node leaf{data, tree->blockSize};
    const SearchResult where = nodesearch(h->compare, leaf, e);
    if (!leaf.leaf() || where.result != 0) {
        releasenode(tree, data, kCbtAtDeleteBelow);
        return cbtfail(leaf.leaf() ? kCbtErrNoEntry : kCbtErrCorrupt, kCbtAtDeleteBelow);
    }
    int result = kDone;
    if (leaf.count() > 1) {
        removeat(h, leafBlock, leaf, where.index);
    } else {
        // The entry itself stays in the freed block; only the chains change.
        cursorsleaffreed(tree, leafBlock, leaf.next());
        result = freeblock(tree, leafBlock, leaf) == 1 ? kChildFreed : -1;
    }
    if (result == 1 && usedbytes(leaf) < threshold(tree)) {
        const int rebalanced = rebalance(h, parent, parentIndex);
        if (rebalanced != 1) result = rebalanced;
    }
    return finishnode(tree, data, result, kCbtAtDeleteBelow);
}

// Drops the node's pointers to children that were freed around child index `changed`.
int removefreedchildren(CbtHandle* h, int32_t nodeBlock, int changed, int32_t parent,
                        int parentIndex) {
    CbtTree* tree = h->tree;
    uint8_t* data = pinnode(tree, nodeBlock, kCbtAtRebalance);
    if (data == nullptr) return -1;
    Node node{data, tree->blockSize};
    auto fail = [&]() {
        poolput(tree->file, data, 0);
        return -1;
    };
    if (changed >= node.count()) {
        cbtfail(kCbtErrCorrupt, kCbtAtRebalance);
        return fail();
    }
    int status;
    int slot = changed - 1 < -1 ? -1 : changed - 1;
    if (!isfreed(tree, node.childAt(slot), &status)) {
        if (status != 1) return fail();
        ++slot;
        if (!isfreed(tree, node.childAt(slot), &status)) {
            if (status != 1) return fail();
            ++slot;
        }
    }
    // The block that now follows the freed child's left neighbour in the level below.
    int32_t expected = 0;
    int linkRead = 1;
    if (slot == -1) {
        if (node.count() > 0) {
            expected = node.child(0);
        } else if (node.next() != 0) {
            linkRead = readlink(tree, node.next(), Link::Child0, &expected);
        }
    } else {
        linkRead = readlink(tree, node.childAt(slot - 1), Link::Next, &expected);
    }
    if (linkRead != 1) return fail();
    while (node.count() > slot && node.childAt(slot) != expected) {
        removeat(h, nodeBlock, node, slot);
    }

    int result = kDone;
    if (parent != 0 && node.count() == -1) {
        result = freeblock(tree, nodeBlock, node) == 1 ? kChildFreed : -1;
    } else if (parent == 0 && node.count() == 0) {
        result = kChildFreed;  // the root has one child left and gives way to it
    }
    result = finishnode(tree, data, result, kCbtAtRebalance);
    return (parent != 0 && result == 1) ? rebalance(h, parent, parentIndex) : result;
}

bool childfreed(int result) { return result == kChildFreed; }

int shrinkroot(CbtTree* tree) {
    const int32_t oldRootBlock = tree->root;
    uint8_t* data = pinblock(tree, oldRootBlock, kCbtAtShrinkRoot);
    if (data == nullptr) return -1;
    Node oldRoot{data, tree->blockSize};
    int result = 1;
    if (oldRoot.child0() == 0) {  // the root was the last leaf, and is already free
        tree->root = 0;
    } else {
        tree->root = oldRoot.child0();
        result = freeblock(tree, oldRootBlock, oldRoot);
    }
    --tree->height;
    return finishnode(tree, data, result, kCbtAtShrinkRoot);
}

}  // namespace

static int deleteentry(CbtHandle* h, const CbtEntry& e) {
    static const Descent deletion{deleteinleaf, childfreed, removefreedchildren, kCbtAtDeleteRoot,
                                  kCbtAtDeleteBelow};
    const int r = descend(h, e, deletion);
    return r == kChildFreed ? shrinkroot(h->tree) : r;
}

int cbtdelete(CbtHandle* handle, const void* key, uint16_t length, int32_t recordPointer) {
    cbtop = kCbtOpDelete;
    CbtTree* tree = validhandle(handle);
    if (tree == nullptr) return -1;
    if (tree->root == 0) return cbtfail(kCbtErrEmpty, kCbtAtDeleteEmpty);
    return deleteentry(handle, CbtEntry{static_cast<const uint8_t*>(key), length, recordPointer});
}

int cbtreplace(CbtHandle* handle, const void* oldKey, uint16_t oldLength, int32_t oldRecordPointer,
               const void* newKey, uint16_t newLength, int32_t newRecordPointer, int duplicates) {
    cbtop = kCbtOpReplace;
    CbtTree* tree = validhandle(handle);
    if (tree == nullptr) return -1;
    if (int(newLength) > maxkeylength(tree)) return -1;
    const CbtEntry oldE{static_cast<const uint8_t*>(oldKey), oldLength, oldRecordPointer};
    const CbtEntry newE{static_cast<const uint8_t*>(newKey), newLength, newRecordPointer,
                        int16_t(duplicates != 0 ? 1 : 0), 0};
    if (equalkeys(handle->compare, oldE.key, oldLength, newE.key, newLength) &&
        oldRecordPointer == newRecordPointer) {
        return 1;
    }
    if (tree->root == 0) return cbtfail(kCbtErrEntryExists, kCbtAtNodeInsert);
    int32_t newLeaf;
    int newIndex;
    bool present;
    if (locateentry(handle, newE, &newLeaf, &newIndex, &present) != 1) return -1;
    if (present) return cbtfail(kCbtErrEntryExists, kCbtAtNodeInsert);

    uint8_t* d = pinnode(tree, newLeaf, kCbtAtSearch);
    if (d == nullptr) return -1;
    Node L{d, tree->blockSize};
    bool changed = false;
    auto fail = [&]() {
        poolput(tree->file, d, 0);
        cbtop = kCbtOpReplace;
        return -1;
    };
    if (newE.duplicates == 0) {
        const int equal = equalkeybeside(handle, L, newIndex, newE);
        if (equal != 0) {
            return equal == 1 ? (cbtfail(kCbtErrDuplicateKey, kCbtAtNodeInsert), fail()) : fail();
        }
    }
    int32_t oldLeaf;
    int oldIndex;
    if (locateentry(handle, oldE, &oldLeaf, &oldIndex, &present) != 1 || !present) return fail();

    const bool sameLeaf = oldLeaf == newLeaf;
    if (sameLeaf) {
        // Both in one leaf: edit it in place, without underflow handling or separator changes.
        removeat(handle, newLeaf, L, oldIndex);
        if (oldIndex < newIndex) --newIndex;
        changed = true;
    } else if (cbtdelete(handle, oldKey, oldLength, oldRecordPointer) != 1) {
        return fail();
    }
    if (sameLeaf && fits(handle->compare, L, newE, newIndex, 0, L.count() - 1)) {
        if (insertat(handle, newLeaf, L, newIndex, newE) != 1) return fail();
    } else if (cbtinsert(handle, newKey, newLength, newRecordPointer, duplicates) != 1) {
        return fail();
    }
    cbtop = kCbtOpReplace;
    if (changed) return putnode(tree, d, kCbtAtSearch);
    return releasenode(tree, d, kCbtAtSearch);
}
