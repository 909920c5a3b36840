// Trees and handles: creating, opening, flushing and closing tree files, and the lists of open
// trees and handles by which every handle is checked before use.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <new>

#include "posix_io.h"
#include "tree.h"

namespace {

// One descriptor per file name, shared by every handle opened on that name; `publish` pushes a new
// tree at the front and `unlinktree` takes it off when its last handle goes.
CbtTree* openTrees = nullptr;      // newest first
// Every public call first looks its handle up here by address in `validhandle`, so a pointer that
// was never published or was already forgotten is refused rather than used.
CbtHandle* openHandles = nullptr;  // newest first

// Lets a second open of the same name reuse the tree already held, with its file and header,
// instead of attaching and reading block 0 again.
CbtTree* findtree(const char* name) {
    for (CbtTree* t = openTrees; t != nullptr; t = t->next) {
        if (t->name == name) return t;
    }
    return nullptr;
}

// Compares addresses only and never dereferences `tree`, so it can test the tree pointer of a
// handle whose tree was already dropped.
bool treeIsOpen(const CbtTree* tree) {
    for (CbtTree* t = openTrees; t != nullptr; t = t->next) {
        if (t == tree) return true;
    }
    return false;
}

void unlinktree(CbtTree* tree) {
    // Walking the links rather than the nodes removes the head like any other entry; a tree not on
    // the list leaves it unchanged.
    for (CbtTree** link = &openTrees; *link != nullptr; link = &(*link)->next) {
        if (*link == tree) {
            *link = tree->next;
            return;
        }
    }
}

void unlinkhandle(CbtHandle* handle) {
    // Same link walk as `unlinktree`; an unlisted handle leaves the list as it was.
    for (CbtHandle** link = &openHandles; *link != nullptr; link = &(*link)->next) {
        if (*link == handle) {
            *link = handle->next;
            return;
        }
    }
}

// Takes the tree's header from block 0 as the file holds it.
void readheader(CbtTree* tree, const uint8_t* block) {
    // Overwrites only the `TreeHeader` part of the tree, leaving its name, file and list link
    // alone.
    static_cast<TreeHeader&>(*tree) = decodeheader(block);
    // The raw bytes are kept so that `flushtree` can tell whether the header changed since it was
    // last on disk.
    std::memcpy(tree->ondisk, block, kHeaderBytes);
}

// A header whose checksum matches can still describe a tree that the file does not hold.
bool soundheader(const CbtTree* tree, const char* name) {
    struct stat st;
    // A file that cannot be looked up by name cannot be checked against its header, so it is
    // refused.
    if (stat(name, &st) != 0) return false;
    const int32_t last = tree->lastBlock;
    const auto inRange = [last](int32_t b) { return b >= 0 && b <= last; };
    if (tree->blockSize < kMinBlockSize || last < 0) return false;
    // Every block up to `lastBlock` must lie within the file: with `lastBlock` 3 and 512-byte
    // blocks the file needs at least 2048 bytes. The 64-bit product cannot overflow.
    if ((int64_t(last) + 1) * tree->blockSize > st.st_size) return false;
    // A field read as a huge unsigned value decodes as a negative `int32_t` (0xFFFFFFFF becomes
    // -1) and fails here.
    if (!inRange(tree->root) || !inRange(tree->firstLeaf) || !inRange(tree->lastLeaf) ||
        !inRange(tree->freeList) || tree->height > kMaxHeight) {
        return false;
    }
    // Block 0 holds the header, so a root of 0 means an empty tree; then height, first leaf and
    // last leaf must all be 0 too, and otherwise none of them may be.
    const bool empty = tree->root == 0;
    return empty == (tree->height == 0) && empty == (tree->firstLeaf == 0) &&
           empty == (tree->lastLeaf == 0);
}

// Makes the descriptor and the handle of cbtcreate / cbtopen; the tree is shared when open.
CbtHandle* makehandle(const char* name, CbtCompare compare, CbtTree** tree, bool* madeTree) {
    *tree = findtree(name);
    *madeTree = *tree == nullptr;
    // A new tree is not yet on `openTrees`; the caller must either `publish` or `abandon` it.
    if (*madeTree) {
        *tree = new (std::nothrow) CbtTree;
        if (*tree == nullptr) {
            cbtfail(kCbtErrMemory, kCbtAtTreeDescriptor);
            return nullptr;
        }
        (*tree)->name = name;
    }
    CbtHandle* handle = new (std::nothrow) CbtHandle;
    if (handle == nullptr) {
        // Only a tree made by this call is deleted; a shared one still belongs to the handles
        // already open on it.
        if (*madeTree) delete *tree;
        cbtfail(kCbtErrMemory, kCbtAtMakeHandle);
        return nullptr;
    }
    handle->tree = *tree;
    // The comparison belongs to the handle, so two handles on one tree can order keys differently.
    handle->compare = compare != nullptr ? compare : cbtcompare;
    return handle;
}

// Called only once the file is attached and its header accepted, so the lists never hold a
// half-built tree.
void publish(CbtHandle* handle, bool madeTree) {
    CbtTree* tree = handle->tree;
    if (madeTree) {
        tree->next = openTrees;
        openTrees = tree;
    }
    handle->next = openHandles;
    openHandles = handle;
    // `opens` counts the handles on the tree; `forgethandle` lowers it, and the file is released
    // only when it reaches 0.
    ++tree->opens;
}

// Returns nullptr so that failing paths can return its result directly. It does not detach a file,
// so callers that attached one detach it first.
CbtHandle* abandon(CbtHandle* handle, CbtTree* tree, bool madeTree) {
    if (madeTree) delete tree;
    delete handle;
    return nullptr;
}

int flushtree(CbtTree* tree) {
    // A read-only tree has nothing to write, so the flush succeeds at once.
    if (tree->readOnly) return 1;
    CbtErrorKind kind = kCbtErrNone;
    CbtLocation location = kCbtAtNone;
    // A failed pool flush is recorded but the header is still tried. The first error recorded is
    // the one reported.
    if (poolflush(tree->file) != 1) {
        kind = kCbtErrFlush;
        location = kCbtAtFlush;
    }
    // The header goes last, so that it never describes blocks that are not on disk yet; and only
    // when it changed, since several handles flush one tree.
    uint8_t header[kHeaderBytes];
    encodeheader(tree, header);
    // Unchanged bytes need no write, which also spares the repeated header writes when several
    // handles on one tree flush.
    if (std::memcmp(header, tree->ondisk, kHeaderBytes) == 0) {
        return kind == kCbtErrNone ? 1 : cbtfail(kind, location);
    }
    uint8_t* d = poolget(tree->file, 0);
    if (d == nullptr) {
        if (kind == kCbtErrNone) kind = kCbtErrRead, location = kCbtAtWriteHeader;
    } else {
        std::memcpy(d, header, kHeaderBytes);
        if (poolput(tree->file, d, 1) != 1) {
            if (kind == kCbtErrNone) kind = kCbtErrWrite, location = kCbtAtWriteHeader;
        } else {
            // `ondisk` moves only after a successful write, so a header that failed to reach the
            // disk is tried again at the next flush.
            std::memcpy(tree->ondisk, header, kHeaderBytes);
        }
    }
    return kind == kCbtErrNone ? 1 : cbtfail(kind, location);
}

}  // namespace

// ---- validation and the list of handles ----

CbtTree* validhandle(CbtHandle* handle) {
    for (CbtHandle* h = openHandles; h != nullptr; h = h->next) {
        if (h != handle) continue;
        // `forgettrees` empties the tree list but leaves `openHandles` as it is, so a listed
        // handle can point to a tree that is gone.
        if (!treeIsOpen(h->tree)) {
            cbtfail(kCbtErrNotTree, kCbtAtValidate);
            return nullptr;
        }
        return h->tree;
    }
    cbtfail(kCbtErrNotHandle, kCbtAtValidate);
    return nullptr;
}

// Gives the head of the handle list, to be walked through `next`.
CbtHandle* firsthandle() { return openHandles; }

// Leaves the tree in place even when `opens` drops to 0; callers decide from `opens` whether to
// release it.
void forgethandle(CbtHandle* handle) {
    unlinkhandle(handle);
    --handle->tree->opens;
    delete handle;
}

void forgettrees() {
    // Drops every tree and detaches its file without flushing, and never touches `openHandles`.
    while (openTrees != nullptr) {
        CbtTree* tree = openTrees;
        openTrees = tree->next;
        pooldetach(tree->file);
        delete tree;
    }
}

// ---- the interface ----

CbtHandle* cbtcreate(const char* name, CbtCompare compare, uint16_t blockSize) {
    cbtop = kCbtOpCreate;
    cbterrno = cbterrloc = 0;
    // 0 asks for the default of 512; a size below `kMinBlockSize` is raised to that minimum rather
    // than refused.
    if (blockSize == 0) {
        blockSize = 512;
    } else if (blockSize < kMinBlockSize) {
        blockSize = kMinBlockSize;
    }
    // Every pool buffer must be able to hold one whole block of this tree.
    if (cbtpoolblocksize < int(blockSize)) {
        cbtfail(kCbtErrBlockSize, kCbtAtNewHeader);
        return nullptr;
    }
    if (cbtpool == nullptr) {
        cbtfail(kCbtErrNotInitialised, kCbtAtCreate);
        return nullptr;
    }
    // Truncating a file that other handles have open would pull it from under them.
    if (name == nullptr || findtree(name) != nullptr) {
        cbtfail(kCbtErrCreate, kCbtAtCreate);
        return nullptr;
    }
    CbtTree* tree;
    bool madeTree;
    CbtHandle* handle = makehandle(name, compare, &tree, &madeTree);
    if (handle == nullptr) return nullptr;

    // `O_TRUNC` empties any existing file of that name.
    const int fd = openfile(name, O_RDWR | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) {
        cbtfail(kCbtErrCreate, kCbtAtCreate);
        return abandon(handle, tree, madeTree);
    }
    // The pool learns a file's block size from its first two bytes, the header's first field.
    uint8_t size[2];
    PutU16(size, blockSize);
    const bool written = pwriteall(fd, 0, size, sizeof size);
    // The descriptor is closed even when the write failed, and either failure abandons the create.
    if (close(fd) != 0 || !written) {
        cbtfail(kCbtErrWrite, kCbtAtCreate);
        return abandon(handle, tree, madeTree);
    }
    tree->file = poolattach(name, cbtpool);
    if (tree->file == nullptr) {
        cbtfail(kCbtErrOpen, kCbtAtOpen);
        return abandon(handle, tree, madeTree);
    }
    tree->blockSize = blockSize;
    // Block 0 receives the header, built from the block size just set.
    uint8_t* d = poolnew(tree->file, 0);
    if (d == nullptr) {
        cbtfail(kCbtErrNoBuffer, kCbtAtNewHeader);
    } else {
        encodeheader(tree, d);
        if (poolput(tree->file, d, 1) != 1) {
            cbtfail(kCbtErrWrite, kCbtAtNewHeader);
        } else {
            // With the on-disk copy in step, a first flush that changed nothing writes no header.
            std::memcpy(tree->ondisk, d, kHeaderBytes);
        }
    }
    // The error number was cleared on entry, so any failure from the two steps above shows here.
    if (cbterrno != 0) {
        pooldetach(tree->file);
        return abandon(handle, tree, madeTree);
    }
    publish(handle, madeTree);
    return handle;
}

CbtHandle* cbtopen(const char* name, CbtCompare compare, bool readOnly) {
    cbtop = kCbtOpOpen;
    cbterrno = cbterrloc = 0;
    if (cbtpool == nullptr) {
        cbtfail(kCbtErrNotInitialised, kCbtAtOpen);
        return nullptr;
    }
    if (name == nullptr) {
        cbtfail(kCbtErrOpen, kCbtAtOpen);
        return nullptr;
    }
    CbtTree* tree;
    bool madeTree;
    CbtHandle* handle = makehandle(name, compare, &tree, &madeTree);
    if (handle == nullptr) return nullptr;
    // Only a tree made by this call has `opens` at 0. A shared tree keeps the file, header and
    // read-only mode of its first opener, and `readOnly` is ignored.
    if (tree->opens == 0) {
        tree->readOnly = readOnly;
        tree->file = poolattach(name, cbtpool, readOnly);
        if (tree->file == nullptr) {
            // A block-size refusal from the pool is passed on as its own error.
            cbtfail(poolerrno == kPoolErrBlockSize ? kCbtErrBlockSize : kCbtErrOpen, kCbtAtOpen);
            return abandon(handle, tree, madeTree);
        }
        uint8_t* d = poolget(tree->file, 0);
        if (d == nullptr) {
            cbtfail(kCbtErrRead, kCbtAtReadHeader);
        } else {
            // The checksum is checked before `readheader`, so bytes that fail it never reach the
            // tree's fields.
            if (headerchecksum(d) != decodeheader(d).checksum) {
                cbtfail(kCbtErrChecksum, kCbtAtReadHeader);
            } else {
                readheader(tree, d);
                if (!soundheader(tree, name)) cbtfail(kCbtErrCorrupt, kCbtAtReadHeader);
            }
            // Released on both branches; only a failed `poolget` has nothing to release.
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

// Drops a handle without flushing; when it was the last one, the file goes through `pooldiscard`
// instead of `pooldetach`.
int cbtabandon(CbtHandle* handle) {
    CbtTree* tree = validhandle(handle);
    if (tree == nullptr) return -1;
    forgethandle(handle);
    if (tree->opens > 0) return 1;
    unlinktree(tree);
    const int detached = pooldiscard(tree->file);
    delete tree;
    return detached == 1 ? 1 : cbtfail(kCbtErrClose, kCbtAtClose);
}

int cbtflush(CbtHandle* handle) {
    cbtop = kCbtOpFlush;
    cbterrno = cbterrloc = 0;
    CbtTree* tree = validhandle(handle);
    // Writes dirty blocks and the header through the pool, but asks for no sync; `cbtsync` adds
    // that.
    return tree == nullptr ? -1 : flushtree(tree);
}

int cbtsync(CbtHandle* handle) {
    cbtop = kCbtOpFlush;
    cbterrno = cbterrloc = 0;
    CbtTree* tree = validhandle(handle);
    if (tree == nullptr || flushtree(tree) != 1) return -1;
    // The sync runs only after a successful flush, so it never syncs a tree whose header was left
    // behind.
    return poolsync(tree->file) == 1 ? 1 : cbtfail(kCbtErrFlush, kCbtAtFlush);
}

int cbtclose(CbtHandle* handle) {
    cbtop = kCbtOpClose;
    cbterrno = cbterrloc = 0;
    CbtTree* tree = validhandle(handle);
    // A failed flush leaves the handle open and listed, so the caller can try the close again.
    if (tree == nullptr || flushtree(tree) != 1) return -1;
    forgethandle(handle);
    if (tree->opens > 0) return 1;
    unlinktree(tree);
    const int detached = pooldetach(tree->file);
    delete tree;
    return detached == 1 ? 1 : cbtfail(kCbtErrClose, kCbtAtClose);
}
