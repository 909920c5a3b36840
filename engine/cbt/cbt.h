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
// operation in `cbtop`. Positioning operations also return `kCbtBeforeFirst` (-2) and
// `kCbtAfterLast` (-3); `cbtfind` / `cbtfindexact` return `kCbtFound` (2) and `kCbtFoundAfter` (3,
// none equal, cursor on the next greater entry). Pointer results are null on failure.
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

// Results of the positioning operations besides 1 (on an entry) and -1 (failure).
enum CbtResult : int {
    kCbtFound = 2,         // cbtfind / cbtfindexact: the cursor is on an equal entry
    kCbtFoundAfter = 3,    // cbtfind / cbtfindexact: none equal; the cursor is on the next greater
    kCbtBeforeFirst = -2,  // the cursor is before the first entry
    kCbtAfterLast = -3,    // the cursor is after the last entry
};

// Error globals: the last operation entered, and the kind and location of the last failure.
extern int16_t cbtop;
extern int16_t cbterrno;
extern int16_t cbterrloc;

// The operation codes held in `cbtop`; each operation sets its own on entry. Code 7 is unused.
enum CbtOperation : int16_t {
    kCbtOpInit = 1,
    kCbtOpTerm = 2,
    kCbtOpClose = 3,
    kCbtOpCreate = 4,
    kCbtOpFlush = 5,  // cbtflush and cbtsync
    kCbtOpOpen = 6,
    kCbtOpLast = 8,
    kCbtOpNext = 9,
    kCbtOpPrev = 10,
    kCbtOpCurrent = 11,
    kCbtOpGetKey = 12,
    kCbtOpKeyLength = 13,
    kCbtOpInsert = 14,
    kCbtOpDelete = 15,
    kCbtOpReplace = 16,
    kCbtOpFind = 17,
    kCbtOpFindExact = 18,
    kCbtOpMark = 19,
    kCbtOpRestore = 20,
    kCbtOpBuffers = 21,
    kCbtOpBlockSize = 22,
    kCbtOpAddBuffers = 23,
    kCbtOpDropBuffers = 24,
    kCbtOpInsertSorted = 25,
};

// The error kinds held in `cbterrno`.
enum CbtErrorKind : int16_t {
    kCbtErrNone = 0,
    kCbtErrCreate = 1,          // the tree file cannot be created
    kCbtErrOpen = 2,            // the tree file cannot be opened and registered with the pool
    kCbtErrNotInitialised = 3,  // the layer is not initialised
    kCbtErrInitialised = 4,     // cbtinit while initialised; or the pool cannot be discarded
    kCbtErrMemory = 5,          // out of memory (or fewer buffers added than asked)
    kCbtErrRead = 6,            // a block cannot be read
    kCbtErrNoBuffer = 7,        // no buffer (or no block number) for a new block
    kCbtErrWrite = 8,           // a changed block cannot be written or put back
    kCbtErrRelease = 9,         // a block cannot be released
    kCbtErrFlush = 10,          // writing the file's changed blocks failed
    kCbtErrClose = 11,          // releasing the file from the pool failed
    kCbtErrChecksum = 12,       // the header's checksum does not match
    kCbtErrBlockSize = 13,      // the block size is too big for the pool
    kCbtErrNotTree = 14,        // not an open tree
    kCbtErrNotHandle = 15,      // not an open handle
    kCbtErrCursor = 16,         // the cursor's index lies outside its leaf
    kCbtErrDuplicateKey = 17,   // an equal key exists and duplicates are not allowed
    kCbtErrEntryExists = 18,    // the entry (key and record pointer) already exists
    kCbtErrEmpty = 19,          // the tree is empty
    kCbtErrCorrupt = 20,        // the tree's structure is damaged
    kCbtErrNoEntry = 21,        // the entry (key and record pointer) is not in the tree
    kCbtErrNoMark = 22,         // no position is marked
};

// The places held in `cbterrloc`: where a failure was met. Codes 37, 43 and 44 are unused.
enum CbtLocation : int16_t {
    kCbtAtNone = 0,
    kCbtAtCreate = 1,
    kCbtAtOpen = 2,
    kCbtAtTerm = 3,
    kCbtAtBuffers = 4,  // initialise, add or drop buffers
    kCbtAtDiscardPool = 5,
    kCbtAtTreeDescriptor = 6,
    kCbtAtReadHeader = 7,
    kCbtAtWriteHeader = 8,
    kCbtAtNewHeader = 9,  // the header of a new file
    kCbtAtValidate = 10,  // handle or tree validation
    kCbtAtMakeHandle = 11,
    kCbtAtReleaseHandle = 12,
    kCbtAtCurrent = 13,  // the record pointer under the cursor
    kCbtAtLast = 14,
    kCbtAtCursorKey = 15,  // the key or key length under the cursor
    kCbtAtNext = 16,
    kCbtAtPrev = 17,
    kCbtAtClose = 18,
    kCbtAtCursorCompare = 19,  // comparing a key with the entry under the cursor
    kCbtAtSearch = 20,
    kCbtAtNodeInsert = 21,   // insertion into a node
    kCbtAtFirstInsert = 22,  // the first insertion into an empty tree
    kCbtAtAllocate = 23,
    kCbtAtReadChild0 = 24,
    kCbtAtDeleteEmpty = 25,  // deletion from an empty tree
    kCbtAtDeleteRoot = 26,
    kCbtAtDeleteBelow = 27,  // deletion below the root
    kCbtAtShiftRight = 28,   // shifting entries into the right neighbour
    kCbtAtShiftLeft = 29,    // shifting entries into the left neighbour
    kCbtAtChooseChild = 30,
    kCbtAtLeftmostLeaf = 31,  // descending to the leftmost leaf
    kCbtAtSetNext = 32,
    kCbtAtSetPrev = 33,
    kCbtAtSplit = 34,           // moving entries into a new right node
    kCbtAtMergeEntries = 35,    // moving entries into the left neighbour
    kCbtAtMovedSeparator = 36,  // the separator for a moved leftmost child
    kCbtAtGrowRoot = 38,
    kCbtAtReadNext = 39,
    kCbtAtReadPrev = 40,
    kCbtAtReadCount = 41,
    kCbtAtRepairSeparators = 42,
    kCbtAtMeasureMerge = 45,  // measuring two nodes for merging
    kCbtAtRebalance = 46,     // removing freed children and rebalancing
    kCbtAtMergeLeft = 47,     // merging a node into its left neighbour
    kCbtAtShrinkRoot = 48,
    kCbtAtFlush = 49,
    kCbtAtRestore = 50,
    kCbtAtInsertSorted = 51,
};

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
// of order or already present is refused (`kCbtErrEntryExists`) before anything changes; a key over
// the limit returns -1 as `cbtinsert` does. Duplicate keys are always allowed.
struct CbtBulkEntry {
    const uint8_t* key;
    uint16_t length;
    int32_t recordPointer;
};
int cbtinsertsorted(CbtHandle* handle, const CbtBulkEntry* entries, int32_t count);
int cbtreplace(CbtHandle* handle, const void* oldKey, uint16_t oldLength, int32_t oldRecordPointer,
               const void* newKey, uint16_t newLength, int32_t newRecordPointer, int duplicates);
