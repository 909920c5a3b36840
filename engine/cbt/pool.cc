// Block buffer pool: see pool.h for the contract.
//
// A buffer is one allocation: the PoolBuffer header followed by the pool's blockSize data bytes.
// The data pointer handed to callers is never trusted to lead back to its header; it is looked
// up among the pool's pinned buffers instead (a caller holds a few at a time: a path through a
// tree or two), newest pin first.
//
// Besides the LRU list, a pool keeps a hash table of the buffer of every (file, block) held, the
// list of its pinned buffers, and each file a list of its dirty buffers, so that finding a block,
// checking a pointer and flushing a file cost nothing like a walk over a large pool.

#include "pool.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

#include "heldfile.h"
#include "posix_io.h"

struct PoolBuffer {
    PoolBuffer* next;  // towards the most recently used end
    PoolBuffer* prev;  // towards the least recently used end
    uint16_t pins;
    PoolFile* file;  // null: the buffer holds no block
    int32_t block;   // -1 when none
    uint16_t size;   // bytes of the block held
    uint16_t dirty;
    uint8_t* data;
    PoolBuffer* dirtyNext;  // the file's dirty list, while dirty
    PoolBuffer* dirtyPrev;
};

struct BufferPool {
    BufferPool* next;
    PoolBuffer* head;  // least recently used
    PoolBuffer* tail;  // most recently used
    uint16_t blockSize;
    int count;  // buffers
    // The most recent buffer of each (file serial, block) held.
    std::unordered_map<uint64_t, PoolBuffer*> blocks;
    // Every buffer with pins, in the order they were first pinned; room for all buffers is
    // reserved, so that pinning never allocates.
    std::vector<PoolBuffer*> pinned;
};

struct PoolFile {
    PoolFile* next;
    char* name;
    BufferPool* pool;  // null once the pool has been destroyed
    uint16_t blockSize;
    uint32_t serial;      // never reused, so a key never outlives its registration
    HeldFile held;        // open from poolattach to pooldetach
    PoolBuffer* dirty;    // the file's dirty buffers, in no particular order
};

int16_t poolerrno = kPoolErrNone;
PoolStats poolstats;

namespace {

constexpr int kMaxDeferred = 256;

BufferPool* livePools = nullptr;
PoolFile* registeredFiles = nullptr;
PoolFile* deferred[kMaxDeferred];
int16_t deferredCount = 0;
uint32_t lastSerial = 0;

bool poolIsLive(const BufferPool* pool) {
    for (BufferPool* p = livePools; p != nullptr; p = p->next) {
        if (p == pool) return true;
    }
    return false;
}

bool fileIsRegistered(const PoolFile* file) {
    for (PoolFile* f = registeredFiles; f != nullptr; f = f->next) {
        if (f == file) return true;
    }
    return false;
}

// Sets poolerrno (not registered, pool gone, or none) and tells whether the file is usable.
bool validateFile(const PoolFile* file) {
    if (!fileIsRegistered(file)) {
        poolerrno = kPoolErrNotRegistered;
        return false;
    }
    if (file->pool == nullptr || !poolIsLive(file->pool)) {
        poolerrno = kPoolErrNotLive;
        return false;
    }
    poolerrno = kPoolErrNone;
    return true;
}

bool validatePool(const BufferPool* pool) {
    if (!poolIsLive(pool)) {
        poolerrno = kPoolErrNotLive;
        return false;
    }
    poolerrno = kPoolErrNone;
    return true;
}

// The pinned buffer of `file` whose data area is `data`, or null.
PoolBuffer* findPinned(const PoolFile* file, const uint8_t* data) {
    const std::vector<PoolBuffer*>& pinned = file->pool->pinned;
    for (auto b = pinned.rbegin(); b != pinned.rend(); ++b) {
        if ((*b)->data == data) return (*b)->file == file ? *b : nullptr;
    }
    return nullptr;
}

void pin(BufferPool* pool, PoolBuffer* b) {
    assert(b->pins < UINT16_MAX);
    if (b->pins++ == 0) pool->pinned.push_back(b);
}

void unpin(BufferPool* pool, PoolBuffer* b) {
    if (--b->pins != 0) return;
    std::vector<PoolBuffer*>& pinned = pool->pinned;
    pinned.erase(std::find(pinned.begin(), pinned.end(), b));
}

uint64_t blockKey(const PoolFile* file, int32_t block) {
    return uint64_t(file->serial) << 32 | uint32_t(block);
}

void markDirty(PoolBuffer* b) {
    if (b->dirty != 0) return;
    b->dirty = 1;
    PoolFile* file = b->file;
    b->dirtyPrev = nullptr;
    b->dirtyNext = file->dirty;
    if (file->dirty != nullptr) file->dirty->dirtyPrev = b;
    file->dirty = b;
}

void markClean(PoolBuffer* b) {
    if (b->dirty == 0) return;
    b->dirty = 0;
    if (b->dirtyPrev != nullptr) {
        b->dirtyPrev->dirtyNext = b->dirtyNext;
    } else {
        b->file->dirty = b->dirtyNext;
    }
    if (b->dirtyNext != nullptr) b->dirtyNext->dirtyPrev = b->dirtyPrev;
    b->dirtyNext = b->dirtyPrev = nullptr;
}

// The buffer now holds block `block` of `file`, clean; it becomes the copy that lookups find.
void assign(BufferPool* pool, PoolBuffer* b, PoolFile* file, int32_t block) {
    b->file = file;
    b->block = block;
    b->size = file->blockSize;
    b->dirty = 0;
    pool->blocks[blockKey(file, block)] = b;
}

void unlink(BufferPool* pool, PoolBuffer* b) {
    if (b->prev != nullptr) {
        b->prev->next = b->next;
    } else {
        pool->head = b->next;
    }
    if (b->next != nullptr) {
        b->next->prev = b->prev;
    } else {
        pool->tail = b->prev;
    }
    b->next = b->prev = nullptr;
}

// Moves the buffer to the most recently used end.
void touch(BufferPool* pool, PoolBuffer* b) {
    if (pool->tail == b) return;
    unlink(pool, b);
    b->prev = pool->tail;
    pool->tail->next = b;
    pool->tail = b;
}

void empty(BufferPool* pool, PoolBuffer* b) {
    if (b->file != nullptr) {
        markClean(b);
        auto found = pool->blocks.find(blockKey(b->file, b->block));
        if (found != pool->blocks.end() && found->second == b) pool->blocks.erase(found);
    }
    b->file = nullptr;
    b->block = -1;
    b->dirty = 0;
}

// Looks the file's name up again before a write (or a read after a failed look-up): the name must
// still lead to a writable file. A file that was replaced is used in its new form, as an open by
// name would; blocks cached from the old one are dropped, unless pinned or dirty.
bool lookUpAgain(PoolFile* file) {
    const uint64_t opens = file->held.opens;
    const int checked = heldcheck(&file->held, file->name);
    poolstats.fileOpens += file->held.opens - opens;
    if (checked == -1) return false;
    if (checked == 2) {
        BufferPool* pool = file->pool;
        for (PoolBuffer* b = pool->head; b != nullptr; b = b->next) {
            if (b->file == file && b->pins == 0 && b->dirty == 0) empty(pool, b);
        }
    }
    return true;
}

// Opens a file being attached: for reading only when asked, or when it refuses writing.
bool holdFile(HeldFile* held, const char* name, bool readOnly) {
    if (heldopen(held, name, readOnly) == 1) return true;
    const bool writeRefused = errno == EACCES || errno == EPERM || errno == EROFS;
    return !readOnly && writeRefused && heldopen(held, name, true) == 1;
}

// The byte offset of block n, or -1 when it is negative or does not fit a signed 32-bit offset.
int64_t blockOffset(int32_t block, uint16_t size) {
    if (block < 0) return -1;
    int64_t offset = static_cast<int64_t>(block) * size;
    return offset > INT32_MAX ? -1 : offset;
}

// Writes one buffer's block (`size` bytes) through the file's descriptor; the file is checked
// first unless the caller has just done so.
bool writeBack(PoolBuffer* b, uint16_t size, bool check) {
    PoolFile* file = b->file;
    const int64_t offset = blockOffset(b->block, size);
    if (offset < 0) return false;
    if (check && !lookUpAgain(file)) return false;
    if (!heldwrite(&file->held, offset, b->data, size)) return false;
    poolstats.blockWrites++;
    return true;
}

// The least recently touched unpinned buffer, emptied; dirty ones are written first and skipped
// (staying dirty) when that fails. Null (no buffer) when there is none.
PoolBuffer* chooseVictim(BufferPool* pool) {
    for (PoolBuffer* b = pool->head; b != nullptr; b = b->next) {
        if (b->pins != 0) continue;
        if (b->dirty != 0) {
            assert(b->file != nullptr);
            if (!writeBack(b, b->size, true)) {
                poolerrno = kPoolErrFile;
                continue;
            }
        }
        empty(pool, b);
        return b;
    }
    poolerrno = kPoolErrNoBuffer;
    return nullptr;
}

// The block of `file` held most recently, or null.
PoolBuffer* lookup(BufferPool* pool, const PoolFile* file, int32_t block) {
    auto found = pool->blocks.find(blockKey(file, block));
    return found == pool->blocks.end() ? nullptr : found->second;
}

// Writes a run of dirty buffers of adjacent blocks with one call (the file checked before);
// false when that fails, with every one of them still dirty.
bool writeRun(PoolBuffer* const* run, size_t count, uint16_t size) {
    const int64_t offset = blockOffset(run[0]->block, size);
    if (offset < 0 || offset + int64_t(count) * size - 1 > INT32_MAX) return false;
    std::vector<struct iovec> parts(count);
    for (size_t i = 0; i < count; ++i) parts[i] = {run[i]->data, size};
    if (!heldwritev(&run[0]->file->held, offset, parts.data(), int(count))) return false;
    poolstats.blockWrites += count;
    for (size_t i = 0; i < count; ++i) markClean(run[i]);
    return true;
}

// Writes every dirty block of the file in block order, the file checked once before: each run
// of adjacent blocks with one call. A block that cannot be written stays dirty (a file error)
// and the others are still written: a run that fails is written again block by block.
bool writeDirty(PoolFile* file) {
    if (file->dirty == nullptr) return true;
    if (!lookUpAgain(file)) {
        poolerrno = kPoolErrFile;
        return false;
    }
    std::vector<PoolBuffer*> dirty;
    for (PoolBuffer* b = file->dirty; b != nullptr; b = b->dirtyNext) dirty.push_back(b);
    std::sort(dirty.begin(), dirty.end(),
              [](const PoolBuffer* a, const PoolBuffer* b) { return a->block < b->block; });
    bool all = true;
    for (size_t start = 0, end; start < dirty.size(); start = end) {
        end = start + 1;
        while (end < dirty.size() && dirty[end]->block == dirty[end - 1]->block + 1) ++end;
        if (end - start > 1 && writeRun(&dirty[start], end - start, file->blockSize)) continue;
        for (size_t i = start; i < end; ++i) {
            if (writeBack(dirty[i], file->blockSize, false)) {
                markClean(dirty[i]);
            } else {
                poolerrno = kPoolErrFile;
                all = false;
            }
        }
    }
    return all;
}

// Opens `name` for one transfer, for reading (O_RDONLY) or writing (O_WRONLY); counts the open.
// A file that is only read needs no write permission: a read-only file system still serves it.
int openForTransfer(const char* name, int access) {
    if (name == nullptr) return -1;
    const int fd = openfile(name, access);
    if (fd >= 0) poolstats.fileOpens++;
    return fd;
}

}  // namespace

int readblock(const char* name, int32_t block, uint16_t size, void* dest) {
    int64_t offset = blockOffset(block, size);
    if (offset < 0 || (dest == nullptr && size > 0)) return -1;
    int fd = openForTransfer(name, O_RDONLY);
    if (fd < 0) return -1;
    const bool read = preadall(fd, offset, dest, size);
    ::close(fd);
    if (!read) return -1;
    poolstats.blockReads++;
    return 1;
}

int writeblock(const char* name, int32_t block, uint16_t size, const void* src) {
    int64_t offset = blockOffset(block, size);
    if (offset < 0 || (src == nullptr && size > 0)) return -1;
    int fd = openForTransfer(name, O_WRONLY);
    if (fd < 0) return -1;
    const bool written = pwriteall(fd, offset, src, size);
    ::close(fd);
    if (!written) return -1;
    poolstats.blockWrites++;
    return 1;
}

BufferPool* poolcreate(uint16_t blockSize, int count) {
    auto* pool = new (std::nothrow) BufferPool{};
    if (pool == nullptr) {
        poolerrno = kPoolErrMemory;
        return nullptr;
    }
    pool->blockSize = blockSize;
    pool->next = livePools;
    livePools = pool;
    int added = pooladd(pool, count);
    if (added < count) {
        pooldrop(pool, added);
        livePools = pool->next;
        delete pool;
        poolerrno = kPoolErrMemory;
        return nullptr;
    }
    poolerrno = kPoolErrNone;
    return pool;
}

int pooladd(BufferPool* pool, int n) {
    if (!validatePool(pool)) return 0;
    int added = 0;
    for (; added < n; added++) {
        void* memory = std::calloc(1, sizeof(PoolBuffer) + pool->blockSize);
        if (memory == nullptr) break;
        auto* b = static_cast<PoolBuffer*>(memory);
        b->block = -1;
        b->data = reinterpret_cast<uint8_t*>(b + 1);
        try {
            pool->pinned.reserve(size_t(pool->count) + 1);
        } catch (const std::bad_alloc&) {
            std::free(memory);
            break;
        }
        pool->count++;
        // Fresh buffers go to the least recently used end: they are the first victims.
        b->next = pool->head;
        if (pool->head != nullptr) {
            pool->head->prev = b;
        } else {
            pool->tail = b;
        }
        pool->head = b;
    }
    return added;
}

int pooldrop(BufferPool* pool, int n) {
    if (!validatePool(pool)) return 0;
    int removed = 0;
    for (; removed < n; removed++) {
        PoolBuffer* b = chooseVictim(pool);
        if (b == nullptr) break;
        unlink(pool, b);
        std::free(b);
        pool->count--;
    }
    return removed;
}

int pooldestroy(BufferPool* pool) {
    if (!validatePool(pool)) return -1;
    int result = 1;
    for (PoolFile* f = registeredFiles; f != nullptr; f = f->next) {
        if (f->pool == pool && !writeDirty(f)) result = -1;
    }
    PoolBuffer* b = pool->head;
    while (b != nullptr) {
        PoolBuffer* next = b->next;
        std::free(b);
        b = next;
    }
    // Files still registered with this pool now answer "pool not live" instead of reaching
    // freed memory, even if a later pool happens to be allocated at the same address.
    for (PoolFile* f = registeredFiles; f != nullptr; f = f->next) {
        if (f->pool == pool) {
            f->pool = nullptr;
            f->dirty = nullptr;
        }
    }
    BufferPool** link = &livePools;
    while (*link != pool) link = &(*link)->next;
    *link = pool->next;
    delete pool;
    return result;
}

PoolFile* poolattach(const char* name, BufferPool* pool, bool readOnly) {
    if (!validatePool(pool)) return nullptr;
    if (name == nullptr) {
        poolerrno = kPoolErrFile;
        return nullptr;
    }
    size_t length = std::strlen(name);
    auto* file = new (std::nothrow) PoolFile{};
    char* copy = new (std::nothrow) char[length + 1];
    if (file == nullptr || copy == nullptr) {
        delete file;
        delete[] copy;
        poolerrno = kPoolErrMemory;
        return nullptr;
    }
    std::memcpy(copy, name, length + 1);
    file->name = copy;
    file->pool = pool;

    uint8_t sizeBytes[2];
    const bool opened = holdFile(&file->held, name, readOnly);
    if (opened) poolstats.fileOpens++;
    if (!opened || !heldread(&file->held, 0, sizeBytes, 2)) {
        heldclose(&file->held);
        delete[] copy;
        delete file;
        poolerrno = kPoolErrFile;
        return nullptr;
    }
    // Compared unsigned: a size word of 0x8000 or more must never pass as small, or a block
    // would be read past the end of a buffer.
    uint16_t fileBlockSize = static_cast<uint16_t>(sizeBytes[0] | sizeBytes[1] << 8);
    if (fileBlockSize > pool->blockSize) {
        heldclose(&file->held);
        delete[] copy;
        delete file;
        poolerrno = kPoolErrBlockSize;
        return nullptr;
    }
    file->blockSize = fileBlockSize;
    file->serial = ++lastSerial;
    file->next = registeredFiles;
    registeredFiles = file;
    poolerrno = kPoolErrNone;
    return file;
}

int pooldiscard(PoolFile* file) {
    if (fileIsRegistered(file) && file->pool != nullptr) {
        while (file->dirty != nullptr) markClean(file->dirty);
    }
    return pooldetach(file);
}

int pooldetach(PoolFile* file) {
    // A file whose pool has been destroyed has no buffers left: it is only unregistered.
    bool poolGone = fileIsRegistered(file) && file->pool == nullptr;
    if (!poolGone && poolflush(file) != 1) return -1;
    int result = 1;
    for (PoolBuffer* b = poolGone ? nullptr : file->pool->head; b != nullptr; b = b->next) {
        if (b->file != file) continue;
        // A pinned buffer loses its identity too (its record is about to go) but keeps its pin:
        // the holder may still write into it, so it is never handed out again, never found and
        // never written; it stays out of use until the pool is destroyed.
        if (b->pins != 0) result = -1;
        empty(file->pool, b);
    }
    PoolFile** link = &registeredFiles;
    while (*link != file) link = &(*link)->next;
    *link = file->next;
    file->next = nullptr;
    delete[] file->name;
    file->name = nullptr;
    file->pool = nullptr;
    if (heldclose(&file->held) != 1) result = -1;
    pooldefer(file);
    poolerrno = kPoolErrNone;
    return result;
}

void pooldefer(PoolFile* file) {
    if (file == nullptr || fileIsRegistered(file)) return;
    for (int i = 0; i < deferredCount; i++) {
        if (deferred[i] == file) return;
    }
    if (deferredCount == kMaxDeferred) {
        // The list is full: the record is freed at once rather than kept forever.
        delete file;
        return;
    }
    deferred[deferredCount++] = file;
}

void poolpurge() {
    for (int i = 0; i < deferredCount; i++) {
        delete deferred[i];
        deferred[i] = nullptr;
    }
    deferredCount = 0;
}

uint8_t* poolget(PoolFile* file, int32_t block) {
    if (!validateFile(file)) return nullptr;
    BufferPool* pool = file->pool;
    PoolBuffer* b = lookup(pool, file, block);
    if (b == nullptr) {
        b = chooseVictim(pool);
        if (b == nullptr) return nullptr;
        const int64_t offset = blockOffset(block, file->blockSize);
        // A file closed by a failed check is looked up by name again, as a read by name would.
        const bool readable = file->held.fd >= 0 || lookUpAgain(file);
        if (offset < 0 || !readable ||
            !heldread(&file->held, offset, b->data, file->blockSize)) {
            poolerrno = kPoolErrFile;
            return nullptr;
        }
        poolstats.blockReads++;
        // Bytes past a smaller file block are cleared so that no other block shows through.
        std::memset(b->data + file->blockSize, 0, pool->blockSize - file->blockSize);
        assign(pool, b, file, block);
    }
    pin(pool, b);
    touch(pool, b);
    return b->data;
}

uint8_t* poolnew(PoolFile* file, int32_t block) {
    if (!validateFile(file)) return nullptr;
    BufferPool* pool = file->pool;
    // An unpinned older copy of the block is dropped, so that it can never be written over the
    // new one later.
    PoolBuffer* old = lookup(pool, file, block);
    if (old != nullptr && old->pins == 0) empty(pool, old);
    PoolBuffer* b = chooseVictim(pool);
    if (b == nullptr) return nullptr;
    pin(pool, b);
    assign(pool, b, file, block);
    std::memset(b->data, 0, pool->blockSize);
    touch(pool, b);
    return b->data;
}

int poolput(PoolFile* file, uint8_t* data, int writeNow) {
    if (!validateFile(file)) return -1;
    PoolBuffer* b = findPinned(file, data);
    if (b == nullptr) {
        poolerrno = kPoolErrNotRegistered;
        return -1;
    }
    unpin(file->pool, b);
    if (writeNow != 0) {
        // Dirty while it is written, so that a look-up that drops cached blocks keeps it.
        const bool wasDirty = b->dirty != 0;
        markDirty(b);
        if (!writeBack(b, file->blockSize, true)) {
            if (!wasDirty) markClean(b);
            poolerrno = kPoolErrFile;
            return -1;
        }
        markClean(b);
    } else {
        markDirty(b);
    }
    touch(file->pool, b);
    poolerrno = kPoolErrNone;
    return 1;
}

int poolrelease(PoolFile* file, uint8_t* data) {
    if (!validateFile(file)) return -1;
    PoolBuffer* b = findPinned(file, data);
    if (b == nullptr) {
        poolerrno = kPoolErrNotRegistered;
        return -1;
    }
    unpin(file->pool, b);
    touch(file->pool, b);
    poolerrno = kPoolErrNone;
    return 1;
}

int poolflush(PoolFile* file) {
    if (!validateFile(file)) return -1;
    return writeDirty(file) ? 1 : -1;
}

int poolsync(PoolFile* file) {
    if (poolflush(file) != 1) return -1;
    if (fsync(file->held.fd) != 0) {
        poolerrno = kPoolErrFile;
        return -1;
    }
    return 1;
}
