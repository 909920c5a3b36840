// Block buffer pool: see pool.h for the contract.
//
// A buffer is one allocation: the PoolBuffer header followed by the pool's blockSize data bytes.
// The data pointer handed to callers is never trusted to lead back to its header; the pool's list
// is scanned for it instead.

#include "pool.h"

#include <fcntl.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

struct PoolBuffer {
    PoolBuffer* next;  // towards the most recently used end
    PoolBuffer* prev;  // towards the least recently used end
    uint16_t pins;
    PoolFile* file;  // null: the buffer holds no block
    int32_t block;   // -1 when none
    uint16_t size;   // bytes of the block held
    uint16_t dirty;
    uint8_t* data;
};

struct BufferPool {
    BufferPool* next;
    PoolBuffer* head;  // least recently used
    PoolBuffer* tail;  // most recently used
    uint16_t blockSize;
};

struct PoolFile {
    PoolFile* next;
    char* name;
    BufferPool* pool;  // null once the pool has been destroyed
    uint16_t blockSize;
};

int16_t poolerrno = 0;
PoolStats poolstats;

namespace {

constexpr int kMaxDeferred = 256;

BufferPool* livePools = nullptr;
PoolFile* registeredFiles = nullptr;
PoolFile* deferred[kMaxDeferred];
int16_t deferredCount = 0;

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

// Sets poolerrno to 8 (not registered), 1 (pool gone) or 0 and tells whether the file is usable.
bool validateFile(const PoolFile* file) {
    if (!fileIsRegistered(file)) {
        poolerrno = 8;
        return false;
    }
    if (file->pool == nullptr || !poolIsLive(file->pool)) {
        poolerrno = 1;
        return false;
    }
    poolerrno = 0;
    return true;
}

bool validatePool(const BufferPool* pool) {
    if (!poolIsLive(pool)) {
        poolerrno = 1;
        return false;
    }
    poolerrno = 0;
    return true;
}

// The pinned buffer of `file` whose data area is `data`, or null.
PoolBuffer* findPinned(const PoolFile* file, const uint8_t* data) {
    for (PoolBuffer* b = file->pool->head; b != nullptr; b = b->next) {
        if (b->data == data && b->file == file && b->pins > 0) return b;
    }
    return nullptr;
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

void empty(PoolBuffer* b) {
    b->file = nullptr;
    b->block = -1;
    b->dirty = 0;
}

// The least recently touched unpinned buffer, emptied; dirty ones are written first and skipped
// (staying dirty) when that fails. Null with poolerrno 3 when there is none.
PoolBuffer* chooseVictim(BufferPool* pool) {
    for (PoolBuffer* b = pool->head; b != nullptr; b = b->next) {
        if (b->pins != 0) continue;
        if (b->dirty != 0) {
            assert(b->file != nullptr);
            if (writeblock(b->file->name, b->block, b->size, b->data) != 1) {
                poolerrno = 4;
                continue;
            }
        }
        empty(b);
        return b;
    }
    poolerrno = 3;
    return nullptr;
}

// The block of `file` held most recently, or null.
PoolBuffer* lookup(BufferPool* pool, const PoolFile* file, int32_t block) {
    for (PoolBuffer* b = pool->tail; b != nullptr; b = b->prev) {
        if (b->file == file && b->block == block) return b;
    }
    return nullptr;
}

// Opens `name` for one transfer, for reading (O_RDONLY) or writing (O_WRONLY); counts the open.
// A file that is only read needs no write permission: a read-only file system still serves it.
int openForTransfer(const char* name, int access) {
    if (name == nullptr) return -1;
    int fd;
    do {
        fd = ::open(name, access | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd >= 0) poolstats.fileOpens++;
    return fd;
}

// The byte offset of block n, or -1 when it is negative or does not fit a signed 32-bit offset.
int64_t blockOffset(int32_t block, uint16_t size) {
    if (block < 0) return -1;
    int64_t offset = static_cast<int64_t>(block) * size;
    return offset > INT32_MAX ? -1 : offset;
}

}  // namespace

int readblock(const char* name, int32_t block, uint16_t size, void* dest) {
    int64_t offset = blockOffset(block, size);
    if (offset < 0 || (dest == nullptr && size > 0)) return -1;
    int fd = openForTransfer(name, O_RDONLY);
    if (fd < 0) return -1;
    auto* out = static_cast<uint8_t*>(dest);
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::pread(fd, out + done, size - done, offset + static_cast<int64_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // end of file or error: a short read
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    if (done != size) return -1;
    poolstats.blockReads++;
    return 1;
}

int writeblock(const char* name, int32_t block, uint16_t size, const void* src) {
    int64_t offset = blockOffset(block, size);
    if (offset < 0 || (src == nullptr && size > 0)) return -1;
    int fd = openForTransfer(name, O_WRONLY);
    if (fd < 0) return -1;
    auto* in = static_cast<const uint8_t*>(src);
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::pwrite(fd, in + done, size - done, offset + static_cast<int64_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    if (done != size) return -1;
    poolstats.blockWrites++;
    return 1;
}

BufferPool* poolcreate(uint16_t blockSize, int count) {
    auto* pool = new (std::nothrow) BufferPool{};
    if (pool == nullptr) {
        poolerrno = 2;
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
        poolerrno = 2;
        return nullptr;
    }
    poolerrno = 0;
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
    }
    return removed;
}

int pooldestroy(BufferPool* pool) {
    if (!validatePool(pool)) return -1;
    int result = 1;
    PoolBuffer* b = pool->head;
    while (b != nullptr) {
        PoolBuffer* next = b->next;
        if (b->dirty != 0 && writeblock(b->file->name, b->block, b->size, b->data) != 1) {
            poolerrno = 4;
            result = -1;
        }
        std::free(b);
        b = next;
    }
    // Files still registered with this pool now answer "pool not live" instead of reaching
    // freed memory, even if a later pool happens to be allocated at the same address.
    for (PoolFile* f = registeredFiles; f != nullptr; f = f->next) {
        if (f->pool == pool) f->pool = nullptr;
    }
    BufferPool** link = &livePools;
    while (*link != pool) link = &(*link)->next;
    *link = pool->next;
    delete pool;
    return result;
}

PoolFile* poolattach(const char* name, BufferPool* pool) {
    if (!validatePool(pool)) return nullptr;
    if (name == nullptr) {
        poolerrno = 4;
        return nullptr;
    }
    size_t length = std::strlen(name);
    auto* file = new (std::nothrow) PoolFile{};
    char* copy = new (std::nothrow) char[length + 1];
    if (file == nullptr || copy == nullptr) {
        delete file;
        delete[] copy;
        poolerrno = 2;
        return nullptr;
    }
    std::memcpy(copy, name, length + 1);
    file->name = copy;
    file->pool = pool;

    uint8_t sizeBytes[2];
    int fd = openForTransfer(name, O_RDONLY);
    if (fd >= 0) ::close(fd);
    if (fd < 0 || readblock(name, 0, 2, sizeBytes) != 1) {
        delete[] copy;
        delete file;
        poolerrno = 4;
        return nullptr;
    }
    // Compared unsigned: a size word of 0x8000 or more must never pass as small, or a block
    // would be read past the end of a buffer.
    uint16_t fileBlockSize = static_cast<uint16_t>(sizeBytes[0] | sizeBytes[1] << 8);
    if (fileBlockSize > pool->blockSize) {
        delete[] copy;
        delete file;
        poolerrno = 7;
        return nullptr;
    }
    file->blockSize = fileBlockSize;
    file->next = registeredFiles;
    registeredFiles = file;
    poolerrno = 0;
    return file;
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
        empty(b);
    }
    PoolFile** link = &registeredFiles;
    while (*link != file) link = &(*link)->next;
    *link = file->next;
    file->next = nullptr;
    delete[] file->name;
    file->name = nullptr;
    file->pool = nullptr;
    pooldefer(file);
    poolerrno = 0;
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
        if (readblock(file->name, block, file->blockSize, b->data) != 1) {
            poolerrno = 4;
            return nullptr;
        }
        // Bytes past a smaller file block are cleared so that no other block shows through.
        std::memset(b->data + file->blockSize, 0, pool->blockSize - file->blockSize);
        b->file = file;
        b->block = block;
        b->size = file->blockSize;
        b->dirty = 0;
    }
    assert(b->pins < UINT16_MAX);
    b->pins++;
    touch(pool, b);
    return b->data;
}

uint8_t* poolnew(PoolFile* file, int32_t block) {
    if (!validateFile(file)) return nullptr;
    BufferPool* pool = file->pool;
    // An unpinned older copy of the block is dropped, so that it can never be written over the
    // new one later.
    for (PoolBuffer* old = pool->head; old != nullptr; old = old->next) {
        if (old->file == file && old->block == block && old->pins == 0) empty(old);
    }
    PoolBuffer* b = chooseVictim(pool);
    if (b == nullptr) return nullptr;
    b->pins++;
    b->file = file;
    b->block = block;
    b->size = file->blockSize;
    b->dirty = 0;
    std::memset(b->data, 0, pool->blockSize);
    touch(pool, b);
    return b->data;
}

int poolput(PoolFile* file, uint8_t* data, int writeNow) {
    if (!validateFile(file)) return -1;
    PoolBuffer* b = findPinned(file, data);
    if (b == nullptr) {
        poolerrno = 8;
        return -1;
    }
    b->pins--;
    if (writeNow != 0) {
        if (writeblock(file->name, b->block, file->blockSize, b->data) != 1) {
            poolerrno = 4;
            return -1;
        }
        b->dirty = 0;
    } else {
        b->dirty = 1;
    }
    touch(file->pool, b);
    poolerrno = 0;
    return 1;
}

int poolrelease(PoolFile* file, uint8_t* data) {
    if (!validateFile(file)) return -1;
    PoolBuffer* b = findPinned(file, data);
    if (b == nullptr) {
        poolerrno = 8;
        return -1;
    }
    b->pins--;
    touch(file->pool, b);
    poolerrno = 0;
    return 1;
}

int poolflush(PoolFile* file) {
    if (!validateFile(file)) return -1;
    int result = 1;
    for (PoolBuffer* b = file->pool->head; b != nullptr; b = b->next) {
        if (b->file != file || b->dirty == 0) continue;
        if (writeblock(file->name, b->block, file->blockSize, b->data) == 1) {
            b->dirty = 0;
        } else {
            poolerrno = 4;
            result = -1;
        }
    }
    return result;
}
