// Cursors: positioning a handle (find, next, previous, last), reading under its cursor, marking
// and restoring a position, and the rules by which every cursor and mark follows its entry when
// other operations insert, remove or move entries.

#include "tree.h"

namespace {

// Block and index default to -1 for the states that name no entry. Every repositioning sets walked
// back to 0, so the loop bound in enterleaf starts over.
void setcursor(CbtPosition& p, int16_t state, int32_t block = -1, int16_t index = -1) {
    p.state = state;
    p.block = block;
    p.index = index;
    p.walked = 0;
}

// Pins the leaf under a position; a cursor that names anything but a leaf is damage.
uint8_t* pinleaf(CbtTree* tree, int32_t block, CbtLocation location) {
    // The pin is released before the failure is reported, so no pin is left behind. A null return
    // covers both a failed pin and a block that is not a leaf.
    uint8_t* d = pinnode(tree, block, location);
    if (d != nullptr && !Node{d, tree->blockSize}.leaf()) {
        poolrelease(tree->file, d);
        cbtfail(kCbtErrCorrupt, location);
        return nullptr;
    }
    return d;
}

// When the cursor is not on an entry, its state is returned unchanged and nothing is read. An
// index outside the leaf's count is reported as a cursor error. On success the result is whatever
// releasenode returns, and recordPointer may be null when only the check is wanted.
int currentrecord(CbtHandle* h, int32_t* recordPointer) {
    if (h->cursor.state != kOnEntry) return h->cursor.state;
    CbtTree* tree = h->tree;
    uint8_t* d = pinleaf(tree, h->cursor.block, kCbtAtCurrent);
    if (d == nullptr) return -1;
    const Node node{d, tree->blockSize};
    if (h->cursor.index < 0 || h->cursor.index >= node.count()) {
        releasenode(tree, d, kCbtAtCurrent);
        return cbtfail(kCbtErrCursor, kCbtAtCurrent);
    }
    if (recordPointer != nullptr) *recordPointer = node.recordPointer(h->cursor.index);
    return releasenode(tree, d, kCbtAtCurrent);
}

// Puts the cursor on the first entry not less than E (skipping a reserved insertion point).
int searchtree(CbtHandle* h, const CbtEntry& e) {
    CbtTree* tree = h->tree;
    // An empty tree has no entry that is not less than E, so the cursor goes after the last entry.
    if (tree->root == 0) {
        setcursor(h->cursor, kCbtAfterLast);
        return kCbtAfterLast;
    }
    int32_t block;
    if (downtoleaf(h, &e, tree->root, &block, kCbtAtSearch) != 1) return -1;
    uint8_t* d = pinleaf(tree, block, kCbtAtSearch);
    if (d == nullptr) return -1;
    const Node node{d, tree->blockSize};
    // A result of 1 is treated as "past the end of this leaf". Then the first entry not less than
    // E is entry 0 of the next leaf, or there is none.
    const SearchResult s = nodesearch(h->compare, node, e);
    // The next link is read while the leaf is still pinned, because the node data must not be used
    // after releasenode.
    const int32_t next = node.next();
    if (releasenode(tree, d, kCbtAtSearch) != 1) return -1;
    if (s.result != 1) {
        setcursor(h->cursor, kOnEntry, block, int16_t(s.index));
    } else if (next != 0) {
        setcursor(h->cursor, kOnEntry, next, 0);
    } else {
        setcursor(h->cursor, kCbtAfterLast);
        return kCbtAfterLast;
    }
    return 1;
}

// Compares a key with the one under the cursor: found when equal, found-after when not (or when
// it cannot be read).
int comparekeyatcursor(CbtHandle* h, const void* key, uint16_t length) {
    CbtTree* tree = h->tree;
    uint8_t* d = pinleaf(tree, h->cursor.block, kCbtAtCursorCompare);
    // This helper never returns -1. An unreadable leaf or a bad index counts as found-after, and
    // the error is left only in the failure record.
    if (d == nullptr) return kCbtFoundAfter;
    const Node node{d, tree->blockSize};
    int result = kCbtFoundAfter;
    if (h->cursor.index < 0 || h->cursor.index >= node.count()) {
        cbtfail(kCbtErrCursor, kCbtAtCursorCompare);
    } else if (h->compare(static_cast<const uint8_t*>(key), length, node.key(h->cursor.index),
                          node.keyLength(h->cursor.index)) == 0) {
        result = kCbtFound;
    }
    releasenode(tree, d, kCbtAtCursorCompare);
    return result;
}

int last(CbtHandle* h, int32_t* recordPointer) {
    CbtTree* tree = h->tree;
    // An empty tree gives before-first, so cbtprev from after-last on an empty tree also ends
    // before the first entry.
    if (tree->root == 0) {
        setcursor(h->cursor, kCbtBeforeFirst);
        return kCbtBeforeFirst;
    }
    uint8_t* d = pinleaf(tree, tree->lastLeaf, kCbtAtLast);
    if (d == nullptr) return -1;
    const Node node{d, tree->blockSize};
    // If the leaf has zero entries, the index becomes -1, and currentrecord then reports a cursor
    // error.
    int index = node.count() - 1;
    // Reserved entries at the end are not records; the scan stays inside the last leaf.
    while (index > 0 && node.reserved(index)) --index;
    setcursor(h->cursor, kOnEntry, tree->lastLeaf, int16_t(index));
    if (releasenode(tree, d, kCbtAtLast) != 1) return -1;
    return currentrecord(h, recordPointer);
}

// Counts one more leaf entered by a walk in `direction` (1 next, -1 previous); a walk that
// enters more leaves than the file has blocks follows a chain that loops: a corrupt tree.
int enterleaf(CbtTree* tree, CbtPosition& p, int direction, CbtLocation location) {
    // The signed count is kept only while the walk goes the same way, and a turn starts it over.
    // For example, walked 3 going forward, then a step back, gives 0 and then -1. With lastBlock
    // 4, the fourth forward entry reaches walked 4, and the fifth fails as corrupt. The int64
    // product cannot overflow.
    const int32_t walked = p.walked * direction > 0 ? p.walked : 0;
    if (int64_t{walked} * direction >= tree->lastBlock) return cbtfail(kCbtErrCorrupt, location);
    p.walked = walked + direction;
    return 1;
}

template <typename Fn>
void forEachPosition(CbtTree* tree, Fn fn) {
    // Every handle on the same tree is visited, and both its cursor and its mark are adjusted, but
    // only positions that are on an entry.
    for (CbtHandle* h = firsthandle(); h != nullptr; h = h->next) {
        if (h->tree != tree) continue;
        if (h->cursor.state == kOnEntry) fn(h->cursor);
        if (h->mark.state == kOnEntry) fn(h->mark);
    }
}

}  // namespace

// ---- cursor maintenance ----

void cursorsinserted(CbtTree* tree, int32_t leaf, int index) {
    forEachPosition(tree, [&](CbtPosition& p) {
        // Positions at or after the insertion point move up one, so each one stays on its own
        // entry. For example, inserting at 2 moves a cursor at 2 to 3.
        if (p.block == leaf && p.index >= index) ++p.index;
    });
}

// Positions after the removed index move down one. A position on the removed index itself stays
// where it is and now names the entry that slid into its slot. The exception is when that index
// equals `remaining`: the removed entry was the last one, so the position goes to the next leaf or
// after the last entry. For example, in [a b c], removing c at 2 (remaining 2) moves a cursor at 2
// to entry 0 of the next leaf.
void cursorsremoved(CbtTree* tree, int32_t leaf, int index, int remaining, int32_t next) {
    forEachPosition(tree, [&](CbtPosition& p) {
        if (p.block != leaf) return;
        if (p.index > index) {
            --p.index;
        } else if (p.index == remaining) {  // on the removed entry, which was the leaf's last
            if (next != 0) {
                setcursor(p, kOnEntry, next, 0);
            } else {
                setcursor(p, kCbtAfterLast);
            }
        }
    });
}

void cursorsmoved(CbtTree* tree, int32_t from, int fromIndex, int32_t to, int toIndex) {
    forEachPosition(tree, [&](CbtPosition& p) {
        // Only a position exactly on the moved entry follows it. Its neighbours are left to the
        // insert and remove adjustments.
        if (p.block == from && p.index == fromIndex) setcursor(p, kOnEntry, to, int16_t(toIndex));
    });
}

void cursorsleaffreed(CbtTree* tree, int32_t leaf, int32_t next) {
    // Every position in the freed leaf moves to the first entry of the next leaf, or after the
    // last entry when there is no next leaf.
    forEachPosition(tree, [&](CbtPosition& p) {
        if (p.block != leaf) return;
        if (next != 0) {
            setcursor(p, kOnEntry, next, 0);
        } else {
            setcursor(p, kCbtAfterLast);
        }
    });
}

void cursorssplit(CbtTree* tree, int32_t leaf, int kept, int32_t right) {
    forEachPosition(tree, [&](CbtPosition& p) {
        // Positions at or past the split point move to the right leaf, renumbered from 0. For
        // example, with kept 3, index 4 becomes index 1 in `right`.
        if (p.block == leaf && p.index >= kept) {
            setcursor(p, kOnEntry, right, int16_t(p.index - kept));
        }
    });
}

void cursorsmerged(CbtTree* tree, int32_t right, int32_t left, int leftCount) {
    forEachPosition(tree, [&](CbtPosition& p) {
        // Entries of the right node are appended after the left node's entries. For example, with
        // leftCount 5, index 2 becomes index 7 in `left`.
        if (p.block == right) setcursor(p, kOnEntry, left, int16_t(p.index + leftCount));
    });
}

void cursorsallocated(CbtTree* tree) {
    // Each block allocation restarts every walk count. Leaves entered across splits and reused
    // blocks therefore never add up towards the loop bound.
    forEachPosition(tree, [](CbtPosition& p) { p.walked = 0; });
}

int cbtfind(CbtHandle* handle, const void* key, uint16_t length, int32_t* recordPointer) {
    // cbtop is set first so that any failure below is reported against this operation.
    cbtop = kCbtOpFind;
    if (validhandle(handle) == nullptr) return -1;
    // The entry carries record pointer 0. The result is the search's state when the cursor lands
    // on no entry, otherwise found or found-after. The return value of currentrecord is not
    // checked, so a failed read can still yield a compare result.
    const CbtEntry e{static_cast<const uint8_t*>(key), length, 0};
    const int r = searchtree(handle, e);
    if (r != 1) return r;
    currentrecord(handle, recordPointer);
    return comparekeyatcursor(handle, key, length);
}

int cbtfindexact(CbtHandle* handle, const void* key, uint16_t length, int32_t* recordPointer) {
    cbtop = kCbtOpFindExact;
    if (validhandle(handle) == nullptr) return -1;
    // recordPointer is read as the wanted pointer and then overwritten with the one found, so it
    // must not be null.
    const int32_t wanted = *recordPointer;
    const CbtEntry e{static_cast<const uint8_t*>(key), length, wanted};
    const int r = searchtree(handle, e);
    if (r != 1) return r;
    int32_t found = 0;
    if (currentrecord(handle, &found) != 1) return -1;
    *recordPointer = found;
    // The result is found only when both the key and the record pointer match. A wrong pointer
    // under an equal key gives found-after.
    return comparekeyatcursor(handle, key, length) == kCbtFound && found == wanted ? kCbtFound
                                                                                   : kCbtFoundAfter;
}

int cbtnext(CbtHandle* handle, int32_t* recordPointer) {
    cbtop = kCbtOpNext;
    CbtTree* tree = validhandle(handle);
    if (tree == nullptr) return -1;
    CbtPosition& c = handle->cursor;
    if (c.state == kCbtAfterLast) return kCbtAfterLast;
    if (c.state == kCbtBeforeFirst) {
        if (tree->root == 0) {
            setcursor(c, kCbtAfterLast);
            return kCbtAfterLast;
        }
        // From before-first, the walk starts at entry 0 of the first leaf.
        setcursor(c, kOnEntry, tree->firstLeaf, 0);
    } else {
        uint8_t* d = pinleaf(tree, c.block, kCbtAtNext);
        if (d == nullptr) return -1;
        const Node node{d, tree->blockSize};
        // The index is compared against count - 1, so the cursor is leaving the leaf when it is on
        // the last entry or beyond it.
        const bool leaving = c.index >= node.count() - 1;
        const int32_t next = node.next();
        if (releasenode(tree, d, kCbtAtNext) != 1) return -1;
        if (!leaving) {
            ++c.index;
        } else if (next == 0) {
            setcursor(c, kCbtAfterLast);
            return kCbtAfterLast;
        } else {
            // The walk is counted before the block changes. If the count fails, the cursor stays
            // on the leaf it was leaving.
            if (enterleaf(tree, c, 1, kCbtAtNext) != 1) return -1;
            c.block = next;
            c.index = 0;
        }
    }
    return currentrecord(handle, recordPointer);
}

int cbtprev(CbtHandle* handle, int32_t* recordPointer) {
    cbtop = kCbtOpPrev;
    CbtTree* tree = validhandle(handle);
    if (tree == nullptr) return -1;
    CbtPosition& c = handle->cursor;
    if (c.state == kCbtBeforeFirst) return kCbtBeforeFirst;
    // From after-last, a step back lands on the last record, with the same handling as cbtlast.
    if (c.state == kCbtAfterLast) return last(handle, recordPointer);
    uint8_t* d = pinleaf(tree, c.block, kCbtAtPrev);
    if (d == nullptr) return -1;
    // Inside the leaf the index only moves down. The pin is needed only to confirm that the block
    // is a leaf.
    if (c.index > 0) {
        --c.index;
        if (releasenode(tree, d, kCbtAtPrev) != 1) return -1;
    } else {
        const int32_t prev = Node{d, tree->blockSize}.prev();
        if (releasenode(tree, d, kCbtAtPrev) != 1) return -1;
        if (prev == 0) {
            setcursor(c, kCbtBeforeFirst);
            return kCbtBeforeFirst;
        }
        if (enterleaf(tree, c, -1, kCbtAtPrev) != 1) return -1;
        uint8_t* p = pinleaf(tree, prev, kCbtAtPrev);
        if (p == nullptr) return -1;  // still on the first entry of the leaf it was leaving
        c.block = prev;
        // The cursor lands on the last entry of the previous leaf. A leaf with zero entries gives
        // -1, which currentrecord reports.
        c.index = int16_t(Node{p, tree->blockSize}.count() - 1);
        if (releasenode(tree, p, kCbtAtPrev) != 1) return -1;
    }
    return currentrecord(handle, recordPointer);
}

int cbtlast(CbtHandle* handle, int32_t* recordPointer) {
    cbtop = kCbtOpLast;
    if (validhandle(handle) == nullptr) return -1;
    return last(handle, recordPointer);
}

int cbtcurrent(CbtHandle* handle, int32_t* recordPointer) {
    cbtop = kCbtOpCurrent;
    if (validhandle(handle) == nullptr) return -1;
    return currentrecord(handle, recordPointer);
}

namespace {

// The key under the cursor, for cbtgetkey and cbtkeylen.
template <typename Fn>
int withkeyatcursor(CbtHandle* handle, Fn fn) {
    // `fn` is called while the leaf is pinned. The key pointer it receives is valid only inside
    // that call.
    CbtTree* tree = validhandle(handle);
    if (tree == nullptr) return -1;
    if (handle->cursor.state != kOnEntry) return handle->cursor.state;
    uint8_t* d = pinleaf(tree, handle->cursor.block, kCbtAtCursorKey);
    if (d == nullptr) return -1;
    const Node node{d, tree->blockSize};
    const int index = handle->cursor.index;
    if (index < 0 || index >= node.count()) {
        releasenode(tree, d, kCbtAtCursorKey);
        return cbtfail(kCbtErrCursor, kCbtAtCursorKey);
    }
    fn(node.key(index), node.keyLength(index));
    return releasenode(tree, d, kCbtAtCursorKey);
}

}  // namespace

int cbtgetkey(CbtHandle* handle, void* buffer, uint16_t bufferLength) {
    cbtop = kCbtOpGetKey;
    return withkeyatcursor(handle, [&](const uint8_t* key, uint16_t length) {
        // At most bufferLength bytes are copied, and a terminating 0 is added only when there is
        // room. A 5-byte key copies into a 5-byte buffer with no terminator, while a 6-byte buffer
        // gets a 0 at offset 5.
        const uint16_t n = length < bufferLength ? length : bufferLength;
        std::memcpy(buffer, key, n);
        if (length < bufferLength) static_cast<uint8_t*>(buffer)[length] = 0;
    });
}

int cbtkeylen(CbtHandle* handle, uint16_t* length) {
    cbtop = kCbtOpKeyLength;
    return withkeyatcursor(handle, [&](const uint8_t*, uint16_t keyLength) { *length = keyLength; });
}

int cbtmark(CbtHandle* handle) {
    cbtop = kCbtOpMark;
    if (validhandle(handle) == nullptr) return -1;
    // The whole position is copied, including a non-entry state and the walk count. Later tree
    // changes move the mark just as they move the cursor.
    handle->mark = handle->cursor;
    return 1;
}

int cbtrestore(CbtHandle* handle, int32_t* recordPointer) {
    cbtop = kCbtOpRestore;
    if (validhandle(handle) == nullptr) return -1;
    if (handle->mark.state == kUnmarked) return cbtfail(kCbtErrNoMark, kCbtAtRestore);
    // The cursor is saved so that a failed read can put it back. It is not put back when the mark
    // names a non-entry state.
    const CbtPosition kept = handle->cursor;
    handle->cursor = handle->mark;
    if (handle->cursor.state != kOnEntry) return handle->cursor.state;
    const int r = currentrecord(handle, recordPointer);
    if (r == -1) handle->cursor = kept;
    return r;
}

// Used by replacement: the leaf where E belongs and whether E is there.
int locateentry(CbtHandle* h, const CbtEntry& e, int32_t* leaf, int* index, bool* present) {
    CbtTree* tree = h->tree;
    // Unlike searchtree, an empty tree is an error here and not an after-last state.
    if (tree->root == 0) return cbtfail(kCbtErrEmpty, kCbtAtSearch);
    if (downtoleaf(h, &e, tree->root, leaf, kCbtAtSearch) != 1) return -1;
    uint8_t* d = pinleaf(tree, *leaf, kCbtAtSearch);
    if (d == nullptr) return -1;
    const SearchResult s = nodesearch(h->compare, Node{d, tree->blockSize}, e);
    *index = s.index;
    *present = s.result == 0;
    // A missing entry is recorded as an error, but the result is still releasenode's. This lets
    // the caller use leaf and index as the place where E would go.
    if (!*present) cbtfail(kCbtErrNoEntry, kCbtAtSearch);
    return releasenode(tree, d, kCbtAtSearch);
}
