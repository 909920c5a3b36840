// Insertion into a tree: place the entry in its leaf; when the leaf is full, shift entries into
// the right and then the left neighbour under the same parent, and split only when that is not
// enough, at the point that balances the byte load of the two halves. A level that changed
// shape is repaired one level up by inserting separators for every child that lost or gained
// its pointer; a split of the root grows the tree by one level.
//
// Results of the internal routines, for the caller one level up:
//   1 placed, nothing changed above; 2 this node was split (its new right neighbour has no
//   pointer yet); 4 entries were shifted into a neighbour, whose pointer the parent lost;
//   5 as 4, and E itself was placed during the shifting; -1 failure.

#include <cassert>
#include <cstdlib>

#include "tree.h"

namespace {

bool levelchanged(int r) { return r == 2 || r == 4 || r == 5; }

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
    uint8_t* leaf = pinseparator(h, node.child0(), 1, &sep, 21);
    if (leaf == nullptr) return -1;
    const bool ok = fits(h->compare, node, sep, 0, 0, node.count() - 1);
    if (releasenode(h->tree, leaf, 21) != 1) return -1;
    return ok ? 1 : 0;
}

// Where E goes in a node: the search index, or -1 in a branch when E is to become the new
// leftmost child. An entry with the same key and record pointer is refused (kind 18).
int insertionpoint(CbtHandle* h, const Node& node, const CbtEntry& e, int* index) {
    const SearchResult s = nodesearch(h->compare, node, e);
    if (s.result == 0) return cbtfail(18, 21);
    *index = s.index;
    if (node.leaf() || *index != 0) return 1;
    if (node.count() == -1) {
        *index = -1;
        return 1;
    }
    CbtEntry sep;
    uint8_t* leaf = pinseparator(h, node.child0(), 1, &sep, 31);
    if (leaf == nullptr) return -1;
    const Node sepNode{leaf, h->tree->blockSize};
    const int c = compareentry(h->compare, e, sepNode, 0);
    if (releasenode(h->tree, leaf, 31) != 1) return -1;
    if (c == 0) return cbtfail(18, 21);
    if (c < 0) *index = -1;
    return 1;
}

int nodeinsert(CbtHandle* h, const CbtEntry& e, int32_t n, int32_t p, int c);

// Whether entry `index` of the parent points at `block`: 1 yes, 0 no, -1 failure. A shift
// removes that entry from the parent; once a shift earlier in the same repair has taken the
// parent's entries away, it no longer points where the shift expects, and the node splits
// instead of removing another node's pointer.
int sameparent(CbtTree* tree, int32_t p, int index, int32_t block, int location) {
    uint8_t* d = pinnode(tree, p, location);
    if (d == nullptr) return -1;
    const Node P{d, tree->blockSize};
    const bool points = !P.leaf() && index >= 0 && index < P.count() && P.child(index) == block;
    return releasenode(tree, d, location) == 1 ? (points ? 1 : 0) : -1;
}

// Moves entries from E's insertion point on into the right neighbour under the same parent.
int shiftright(CbtHandle* h, int32_t n, Node N, const CbtEntry& e, int index, int32_t p, int c) {
    CbtTree* tree = h->tree;
    const int32_t rb = N.next();
    if (p == 0) return 1;
    const int under = sameparent(tree, p, c + 1, rb, 28);
    if (under != 1) return under;
    if (rb == n) return cbtfail(20, 28);
    uint8_t* rd = pinnode(tree, rb, 28);
    if (rd == nullptr) return -1;
    Node R{rd, tree->blockSize};
    if (R.leaf() != N.leaf()) return finishnode(tree, rd, cbtfail(20, 28), 28);
    // A moved branch entry goes in as R's new leftmost child; its key is not stored.
    const int target = N.leaf() ? 0 : -1;
    int result = 1;
    while (index <= N.count() - 1 && N.count() > 0) {
        const CbtEntry moved = N.entry(N.count() - 1, e.duplicates);
        const int f = fitsforinsertion(h, R, moved, target);
        if (f == -1) return finishnode(tree, rd, -1, 28);
        if (f == 0) break;
        if (insertat(h, rb, R, target, moved) != 1) return finishnode(tree, rd, -1, 28);
        removeat(h, n, N, N.count() - 1);
        result = 4;
        const int g = fitsforinsertion(h, N, e, index);
        if (g == -1) return finishnode(tree, rd, -1, 28);
        if (g == 1) {
            if (insertat(h, n, N, index, e) != 1) return finishnode(tree, rd, -1, 28);
            result = 5;
            break;
        }
    }
    if (result != 5 && index == N.count()) {
        const int f = fitsforinsertion(h, R, e, target);
        if (f == -1) return finishnode(tree, rd, -1, 28);
        if (f == 1) {
            if (insertat(h, rb, R, target, e) != 1) return finishnode(tree, rd, -1, 28);
            result = 5;
        }
    }
    if (result == 1) return releasenode(tree, rd, 28) == 1 ? 1 : -1;
    // The parent forgets R; the repair one level up puts it back under its new first key.
    uint8_t* pd = pinnode(tree, p, 28);
    if (pd == nullptr) return finishnode(tree, rd, -1, 28);
    removeat(h, p, Node{pd, tree->blockSize}, c + 1);
    if (putnode(tree, pd, 28) != 1) return finishnode(tree, rd, -1, 28);
    return finishnode(tree, rd, result, 28);
}

// Moves entries before E's insertion point into the left neighbour under the same parent.
int shiftleft(CbtHandle* h, int32_t n, Node N, const CbtEntry& e, int index, int32_t p, int c) {
    CbtTree* tree = h->tree;
    const int32_t lb = N.prev();
    if (p == 0 || c <= -1) return 1;
    // Entry c is N's pointer, or, for a node that has none yet (split off, or the neighbour
    // that took the shifted entries), its left neighbour's.
    int under = sameparent(tree, p, c, n, 29);
    if (under == 0) under = sameparent(tree, p, c, lb, 29);
    if (under != 1) return under;
    if (lb == n) return cbtfail(20, 29);
    uint8_t* ld = pinnode(tree, lb, 29);
    if (ld == nullptr) return -1;
    Node L{ld, tree->blockSize};
    if (L.leaf() != N.leaf()) return finishnode(tree, ld, cbtfail(20, 29), 29);
    const int first = N.leaf() ? 0 : -1;  // the index of N's first item: entry 0, or child0
    int result = 1;
    while (index > first) {
        CbtEntry moved;
        uint8_t* sepLeaf = nullptr;
        if (N.leaf()) {
            moved = N.entry(0, 1);
        } else {
            sepLeaf = pinseparator(h, N.child0(), e.duplicates, &moved, 29);
            if (sepLeaf == nullptr) return finishnode(tree, ld, -1, 29);
        }
        const int m = L.count();
        int f = fitsforinsertion(h, L, moved, m);
        if (f == 1) {
            f = insertat(h, lb, L, m, moved);
            if (f == 1 && N.leaf()) cursorsmoved(tree, n, 0, lb, m);
            if (f == 1) removeat(h, n, N, first);
        }
        if (sepLeaf != nullptr && releasenode(tree, sepLeaf, 29) != 1) f = -1;
        if (f == -1) return finishnode(tree, ld, -1, 29);
        if (f == 0) break;
        result = 4;
        --index;
        const int g = fitsforinsertion(h, N, e, index);
        if (g == -1) return finishnode(tree, ld, -1, 29);
        if (g == 1) {
            if (insertat(h, n, N, index, e) != 1) return finishnode(tree, ld, -1, 29);
            result = 5;
            break;
        }
    }
    if (result != 5 && index == first) {
        const int f = fitsforinsertion(h, L, e, L.count());
        if (f == -1) return finishnode(tree, ld, -1, 29);
        if (f == 1) {
            if (insertat(h, lb, L, L.count(), e) != 1) return finishnode(tree, ld, -1, 29);
            result = 5;
        }
    }
    if (result == 1) return releasenode(tree, ld, 29) == 1 ? 1 : -1;
    // The parent forgets N; the repair one level up puts it back under its new first key.
    uint8_t* pd = pinnode(tree, p, 29);
    if (pd == nullptr) return finishnode(tree, ld, -1, 29);
    removeat(h, p, Node{pd, tree->blockSize}, c);
    if (putnode(tree, pd, 29) != 1) return finishnode(tree, ld, -1, 29);
    return finishnode(tree, ld, result, 29);
}

// A new, empty right neighbour of N on N's level.
int newrightnode(CbtHandle* h, int32_t n, Node N, int32_t* block) {
    CbtTree* tree = h->tree;
    uint8_t* sd;
    if (allocateblock(tree, block, &sd) != 1) return -1;
    Node S{sd, tree->blockSize};
    if (N.leaf()) {
        initleaf(S, n, N.next());
    } else {
        initbranch(S, N.child0(), n, N.next());
    }
    if (putnode(tree, sd, 34) != 1) return -1;
    if (N.next() != 0) {
        if (setlink(tree, N.next(), Link::Prev, *block) != 1) return -1;
    } else if (N.leaf()) {
        tree->lastLeaf = *block;
    }
    N.setNext(*block);
    return 1;
}

// Moves N's last k entries into its new, empty right neighbour S. In a branch the first moved
// entry's child becomes S's leftmost child and its key is dropped; with k = 0 a branch S stays
// without children until E is inserted into it as its leftmost child.
int movetail(CbtHandle* h, int32_t n, Node N, int32_t sb, int k) {
    CbtTree* tree = h->tree;
    uint8_t* sd = pinnode(tree, sb, 34);
    if (sd == nullptr) return -1;
    Node S{sd, tree->blockSize};
    const int count = N.count();
    const int kept = count - k;
    if (N.leaf()) {
        const EntryRun tail{N, kept, k};
        packnode(h->compare, S, &tail, 1);
    } else if (k > 0) {
        S.setChild0(N.child(kept));
        const EntryRun tail{N, kept + 1, k - 1};
        packnode(h->compare, S, &tail, 1);
    }
    const EntryRun head{N, 0, kept};
    packnode(h->compare, N, &head, 1);
    if (N.leaf()) cursorssplit(tree, n, kept, sb);
    return putnode(tree, sd, 34);
}

// Bytes that pass to the right part when the split point moves from n to n - 1.
int costleft(CbtHandle* h, const Node& N, const CbtEntry& e, int index, int n) {
    const int es = N.entrySize();
    if (N.leaf()) {
        if (n == index) return equalkey(h, e, N, n - 1) ? es : es + N.keyLength(n - 1);
        return N.sharesKey(n - 1, n) ? es : es + N.keyLength(n - 1);
    }
    if (n == index && index == N.count()) return es + e.keyLength;
    if (n == index) return equalkey(h, e, N, n) ? es : es + e.keyLength;
    if (n == index - 1) return equalkey(h, e, N, n) ? es : es + N.keyLength(n);
    return N.sharesKey(n, n + 1) ? es : es + N.keyLength(n);
}

// Bytes that pass to the left part when the split point moves from n to n + 1.
int costright(CbtHandle* h, const Node& N, const CbtEntry& e, int index, int n) {
    const int es = N.entrySize();
    const bool shared = n == index ? equalkey(h, e, N, n) : N.sharesKey(n, n - 1);
    return shared ? es : es + N.keyLength(n);
}

int rightspan(const Node& N, int n) {
    return N.leaf() ? spanbytes(N, n, N.count() - 1) : spanbytes(N, n + 1, N.count() - 1);
}

// Splits N so that E goes into the new right node (which takes entries n.. and E).
int splitright(CbtHandle* h, int32_t n, Node N, const CbtEntry& e, int index, int32_t p, int c) {
    const int U = N.B - kNodeHeaderBytes;
    const int count = N.count();
    int split = index;
    int L = spanbytes(N, 0, split - 1);
    int R = spanbytes(N, index, count - 1);
    if (N.leaf()) {
        R += (index < count && equalkey(h, e, N, index)) ? N.entrySize() : N.entrySize() + e.keyLength;
    }
    while (R < L && split > 1) {
        const int l = costleft(h, N, e, index, split);
        if (R + l >= U) break;
        if (std::abs(L - l - R) >= std::abs(L - R)) break;
        --split;
        R += l;
        L = spanbytes(N, 0, split - 1);
    }
    int32_t sb;
    if (newrightnode(h, n, N, &sb) != 1 || movetail(h, n, N, sb, count - split) != 1) return -1;
    return nodeinsert(h, e, sb, p, c) == -1 ? -1 : 2;
}

// Splits N so that E stays in N (which keeps entries ..n - 1 and E).
int splitleft(CbtHandle* h, int32_t n, Node N, const CbtEntry& e, int index, int32_t p, int c) {
    const int U = N.B - kNodeHeaderBytes;
    const int es = N.entrySize();
    const int count = N.count();
    int split = index;
    int L = spanbytes(N, 0, index - 1) +
            ((index > 0 && equalkey(h, e, N, index - 1)) ? es : es + e.keyLength);
    int R = rightspan(N, index);
    while (R > L && split < count) {
        const int l = costright(h, N, e, index, split);
        if (L + l >= U) break;
        if (std::abs(R - l - L) >= std::abs(R - L)) break;
        ++split;
        L += l;
        R = rightspan(N, split);
    }
    assert(split < count);  // the new node never stays empty
    int32_t sb;
    if (newrightnode(h, n, N, &sb) != 1 || movetail(h, n, N, sb, count - split) != 1) return -1;
    return nodeinsert(h, e, n, p, c) == -1 ? -1 : 2;
}

int split(CbtHandle* h, int32_t n, Node N, CbtEntry e, int index, int32_t p, int c) {
    CbtTree* tree = h->tree;
    uint8_t* sepLeaf = nullptr;
    if (!N.leaf() && index == -1) {
        // E becomes the leftmost child at once; what is split in is the displaced separator.
        sepLeaf = displaceleftmost(h, N, &e, &index, 21);
        if (sepLeaf == nullptr) return -1;
    }
    const int es = N.entrySize();
    const int U = N.B - kNodeHeaderBytes;
    const int left = spanbytes(N, 0, index - 1);
    const int right = rightspan(N, index);
    const int leftWithE =
        left + ((index > 0 && equalkey(h, e, N, index - 1)) ? es : es + e.keyLength);
    const bool goRight = right < left || U <= leftWithE;
    int r = goRight ? splitright(h, n, N, e, index, p, c) : splitleft(h, n, N, e, index, p, c);
    if (sepLeaf != nullptr && releasenode(tree, sepLeaf, 21) != 1) r = -1;
    return r;
}

int overflow(CbtHandle* h, int32_t n, Node N, const CbtEntry& e, int index, int32_t p, int c) {
    const int r1 = shiftright(h, n, N, e, index, p, c);
    if (r1 == -1 || r1 == 5) return r1;
    const int r2 = shiftleft(h, n, N, e, index, p, c);
    if (r2 == -1 || r2 == 5) return r2;
    if (insertionpoint(h, N, e, &index) != 1) return -1;
    const int f = fitsforinsertion(h, N, e, index);
    if (f == -1) return -1;
    if (f == 1) {
        if (insertat(h, n, N, index, e) != 1) return -1;
        return (r1 == 4 || r2 == 4) ? 4 : 1;
    }
    return split(h, n, N, e, index, p, c);
}

// Puts E into node n, whose parent is p and whose child index there is c (p 0 at the root).
int nodeinsert(CbtHandle* h, const CbtEntry& e, int32_t n, int32_t p, int c) {
    CbtTree* tree = h->tree;
    uint8_t* d = pinnode(tree, n, 21);
    if (d == nullptr) return -1;
    Node N{d, tree->blockSize};
    int index;
    if (insertionpoint(h, N, e, &index) != 1) return finishnode(tree, d, -1, 21);
    if (N.leaf() && e.duplicates == 0) {
        const int equal = equalkeybeside(h, N, index, e);
        if (equal != 0) return finishnode(tree, d, equal == 1 ? cbtfail(17, 21) : -1, 21);
    }
    const int f = fitsforinsertion(h, N, e, index);
    int result;
    if (f == -1) {
        result = -1;
    } else if (f == 1) {
        result = insertat(h, n, N, index, e);
    } else {
        result = overflow(h, n, N, e, index, p, c);
    }
    return finishnode(tree, d, result, 21);
}

// Repairs the separators in N (block n) after the level below changed around child index j:
// every block of that run of siblings that N does not point to gets a separator.
int repairseparators(CbtHandle* h, int32_t n, int j, int32_t p, int c) {
    CbtTree* tree = h->tree;
    uint8_t* d = pinnode(tree, n, 42);
    if (d == nullptr) return -1;
    Node N{d, tree->blockSize};
    auto fail = [&]() {
        poolrelease(tree->file, d);
        return -1;
    };
    int k = j - 1 < -1 ? -1 : j - 1;
    int32_t cur;
    if (readlink(tree, N.childAt(k), Link::Next, &cur) != 1) return fail();
    ++k;
    if (k < N.count() && N.child(k) == cur) {
        if (readlink(tree, cur, Link::Next, &cur) != 1) return fail();
        ++k;
    }
    int32_t stop = 0;
    if (k < N.count()) {
        stop = N.child(k);
    } else if (N.next() != 0 && readlink(tree, N.next(), Link::Child0, &stop) != 1) {
        return fail();
    }
    int remembered = 1;
    for (int32_t steps = 0; cur != stop; ++steps) {
        if (cur == 0 || steps > tree->lastBlock) {  // the run never reaches its end: a loop
            cbtfail(20, 42);
            return fail();
        }
        CbtEntry sep;
        uint8_t* leaf = pinseparator(h, cur, 1, &sep, 42);
        if (leaf == nullptr) return fail();
        const int r = nodeinsert(h, sep, n, p, c);
        const SearchResult s = r == -1 ? SearchResult{0, 0} : nodesearch(h->compare, N, sep);
        if (releasenode(tree, leaf, 42) != 1 || r == -1) return fail();
        if (levelchanged(r)) remembered = r;
        if (s.result != 0 && s.index >= N.count()) {  // it went into N's right neighbour
            const int32_t next = N.next();
            if (releasenode(tree, d, 42) != 1) return -1;
            n = next;
            d = pinnode(tree, n, 42);
            if (d == nullptr) return -1;
            N = Node{d, tree->blockSize};
        }
        if (readlink(tree, cur, Link::Next, &cur) != 1) return fail();
    }
    return releasenode(tree, d, 42) == 1 ? remembered : -1;
}

// Puts a new root above the top level, and separators into it for every node of that level.
int growroot(CbtHandle* h) {
    CbtTree* tree = h->tree;
    for (;;) {
        const int32_t oldRoot = tree->root;
        int32_t nb;
        uint8_t* nd;
        if (allocateblock(tree, &nb, &nd) != 1) return -1;
        Node R{nd, tree->blockSize};
        initbranch(R, oldRoot, 0, 0);
        R.setCount(0);
        if (putnode(tree, nd, 38) != 1) return -1;
        tree->root = nb;
        ++tree->height;

        int32_t cur;
        if (readlink(tree, oldRoot, Link::Next, &cur) != 1) return -1;
        nd = pinnode(tree, nb, 38);
        if (nd == nullptr) return -1;
        int32_t top = nb;
        bool split = false;
        for (int32_t steps = 0; cur != 0; ++steps) {
            if (steps > tree->lastBlock) {
                poolrelease(tree->file, nd);
                return cbtfail(20, 38);
            }
            CbtEntry sep;
            uint8_t* leaf = pinseparator(h, cur, 1, &sep, 38);
            int r = leaf == nullptr ? -1 : nodeinsert(h, sep, top, 0, 0);
            if (leaf != nullptr && releasenode(tree, leaf, 38) != 1) r = -1;
            if (r == 2) {
                split = true;
                if (readlink(tree, top, Link::Next, &top) != 1) r = -1;
            }
            if (r == -1 || readlink(tree, cur, Link::Next, &cur) != 1) {
                poolrelease(tree->file, nd);
                return -1;
            }
        }
        if (releasenode(tree, nd, 38) != 1) return -1;
        if (!split) return 1;
    }
}

int firstinsertion(CbtHandle* h, const CbtEntry& e) {
    CbtTree* tree = h->tree;
    int32_t b;
    uint8_t* d;
    if (allocateblock(tree, &b, &d) != 1) return -1;
    initleaf(Node{d, tree->blockSize}, 0, 0);
    if (putnode(tree, d, 22) != 1) return cbtfail(8, 22);
    tree->root = tree->firstLeaf = tree->lastLeaf = b;
    tree->height = 1;
    return nodeinsert(h, e, b, 0, 0);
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
    uint8_t* d = pinnode(tree, neighbour, 21);
    if (d == nullptr) return -1;
    const Node other{d, tree->blockSize};
    const bool equal = other.count() > 0 && equalkey(h, e, other, atStart ? other.count() - 1 : 0);
    if (releasenode(tree, d, 21) != 1) return -1;
    return equal ? 1 : 0;
}

static int insertentry(CbtHandle* h, const CbtEntry& e) {
    CbtTree* tree = h->tree;
    if (tree->root == 0) return firstinsertion(h, e) == -1 ? -1 : 1;
    static const Descent insertion{nodeinsert, levelchanged, repairseparators, 21, 21};
    const int r = descend(h, e, insertion);
    if (r == -1) return -1;
    if (levelchanged(r) && growroot(h) != 1) return -1;
    return 1;
}

int cbtinsert(CbtHandle* handle, const void* key, uint16_t length, int32_t recordPointer,
              int duplicates) {
    cbtop = 14;
    CbtTree* tree = validhandle(handle);
    if (tree == nullptr) return -1;
    if (int(length) > maxkeylength(tree)) return -1;
    const CbtEntry e{static_cast<const uint8_t*>(key), length, recordPointer,
                     int16_t(duplicates != 0 ? 1 : 0), 0};
    return insertentry(handle, e);
}
