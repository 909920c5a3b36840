// The cbt layer: B+-tree files of (key, record pointer) entries, reached through handles.
//
// A tree file holds entries ordered by key (with the tree's comparison function) and, among equal
// keys, by record pointer as a signed 32-bit number. Several handles may be open on one file at
// once; they share one tree descriptor and each has its own cursor and mark. Cursors follow their
// entry through every insert, delete, shift, split and merge made through any handle.
//
// Life cycle: `cbtinit` makes the one block buffer pool; then `cbtcreate` / `cbtopen` give
// handles; `cbtflush` writes every changed block and then the header; `cbtclose` flushes and
// releases a handle; `cbtterm` closes every handle still open and discards the pool.
//
// Results: 1 success, -1 failure with the kind in `cbterrno`, the place in `cbterrloc` and the
// operation in `cbtop`. Positioning operations also return -2 (before the first entry) and -3
// (after the last); `cbtfind` / `cbtfindexact` return 2 (found) and 3 (not found, cursor on the
// next greater entry). Pointer results are null on failure.
//
// Keys whose first byte is 0xFE or 0xFF are reserved: they are stored and ordered like any other,
// but a search whose insertion point is a reserved entry moves on to the next leaf, and `cbtlast`
// skips reserved entries at the end of the last leaf.
//
// Single-threaded; every list and error global is process-wide.
#pragma once

#include <cstdint>

struct CbtTree;
struct CbtHandle;

// Returns -1, 0 or 1. A length of 0 is the empty key, which sorts before every other key.
using CbtCompare = int (*)(const uint8_t* key1, uint16_t length1, const uint8_t* key2,
                           uint16_t length2);

// The default order: bytes compared unsigned with A-Z folded to a-z; a prefix sorts first.
int cbtcompare(const uint8_t* key1, uint16_t length1, const uint8_t* key2, uint16_t length2);

// Error globals: the last operation entered, and the kind and location of the last failure.
extern int16_t cbtop;
extern int16_t cbterrno;
extern int16_t cbterrloc;

// Set-up. `cbtinit` (0, 0) makes 5 buffers of 512 bytes; fewer than 4 buffers become 4.
int cbtinit(int buffers, uint16_t blockSize);
int cbtterm();
int cbtblocksize();  // the pool's block size, 0 while the layer is not initialised
int cbtbuffers();
int cbtaddbuffers(int n);
int cbtdropbuffers(int n);  // never leaves fewer than 4

// Trees and handles. `compare` may be null for the default order. A block size of 0 means 512.
CbtHandle* cbtcreate(const char* name, CbtCompare compare, uint16_t blockSize);
// A tree opened `readOnly` is never written: flushing and closing it write nothing (the caller
// makes no change through it), so that it can live on a read-only file system.
CbtHandle* cbtopen(const char* name, CbtCompare compare, bool readOnly = false);
int cbtclose(CbtHandle* handle);
// Releases a handle whose changes are not wanted (a change that failed and is undone by other
// means): nothing is written, and with the tree's last handle its unwritten blocks are dropped,
// so that the next open of the file reads it as it is on disk. The last failure's kind and
// place stay as they were.
int cbtabandon(CbtHandle* handle);
int cbtflush(CbtHandle* handle);
// Flushes the tree and makes its file durable (fsync through the descriptor it is held by).
int cbtsync(CbtHandle* handle);

// Positioning and reading under the cursor.
int cbtfind(CbtHandle* handle, const void* key, uint16_t length, int32_t* recordPointer);
int cbtfindexact(CbtHandle* handle, const void* key, uint16_t length, int32_t* recordPointer);
int cbtnext(CbtHandle* handle, int32_t* recordPointer);
int cbtprev(CbtHandle* handle, int32_t* recordPointer);
int cbtlast(CbtHandle* handle, int32_t* recordPointer);
int cbtcurrent(CbtHandle* handle, int32_t* recordPointer);
int cbtgetkey(CbtHandle* handle, void* buffer, uint16_t bufferLength);
int cbtkeylen(CbtHandle* handle, uint16_t* length);
int cbtmark(CbtHandle* handle);
int cbtrestore(CbtHandle* handle, int32_t* recordPointer);

// Changes. The longest key is `cbtblocksize` - 28 bytes; a longer one returns -1 without
// touching the error globals. `duplicates` 0 refuses a key equal to one already present.
int cbtinsert(CbtHandle* handle, const void* key, uint16_t length, int32_t recordPointer,
              int duplicates);
int cbtdelete(CbtHandle* handle, const void* key, uint16_t length, int32_t recordPointer);
// Adds `count` entries given in ascending order (by key with the handle's comparison, then by
// record pointer), none of them already in the tree, by laying the whole tree out again from the
// leaves up: far fewer block transfers than one insert each, and nodes packed full. An entry out
// of order or already present is refused (kind 18) before anything changes; a key over the limit
// returns -1 as `cbtinsert` does. Duplicate keys are always allowed.
struct CbtBulkEntry {
    const uint8_t* key;
    uint16_t length;
    int32_t recordPointer;
};
int cbtinsertsorted(CbtHandle* handle, const CbtBulkEntry* entries, int32_t count);
int cbtreplace(CbtHandle* handle, const void* oldKey, uint16_t oldLength, int32_t oldRecordPointer,
               const void* newKey, uint16_t newLength, int32_t newRecordPointer, int duplicates);
