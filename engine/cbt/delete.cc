// Deletion from a tree, and replacement of one entry by another.
//
// A leaf that falls below the fill threshold T = (3B - 48) / 4 (three quarters of its usable
// bytes) tries to merge with a neighbour under the same parent; the merge happens only when the
// merged node stays below T, and entries are never borrowed. Nodes emptied or merged away go on
// the free chain, their parents drop the pointers to them (and may merge in turn), and a root
// left with a single child is replaced by it.
//
// Results of the internal routines: 1 done; 3 a child of the parent was freed and the parent
// must drop its pointer; -1 failure.

#include "tree.h"

namespace {

int threshold(const CbtTree* tree) { return uint16_t((3 * tree->blockSize - 48) / 4); }

bool isfreed(CbtTree* tree, int32_t block, int* status) {
    int32_t c0 = 0;
    *status = readlink(tree, block, Link::Child0, &c0);
    return c0 == 0;
}

// Appends all of B to its left neighbour A and frees B.
int mergeintoleft(CbtHandle* h, int32_t a, int32_t b) {
    CbtTree* tree = h->tree;
    uint8_t* bd = pinnode(tree, b, 47);
    if (bd == nullptr) return -1;
    Node B{bd, tree->blockSize};
    if (B.prev() != a || a == b) return finishnode(tree, bd, cbtfail(20, 47), 47);
    uint8_t* ad = pinnode(tree, a, 35);
    if (ad == nullptr) return finishnode(tree, bd, -1, 47);
    Node A{ad, tree->blockSize};
    int r = A.leaf() == B.leaf() ? 1 : cbtfail(20, 35);
    if (r == 1 && !B.leaf()) {
        // B's leftmost child comes down under a separator of its own.
        CbtEntry sep;
        uint8_t* leaf = pinseparator(h, B.child0(), 1, &sep, 35);
        r = leaf == nullptr ? -1 : insertat(h, a, A, A.count(), sep);
        if (leaf != nullptr && releasenode(tree, leaf, 35) != 1) r = -1;
    }
    if (r == 1) {
        const int m = A.count();
        const EntryRun runs[2] = {{A, 0, m}, {B, 0, B.count()}};
        packnode(h->compare, A, runs, 2);
        std::memset(B.d + kNodeHeaderBytes, 0, size_t(B.B - kNodeHeaderBytes));
        B.setCount(0);
        B.setKeyStart(B.B);
        if (B.leaf()) cursorsmerged(tree, b, a, m);
    }
    if (finishnode(tree, ad, r, 35) != 1) r = -1;
    if (r == 1) r = freeblock(tree, b, B);
    return finishnode(tree, bd, r, 47);
}

// Bytes the merge of A and its right neighbour B would use.
int mergedsize(CbtHandle* h, int32_t a, int32_t b, int* size) {
    CbtTree* tree = h->tree;
    uint8_t* ad = pinnode(tree, a, 45);
    if (ad == nullptr) return -1;
    uint8_t* bd = pinnode(tree, b, 45);
    if (bd == nullptr) {
        releasenode(tree, ad, 45);
        return -1;
    }
    const Node A{ad, tree->blockSize};
    const Node B{bd, tree->blockSize};
    int r = A.leaf() == B.leaf() && a != b ? 1 : cbtfail(20, 45);
    const int spanA = spanbytes(A, 0, A.count() - 1);
    const int spanB = spanbytes(B, 0, B.count() - 1);
    int adjustment = 0;
    const auto equalLastOfA = [&](const uint8_t* key, uint16_t length) {
        return A.count() > 0 &&
               equalkeys(h->compare, A.key(A.count() - 1), A.keyLength(A.count() - 1), key, length);
    };
    if (r == 1 && A.leaf()) {
        // The seam keys will share one copy.
        if (B.count() > 0 && equalLastOfA(B.key(0), B.keyLength(0))) adjustment = -B.keyLength(0);
    } else if (r == 1) {
        // A separator for B's leftmost child comes down between them.
        CbtEntry x;
        uint8_t* leaf = pinseparator(h, B.child0(), 1, &x, 45);
        if (leaf == nullptr) {
            r = -1;
        } else {
            const bool withA = equalLastOfA(x.key, x.keyLength);
            const bool withB =
                B.count() > 0 && equalkeys(h->compare, x.key, x.keyLength, B.key(0), B.keyLength(0));
            adjustment = kBranchEntryBytes;
            if (withA && withB) adjustment -= x.keyLength;
            if (!withA && !withB) adjustment += x.keyLength;
            if (releasenode(tree, leaf, 45) != 1) r = -1;
        }
    }
    *size = spanA + spanB + adjustment + kNodeHeaderBytes;
    if (releasenode(tree, bd, 45) != 1) r = -1;
    if (releasenode(tree, ad, 45) != 1) r = -1;
    return r;
}

// Merges B into its left neighbour A when that is allowed: 3 merged, 1 not.
int mergetest(CbtHandle* h, int32_t a, int32_t b) {
    CbtTree* tree = h->tree;
    int32_t c0, count;
    if (readlink(tree, a, Link::Child0, &c0) != 1 || readlink(tree, a, Link::Count, &count) != 1) {
        return -1;
    }
    if (c0 != kLeafMark && count == 0) {
        int32_t countB;
        if (readlink(tree, b, Link::Count, &countB) != 1) return -1;
        if (countB == 0) return mergeintoleft(h, a, b) == 1 ? 3 : -1;
    }
    int size;
    if (mergedsize(h, a, b, &size) != 1) return -1;
    if (unsigned(size) >= unsigned(threshold(tree))) return 1;
    return mergeintoleft(h, a, b) == 1 ? 3 : -1;
}

// Tries to merge the underfull child c of p with its neighbours.
int rebalance(CbtHandle* h, int32_t p, int c) {
    CbtTree* tree = h->tree;
    if (p == 0) return 1;
    uint8_t* pd = pinnode(tree, p, 46);
    if (pd == nullptr) return -1;
    const Node P{pd, tree->blockSize};
    auto fail = [&]() {
        poolrelease(tree->file, pd);
        return -1;
    };
    if (c >= P.count()) {
        cbtfail(20, 46);
        return fail();
    }
    bool merged = false;
    int32_t leftOne = P.child0();
    int status;
    if (c > -1) {
        leftOne = P.childAt(c - 1);
        const int32_t node = P.child(c);
        if (!isfreed(tree, node, &status)) {
            if (status != 1) return fail();
            const int r1 = mergetest(h, leftOne, node);
            if (r1 == -1) return fail();
            if (r1 == 1) return releasenode(tree, pd, 46) == 1 ? 1 : -1;
            merged = true;
        }
    }
    if (c < P.count() - 1) {
        // After a merge the node's entries are in its left neighbour, which now meets the
        // node's right neighbour.
        if (!isfreed(tree, leftOne, &status)) {
            if (status != 1) return fail();
            const int r2 = mergetest(h, leftOne, P.child(c + 1));
            if (r2 == -1) return fail();
            if (r2 == 3) merged = true;
        }
    }
    if (releasenode(tree, pd, 46) != 1) return -1;
    return merged ? 3 : 1;
}

int deleteinleaf(CbtHandle* h, const CbtEntry& e, int32_t l, int32_t p, int c) {
    CbtTree* tree = h->tree;
    uint8_t* d = pinnode(tree, l, 27);
    if (d == nullptr) return -1;
    Node L{d, tree->blockSize};
    const SearchResult s = nodesearch(h->compare, L, e);
    if (!L.leaf() || s.result != 0) {
        releasenode(tree, d, 27);
        return cbtfail(L.leaf() ? 21 : 20, 27);
    }
    int r = 1;
    if (L.count() > 1) {
        removeat(h, l, L, s.index);
    } else {
        // The entry itself stays in the freed block; only the chains change.
        cursorsleaffreed(tree, l, L.next());
        r = freeblock(tree, l, L) == 1 ? 3 : -1;
    }
    if (r == 1 && usedbytes(L) < threshold(tree)) {
        const int rr = rebalance(h, p, c);
        if (rr != 1) r = rr;
    }
    return finishnode(tree, d, r, 27);
}

// Drops N's pointers to children that were freed around child index j.
int removefreedchildren(CbtHandle* h, int32_t n, int j, int32_t p, int c) {
    CbtTree* tree = h->tree;
    uint8_t* d = pinnode(tree, n, 46);
    if (d == nullptr) return -1;
    Node N{d, tree->blockSize};
    auto fail = [&]() {
        poolput(tree->file, d, 0);
        return -1;
    };
    if (j >= N.count()) {
        cbtfail(20, 46);
        return fail();
    }
    int status;
    int k = j - 1 < -1 ? -1 : j - 1;
    if (!isfreed(tree, N.childAt(k), &status)) {
        if (status != 1) return fail();
        ++k;
        if (!isfreed(tree, N.childAt(k), &status)) {
            if (status != 1) return fail();
            ++k;
        }
    }
    // The block that now follows the freed child's left neighbour in the level below.
    int32_t expected = 0;
    int rl = 1;
    if (k == -1) {
        if (N.count() > 0) {
            expected = N.child(0);
        } else if (N.next() != 0) {
            rl = readlink(tree, N.next(), Link::Child0, &expected);
        }
    } else {
        rl = readlink(tree, N.childAt(k - 1), Link::Next, &expected);
    }
    if (rl != 1) return fail();
    while (N.count() > k && N.childAt(k) != expected) removeat(h, n, N, k);

    int r = 1;
    if (p != 0 && N.count() == -1) {
        r = freeblock(tree, n, N) == 1 ? 3 : -1;
    } else if (p == 0 && N.count() == 0) {
        r = 3;  // the root has one child left and gives way to it
    }
    r = finishnode(tree, d, r, 46);
    return (p != 0 && r == 1) ? rebalance(h, p, c) : r;
}

bool childfreed(int result) { return result == 3; }

int shrinkroot(CbtTree* tree) {
    const int32_t old = tree->root;
    uint8_t* d = pinblock(tree, old, 48);
    if (d == nullptr) return -1;
    Node R{d, tree->blockSize};
    int r = 1;
    if (R.child0() == 0) {  // the root was the last leaf, and is already free
        tree->root = 0;
    } else {
        tree->root = R.child0();
        r = freeblock(tree, old, R);
    }
    --tree->height;
    return finishnode(tree, d, r, 48);
}

}  // namespace

static int deleteentry(CbtHandle* h, const CbtEntry& e) {
    static const Descent deletion{deleteinleaf, childfreed, removefreedchildren, 26, 27};
    const int r = descend(h, e, deletion);
    return r == 3 ? shrinkroot(h->tree) : r;
}

int cbtdelete(CbtHandle* handle, const void* key, uint16_t length, int32_t recordPointer) {
    cbtop = 15;
    CbtTree* tree = validhandle(handle);
    if (tree == nullptr) return -1;
    if (tree->root == 0) return cbtfail(19, 25);
    return deleteentry(handle, CbtEntry{static_cast<const uint8_t*>(key), length, recordPointer});
}

int cbtreplace(CbtHandle* handle, const void* oldKey, uint16_t oldLength, int32_t oldRecordPointer,
               const void* newKey, uint16_t newLength, int32_t newRecordPointer, int duplicates) {
    cbtop = 16;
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
    if (tree->root == 0) return cbtfail(18, 21);
    int32_t newLeaf;
    int newIndex;
    bool present;
    if (locateentry(handle, newE, &newLeaf, &newIndex, &present) != 1) return -1;
    if (present) return cbtfail(18, 21);

    uint8_t* d = pinnode(tree, newLeaf, 20);
    if (d == nullptr) return -1;
    Node L{d, tree->blockSize};
    bool changed = false;
    auto fail = [&]() {
        poolput(tree->file, d, 0);
        cbtop = 16;
        return -1;
    };
    if (newE.duplicates == 0) {
        const int equal = equalkeybeside(handle, L, newIndex, newE);
        if (equal != 0) return equal == 1 ? (cbtfail(17, 21), fail()) : fail();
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
    cbtop = 16;
    if (changed) return putnode(tree, d, 20);
    return releasenode(tree, d, 20);
}
