// Block buffer pool: fixed-size blocks of files cached in a few equal buffers.
//
// A pool holds `count` buffers of `blockSize` bytes in one list ordered from least recently used
// (`head`) to most recently used (`tail`). Files are registered with `poolattach`; a file's block
// size is its own first two bytes (little-endian) and never exceeds the pool's. Block n of a file
// occupies bytes n * size .. n * size + size - 1.
//
// Every `poolget` / `poolnew` pins a buffer and must be matched by exactly one `poolput` (the
// block changed: written now, or marked dirty for write-back) or `poolrelease` (unchanged). A
// pinned buffer is never replaced. Victims are chosen from `head`: the least recently touched
// unpinned buffer, dirty ones written first.
//
// A registered file stays open from `poolattach` to `pooldetach`, and blocks move with one pread
// or pwrite (heldfile.h). Before it writes (a flush, a dirty victim, a write-now put) the pool
// looks the file's name up again: a file deleted or made unwritable fails as an open by name
// would (code 4), a file replaced under the name is written in its new form and the blocks cached
// from the old one are dropped. So nothing is ever written to a file that is no longer there.
// Lookup goes through a hash table, and each file keeps a list of its dirty buffers, which a flush
// writes in block order. A file attached `readOnly`, or one that refuses writing (no permission,
// a read-only file system), is held open for reading only and never asked to be writable: it is
// read as any other, and every write to it fails (code 4) without touching it. `readblock` and
// `writeblock` move one block of a file named, opening and closing it (a read for reading only).
// A negative block, an offset above INT32_MAX and a short transfer all fail.
//
// `pooldetach` flushes the file first and leaves everything as it was when that fails. Buffers of
// the file still pinned make it return -1 (the registration goes all the same): they lose the
// file's identity but keep their pins, so they are never written, never found again and never
// reused while their holder may still write into them; they are freed with the pool. A file
// whose pool was destroyed can only be detached (every other use fails with code 1).
//
// Results are 1 / -1 (or a pointer / null) with the cause in `poolerrno` (`PoolError`).
// Pools and files are validated by identity against the lists of live objects before use.
//
// Single-threaded; all state is process-wide.
#pragma once

#include <cstdint>

struct BufferPool;
struct PoolFile;

enum PoolError : int16_t {
    kPoolErrNone = 0,
    kPoolErrNotLive = 1,        // the pool is not live
    kPoolErrMemory = 2,         // out of memory
    kPoolErrNoBuffer = 3,       // no buffer available
    kPoolErrFile = 4,           // a file could not be opened, read or written
    kPoolErrBlockSize = 7,      // the file's block size is above the pool's
    kPoolErrNotRegistered = 8,  // or a data pointer that is not one of the file's pinned buffers
};
extern int16_t poolerrno;

// Counters of the real file traffic, for benchmarks; they only ever grow. `fileOpens` counts
// every open of a file, by a registration or by `readblock` / `writeblock`.
struct PoolStats {
    uint64_t blockReads = 0;
    uint64_t blockWrites = 0;
    uint64_t fileOpens = 0;
};
extern PoolStats poolstats;

BufferPool* poolcreate(uint16_t blockSize, int count);
int pooldestroy(BufferPool* pool);
int pooladd(BufferPool* pool, int n);
int pooldrop(BufferPool* pool, int n);

PoolFile* poolattach(const char* name, BufferPool* pool, bool readOnly = false);
int pooldetach(PoolFile* file);
// Detaches the file without writing its changed blocks, which are lost: for changes that are
// abandoned because they could not be written (and are undone by other means).
int pooldiscard(PoolFile* file);

uint8_t* poolget(PoolFile* file, int32_t block);
uint8_t* poolnew(PoolFile* file, int32_t block);
int poolput(PoolFile* file, uint8_t* data, int writeNow);
int poolrelease(PoolFile* file, uint8_t* data);
int poolflush(PoolFile* file);
// Writes the dirty blocks and syncs the held file (fsync); 1, or -1 (errno 4 when the sync fails).
int poolsync(PoolFile* file);

// Detached file records are set aside, not freed, so that a stale pointer is never reused for a
// new registration while a caller may still hold it; `poolpurge` frees them. Up to 256 records are
// held; past that a record is freed at once.
void pooldefer(PoolFile* file);
void poolpurge();

int readblock(const char* name, int32_t block, uint16_t size, void* dest);
int writeblock(const char* name, int32_t block, uint16_t size, const void* src);
