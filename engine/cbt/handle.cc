// Trees and handles: creating, opening, flushing and closing tree files; positioning cursors and
// reading under them; and the rules by which cursors follow entries that other operations move.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>

#include "tree.h"

namespace {

CbtTree* openTrees = nullptr;      // newest first
CbtHandle* openHandles = nullptr;  // newest first

CbtTree* findtree(const char* name) {
    for (CbtTree* t = openTrees; t != nullptr; t = t->next) {
        if (t->name == name) return t;
    }
    return nullptr;
}

bool treeIsOpen(const CbtTree* tree) {
    for (CbtTree* t = openTrees; t != nullptr; t = t->next) {
        if (t == tree) return true;
    }
    return false;
}

void unlinktree(CbtTree* tree) {
    for (CbtTree** link = &openTrees; *link != nullptr; link = &(*link)->next) {
        if (*link == tree) {
            *link = tree->next;
            return;
        }
    }
}

void unlinkhandle(CbtHandle* handle) {
    for (CbtHandle** link = &openHandles; *link != nullptr; link = &(*link)->next) {
        if (*link == handle) {
            *link = handle->next;
            return;
        }
    }
}

uint16_t headerchecksum(const uint8_t* block) {
    uint16_t x = 0;
    for (int offset = 0; offset < 24; offset += 2) x ^= GetU16(block + offset);
    return x;
}

void writeheader(CbtTree* tree, uint8_t* block) {
    PutU16(block, tree->blockSize);
    PutU32(block + 2, uint32_t(tree->root));
    PutU32(block + 6, uint32_t(tree->lastBlock));
    PutU32(block + 10, uint32_t(tree->firstLeaf));
    PutU32(block + 14, uint32_t(tree->lastLeaf));
    PutU32(block + 18, uint32_t(tree->freeList));
    PutU16(block + 22, tree->height);
    tree->checksum = headerchecksum(block);
    PutU16(block + 24, tree->checksum);
}

void readheader(CbtTree* tree, const uint8_t* block) {
    tree->blockSize = GetU16(block);
    tree->root = int32_t(GetU32(block + 2));
    tree->lastBlock = int32_t(GetU32(block + 6));
    tree->firstLeaf = int32_t(GetU32(block + 10));
    tree->lastLeaf = int32_t(GetU32(block + 14));
    tree->freeList = int32_t(GetU32(block + 18));
    tree->height = GetU16(block + 22);
    tree->checksum = GetU16(block + 24);
}

// A header whose checksum matches can still describe a tree that the file does not hold.
bool soundheader(const CbtTree* tree, const char* name) {
    struct stat st;
    if (stat(name, &st) != 0) return false;
    const int32_t last = tree->lastBlock;
    const auto inRange = [last](int32_t b) { return b >= 0 && b <= last; };
    if (tree->blockSize < 33 || last < 0) return false;
    if ((int64_t(last) + 1) * tree->blockSize > st.st_size) return false;
    if (!inRange(tree->root) || !inRange(tree->firstLeaf) || !inRange(tree->lastLeaf) ||
        !inRange(tree->freeList) || tree->height > kMaxHeight) {
        return false;
    }
    const bool empty = tree->root == 0;
    return empty == (tree->height == 0) && empty == (tree->firstLeaf == 0) &&
           empty == (tree->lastLeaf == 0);
}

// Makes the descriptor and the handle of cbtcreate / cbtopen; the tree is shared when open.
CbtHandle* makehandle(const char* name, CbtCompare compare, CbtTree** tree, bool* madeTree) {
    *tree = findtree(name);
    *madeTree = *tree == nullptr;
    if (*madeTree) {
        *tree = new (std::nothrow) CbtTree;
        if (*tree == nullptr) {
            cbtfail(5, 6);
            return nullptr;
        }
        (*tree)->name = name;
    }
    CbtHandle* handle = new (std::nothrow) CbtHandle;
    if (handle == nullptr) {
        if (*madeTree) delete *tree;
        cbtfail(5, 11);
        return nullptr;
    }
    handle->tree = *tree;
    handle->compare = compare != nullptr ? compare : cbtcompare;
    return handle;
}

void publish(CbtHandle* handle, bool madeTree) {
    CbtTree* tree = handle->tree;
    if (madeTree) {
        tree->next = openTrees;
        openTrees = tree;
    }
    handle->next = openHandles;
    openHandles = handle;
    ++tree->opens;
}

CbtHandle* abandon(CbtHandle* handle, CbtTree* tree, bool madeTree) {
    if (madeTree) delete tree;
    delete handle;
    return nullptr;
}

int flushtree(CbtTree* tree) {
    int kind = 0, location = 0;
    if (poolflush(tree->file) != 1) {
        kind = 10;
        location = 49;
    }
    // The header goes last, so that it never describes blocks that are not on disk yet.
    uint8_t* d = poolget(tree->file, 0);
    if (d == nullptr) {
        if (kind == 0) kind = 6, location = 8;
    } else {
        writeheader(tree, d);
        if (poolput(tree->file, d, 1) != 1 && kind == 0) kind = 8, location = 8;
    }
    return kind == 0 ? 1 : cbtfail(kind, location);
}

void setcursor(CbtPosition& p, int16_t state, int32_t block = -1, int16_t index = -1) {
    p.state = state;
    p.block = block;
    p.index = index;
}

// Pins the leaf under a position; a cursor that names anything but a leaf is damage.
uint8_t* pinleaf(CbtTree* tree, int32_t block, int location) {
    uint8_t* d = pinnode(tree, block, location);
    if (d != nullptr && !Node{d, tree->blockSize}.leaf()) {
        poolrelease(tree->file, d);
        cbtfail(20, location);
        return nullptr;
    }
    return d;
}

int currentrecord(CbtHandle* h, int32_t* recordPointer) {
    if (h->cursor.state != 1) return h->cursor.state;
    CbtTree* tree = h->tree;
    uint8_t* d = pinleaf(tree, h->cursor.block, 13);
    if (d == nullptr) return -1;
    const Node node{d, tree->blockSize};
    if (h->cursor.index < 0 || h->cursor.index >= node.count()) {
        releasenode(tree, d, 13);
        return cbtfail(16, 13);
    }
    if (recordPointer != nullptr) *recordPointer = node.recordPointer(h->cursor.index);
    return releasenode(tree, d, 13);
}

// Puts the cursor on the first entry not less than E (skipping a reserved insertion point).
int searchtree(CbtHandle* h, const CbtEntry& e) {
    CbtTree* tree = h->tree;
    if (tree->root == 0) {
        setcursor(h->cursor, -3);
        return -3;
    }
    int32_t block;
    if (downtoleaf(h, &e, tree->root, &block, 20) != 1) return -1;
    uint8_t* d = pinleaf(tree, block, 20);
    if (d == nullptr) return -1;
    const Node node{d, tree->blockSize};
    const SearchResult s = nodesearch(h->compare, node, e);
    const int32_t next = node.next();
    if (releasenode(tree, d, 20) != 1) return -1;
    if (s.result != 1) {
        setcursor(h->cursor, 1, block, int16_t(s.index));
    } else if (next != 0) {
        setcursor(h->cursor, 1, next, 0);
    } else {
        setcursor(h->cursor, -3);
        return -3;
    }
    return 1;
}

// Compares a key with the one under the cursor: 2 equal, 3 not (or not readable).
int comparekeyatcursor(CbtHandle* h, const void* key, uint16_t length) {
    CbtTree* tree = h->tree;
    uint8_t* d = pinleaf(tree, h->cursor.block, 19);
    if (d == nullptr) return 3;
    const Node node{d, tree->blockSize};
    int result = 3;
    if (h->cursor.index < 0 || h->cursor.index >= node.count()) {
        cbtfail(16, 19);
    } else if (h->compare(static_cast<const uint8_t*>(key), length, node.key(h->cursor.index),
                          node.keyLength(h->cursor.index)) == 0) {
        result = 2;
    }
    releasenode(tree, d, 19);
    return result;
}

int last(CbtHandle* h, int32_t* recordPointer) {
    CbtTree* tree = h->tree;
    if (tree->root == 0) {
        setcursor(h->cursor, -2);
        return -2;
    }
    uint8_t* d = pinleaf(tree, tree->lastLeaf, 14);
    if (d == nullptr) return -1;
    const Node node{d, tree->blockSize};
    int index = node.count() - 1;
    // Reserved entries at the end are not records; the scan stays inside the last leaf.
    while (index > 0 && node.reserved(index)) --index;
    setcursor(h->cursor, 1, tree->lastLeaf, int16_t(index));
    if (releasenode(tree, d, 14) != 1) return -1;
    return currentrecord(h, recordPointer);
}

template <typename Fn>
void forEachPosition(CbtTree* tree, Fn fn) {
    for (CbtHandle* h = openHandles; h != nullptr; h = h->next) {
        if (h->tree != tree) continue;
        if (h->cursor.state == 1) fn(h->cursor);
        if (h->mark.state == 1) fn(h->mark);
    }
}

}  // namespace

// ---- validation and the list of handles ----

CbtTree* validhandle(CbtHandle* handle) {
    for (CbtHandle* h = openHandles; h != nullptr; h = h->next) {
        if (h != handle) continue;
        if (!treeIsOpen(h->tree)) {
            cbtfail(14, 10);
            return nullptr;
        }
        return h->tree;
    }
    cbtfail(15, 10);
    return nullptr;
}

CbtHandle* firsthandle() { return openHandles; }

void forgethandle(CbtHandle* handle) {
    unlinkhandle(handle);
    --handle->tree->opens;
    delete handle;
}

void forgettrees() {
    while (openTrees != nullptr) {
        CbtTree* tree = openTrees;
        openTrees = tree->next;
        pooldetach(tree->file);
        delete tree;
    }
}

// ---- cursor maintenance ----

void cursorsinserted(CbtTree* tree, int32_t leaf, int index) {
    forEachPosition(tree, [&](CbtPosition& p) {
        if (p.block == leaf && p.index >= index) ++p.index;
    });
}

void cursorsremoved(CbtTree* tree, int32_t leaf, int index, int remaining, int32_t next) {
    forEachPosition(tree, [&](CbtPosition& p) {
        if (p.block != leaf) return;
        if (p.index > index) {
            --p.index;
        } else if (p.index == remaining) {  // on the removed entry, which was the leaf's last
            if (next != 0) {
                setcursor(p, 1, next, 0);
            } else {
                setcursor(p, -3);
            }
        }
    });
}

void cursorsmoved(CbtTree* tree, int32_t from, int fromIndex, int32_t to, int toIndex) {
    forEachPosition(tree, [&](CbtPosition& p) {
        if (p.block == from && p.index == fromIndex) setcursor(p, 1, to, int16_t(toIndex));
    });
}

void cursorsleaffreed(CbtTree* tree, int32_t leaf, int32_t next) {
    forEachPosition(tree, [&](CbtPosition& p) {
        if (p.block != leaf) return;
        if (next != 0) {
            setcursor(p, 1, next, 0);
        } else {
            setcursor(p, -3);
        }
    });
}

void cursorssplit(CbtTree* tree, int32_t leaf, int kept, int32_t right) {
    forEachPosition(tree, [&](CbtPosition& p) {
        if (p.block == leaf && p.index >= kept) setcursor(p, 1, right, int16_t(p.index - kept));
    });
}

void cursorsmerged(CbtTree* tree, int32_t right, int32_t left, int leftCount) {
    forEachPosition(tree, [&](CbtPosition& p) {
        if (p.block == right) setcursor(p, 1, left, int16_t(p.index + leftCount));
    });
}

// ---- the interface ----

CbtHandle* cbtcreate(const char* name, CbtCompare compare, uint16_t blockSize) {
    cbtop = 4;
    cbterrno = cbterrloc = 0;
    if (blockSize == 0) {
        blockSize = 512;
    } else if (blockSize < 33) {
        blockSize = 33;
    }
    if (cbtpoolblocksize < int(blockSize)) {
        cbtfail(13, 9);
        return nullptr;
    }
    if (cbtpool == nullptr) {
        cbtfail(3, 1);
        return nullptr;
    }
    // Truncating a file that other handles have open would pull it from under them.
    if (name == nullptr || findtree(name) != nullptr) {
        cbtfail(1, 1);
        return nullptr;
    }
    CbtTree* tree;
    bool madeTree;
    CbtHandle* handle = makehandle(name, compare, &tree, &madeTree);
    if (handle == nullptr) return nullptr;

    const int fd = open(name, O_RDWR | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) {
        cbtfail(1, 1);
        return abandon(handle, tree, madeTree);
    }
    uint8_t size[2];
    PutU16(size, blockSize);
    const bool written = write(fd, size, 2) == 2;
    if (close(fd) != 0 || !written) {
        cbtfail(8, 1);
        return abandon(handle, tree, madeTree);
    }
    tree->file = poolattach(name, cbtpool);
    if (tree->file == nullptr) {
        cbtfail(2, 2);
        return abandon(handle, tree, madeTree);
    }
    tree->blockSize = blockSize;
    uint8_t* d = poolnew(tree->file, 0);
    if (d == nullptr) {
        cbtfail(7, 9);
    } else {
        writeheader(tree, d);
        if (poolput(tree->file, d, 1) != 1) cbtfail(8, 9);
    }
    if (cbterrno != 0) {
        pooldetach(tree->file);
        return abandon(handle, tree, madeTree);
    }
    publish(handle, madeTree);
    return handle;
}

CbtHandle* cbtopen(const char* name, CbtCompare compare) {
    cbtop = 6;
    cbterrno = cbterrloc = 0;
    if (cbtpool == nullptr) {
        cbtfail(3, 2);
        return nullptr;
    }
    if (name == nullptr) {
        cbtfail(2, 2);
        return nullptr;
    }
    CbtTree* tree;
    bool madeTree;
    CbtHandle* handle = makehandle(name, compare, &tree, &madeTree);
    if (handle == nullptr) return nullptr;
    if (tree->opens == 0) {
        tree->file = poolattach(name, cbtpool);
        if (tree->file == nullptr) {
            cbtfail(poolerrno == 7 ? 13 : 2, 2);
            return abandon(handle, tree, madeTree);
        }
        uint8_t* d = poolget(tree->file, 0);
        if (d == nullptr) {
            cbtfail(6, 7);
        } else {
            if (headerchecksum(d) != GetU16(d + 24)) {
                cbtfail(12, 7);
            } else {
                readheader(tree, d);
                if (!soundheader(tree, name)) cbtfail(20, 7);
            }
            poolrelease(tree->file, d);
        }
        if (cbterrno != 0) {
            pooldetach(tree->file);
            return abandon(handle, tree, madeTree);
        }
    }
    publish(handle, madeTree);
    return handle;
}

int cbtflush(CbtHandle* handle) {
    cbtop = 5;
    cbterrno = cbterrloc = 0;
    CbtTree* tree = validhandle(handle);
    return tree == nullptr ? -1 : flushtree(tree);
}

int cbtclose(CbtHandle* handle) {
    cbtop = 3;
    cbterrno = cbterrloc = 0;
    CbtTree* tree = validhandle(handle);
    if (tree == nullptr || flushtree(tree) != 1) return -1;
    forgethandle(handle);
    if (tree->opens > 0) return 1;
    unlinktree(tree);
    const int detached = pooldetach(tree->file);
    delete tree;
    return detached == 1 ? 1 : cbtfail(11, 18);
}

int cbtfind(CbtHandle* handle, const void* key, uint16_t length, int32_t* recordPointer) {
    cbtop = 17;
    if (validhandle(handle) == nullptr) return -1;
    const CbtEntry e{static_cast<const uint8_t*>(key), length, 0};
    const int r = searchtree(handle, e);
    if (r != 1) return r;
    currentrecord(handle, recordPointer);
    return comparekeyatcursor(handle, key, length);
}

int cbtfindexact(CbtHandle* handle, const void* key, uint16_t length, int32_t* recordPointer) {
    cbtop = 18;
    if (validhandle(handle) == nullptr) return -1;
    const int32_t wanted = *recordPointer;
    const CbtEntry e{static_cast<const uint8_t*>(key), length, wanted};
    const int r = searchtree(handle, e);
    if (r != 1) return r;
    int32_t found = 0;
    if (currentrecord(handle, &found) != 1) return -1;
    *recordPointer = found;
    return comparekeyatcursor(handle, key, length) == 2 && found == wanted ? 2 : 3;
}

int cbtnext(CbtHandle* handle, int32_t* recordPointer) {
    cbtop = 9;
    CbtTree* tree = validhandle(handle);
    if (tree == nullptr) return -1;
    CbtPosition& c = handle->cursor;
    if (c.state == -3) return -3;
    if (c.state == -2) {
        if (tree->root == 0) {
            setcursor(c, -3);
            return -3;
        }
        setcursor(c, 1, tree->firstLeaf, 0);
    } else {
        uint8_t* d = pinleaf(tree, c.block, 16);
        if (d == nullptr) return -1;
        const Node node{d, tree->blockSize};
        if (c.index >= node.count() - 1) {
            c.block = node.next();
            c.index = 0;
        } else {
            ++c.index;
        }
        if (releasenode(tree, d, 16) != 1) return -1;
        if (c.block == 0) {
            setcursor(c, -3);
            return -3;
        }
    }
    return currentrecord(handle, recordPointer);
}

int cbtprev(CbtHandle* handle, int32_t* recordPointer) {
    cbtop = 10;
    CbtTree* tree = validhandle(handle);
    if (tree == nullptr) return -1;
    CbtPosition& c = handle->cursor;
    if (c.state == -2) return -2;
    if (c.state == -3) return last(handle, recordPointer);
    uint8_t* d = pinleaf(tree, c.block, 17);
    if (d == nullptr) return -1;
    if (c.index > 0) {
        --c.index;
        if (releasenode(tree, d, 17) != 1) return -1;
    } else {
        const int32_t prev = Node{d, tree->blockSize}.prev();
        if (releasenode(tree, d, 17) != 1) return -1;
        if (prev == 0) {
            setcursor(c, -2);
            return -2;
        }
        uint8_t* p = pinleaf(tree, prev, 17);
        if (p == nullptr) {
            c.index = 0;  // back on the first entry of the leaf it was leaving
            return -1;
        }
        setcursor(c, 1, prev, int16_t(Node{p, tree->blockSize}.count() - 1));
        if (releasenode(tree, p, 17) != 1) return -1;
    }
    return currentrecord(handle, recordPointer);
}

int cbtlast(CbtHandle* handle, int32_t* recordPointer) {
    cbtop = 8;
    if (validhandle(handle) == nullptr) return -1;
    return last(handle, recordPointer);
}

int cbtcurrent(CbtHandle* handle, int32_t* recordPointer) {
    cbtop = 11;
    if (validhandle(handle) == nullptr) return -1;
    return currentrecord(handle, recordPointer);
}

namespace {

// The key under the cursor, for cbtgetkey and cbtkeylen.
template <typename Fn>
int withkeyatcursor(CbtHandle* handle, Fn fn) {
    CbtTree* tree = validhandle(handle);
    if (tree == nullptr) return -1;
    if (handle->cursor.state != 1) return handle->cursor.state;
    uint8_t* d = pinleaf(tree, handle->cursor.block, 15);
    if (d == nullptr) return -1;
    const Node node{d, tree->blockSize};
    const int index = handle->cursor.index;
    if (index < 0 || index >= node.count()) {
        releasenode(tree, d, 15);
        return cbtfail(16, 15);
    }
    fn(node.key(index), node.keyLength(index));
    return releasenode(tree, d, 15);
}

}  // namespace

int cbtgetkey(CbtHandle* handle, void* buffer, uint16_t bufferLength) {
    cbtop = 12;
    return withkeyatcursor(handle, [&](const uint8_t* key, uint16_t length) {
        const uint16_t n = length < bufferLength ? length : bufferLength;
        std::memcpy(buffer, key, n);
        if (length < bufferLength) static_cast<uint8_t*>(buffer)[length] = 0;
    });
}

int cbtkeylen(CbtHandle* handle, uint16_t* length) {
    cbtop = 13;
    return withkeyatcursor(handle, [&](const uint8_t*, uint16_t keyLength) { *length = keyLength; });
}

int cbtmark(CbtHandle* handle) {
    cbtop = 19;
    if (validhandle(handle) == nullptr) return -1;
    handle->mark = handle->cursor;
    return 1;
}

int cbtrestore(CbtHandle* handle, int32_t* recordPointer) {
    cbtop = 20;
    if (validhandle(handle) == nullptr) return -1;
    if (handle->mark.state == -1) return cbtfail(22, 50);
    const CbtPosition kept = handle->cursor;
    handle->cursor = handle->mark;
    if (handle->cursor.state != 1) return handle->cursor.state;
    const int r = currentrecord(handle, recordPointer);
    if (r == -1) handle->cursor = kept;
    return r;
}

// Used by replacement: the leaf where E belongs and whether E is there.
int locateentry(CbtHandle* h, const CbtEntry& e, int32_t* leaf, int* index, bool* present) {
    CbtTree* tree = h->tree;
    if (tree->root == 0) return cbtfail(19, 20);
    if (downtoleaf(h, &e, tree->root, leaf, 20) != 1) return -1;
    uint8_t* d = pinleaf(tree, *leaf, 20);
    if (d == nullptr) return -1;
    const SearchResult s = nodesearch(h->compare, Node{d, tree->blockSize}, e);
    *index = s.index;
    *present = s.result == 0;
    if (!*present) cbtfail(21, 20);
    return releasenode(tree, d, 20);
}
