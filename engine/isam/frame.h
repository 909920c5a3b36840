// Inside the ISAM layer: the descriptors, the process-wide state and the helpers every unit of
// the layer shares. Nothing outside engine/isam includes this file (tests do).
//
// Kinds of entries in an index file, all in its one B-tree, told apart by the first key byte:
//   0x00        index-directory entry: name, NUL, each key-field name + NUL; value = index number
//   1..127      record key of that index: each key-field value + NUL; value = data-file offset
//   0xFE        free block by position: offset, 4 bytes, most significant first; value = size
//   0xFF        free block by size: size, 2 bytes, most significant first; value = offset
// Keys compare with the cbt default order (bytes unsigned, A-Z folded to a-z, prefix first), so
// the directory comes first, then the record keys by index number, then the free-space entries.
#pragma once

#include <cstdint>

#include "engine/cbt/cbt.h"
#include "engine/cbt/heldfile.h"
#include "isam.h"
#include "names.h"

class DataCache;

constexpr uint8_t kDirectoryKind = 0x00;
constexpr uint8_t kFreeByPosition = 0xFE;
constexpr uint8_t kFreeBySize = 0xFF;
constexpr int16_t kMaxIndexNumber = 127;
// The largest body a 16-bit length word can describe.
constexpr int32_t kMaxBody = kIsamMaxRecordBody;

struct IsamChange;

struct IsamIndex {
    IsamIndex* next = nullptr;
    int16_t number = 0;  // 0 is the Physical Index; the low byte starts every key of the index
    char* name = nullptr;
    CbtHandle* cursor = nullptr;  // none for the Physical Index
    IsamDatabase* db = nullptr;
    int16_t nkeys = 0;
    int16_t* keyfields = nullptr;  // field numbers in key order
    int16_t state = kIsamBeforeFirst;
    int32_t recaddr = 0;  // the Physical Index's current record; 0 = none
};

struct IsamDatabase {
    IsamDatabase* next = nullptr;
    char* datapath = nullptr;  // the data file as found on the host
    HeldFile data;             // the data file, open from isamopen to isamclose
    DataCache* cache = nullptr;  // its pages, made at the first hold
    int datafd = -1;           // data.fd while held, else -1
    int16_t holdcount = 0;
    int16_t nfields = 0;
    const char** fieldnames = nullptr;  // nfields + 1 entries into namesblock, the last null
    char* namesblock = nullptr;
    int32_t firstrec = 0;  // 4 + the byte length of the names area
    char* indexname = nullptr;  // the index file's normal form, kept for isamclearindexes
    char* indexpath = nullptr;  // the index file as loaded; null while not loaded
    // None (null) when the index file was never opened; kClosedCursor after the index side was
    // closed; otherwise the handle for directory and free-space entries.
    CbtHandle* maincursor = nullptr;
    int16_t nindexes = 0;
    IsamIndex* indexes = nullptr;  // newest first
    // 0 when both files are open for writing; otherwise the `errno` that refused writing to one
    // of them, and the database is only read.
    int readonly = 0;
    IsamChange* change = nullptr;  // the change journal (journal.h), made by the first change
};

// A value of `maincursor` distinct from none and from every handle.
extern CbtHandle* const kClosedCursor;
// True when `maincursor` is a live handle.
inline bool mainopen(const IsamDatabase* db) {
    return db->maincursor != nullptr && db->maincursor != kClosedCursor;
}

// The shared key buffer, with a capacity of the pool's block size when it was made, and a
// second one of the same capacity for the operations that need two keys at once.
struct KeyBuffer {
    uint8_t* data = nullptr;
    uint8_t* second = nullptr;
    uint16_t capacity = 0;
    uint16_t length = 0;
};
extern KeyBuffer keybuf;
extern IsamDatabase* openlist;

// A result area for a null-terminated list of names, grown as needed and kept until `isamterm`.
struct NameList {
    const char** names = nullptr;
    int capacity = 0;
};
extern NameList indexnamelist;     // `isamindexnames`
extern NameList keyfieldnamelist;  // `isamindexfields`
// The area with room for at least `count` pointers, or null (error 5).
const char** namelistroom(NameList* list, int count);

// Sets `isamerrno` and returns -1, for the common failure exit.
int isamfail(int16_t error);

// Handle checks by identity; they set errors 1 and 2.
bool validdb(const IsamDatabase* db);
bool validindex(const IsamDatabase* db, const IsamIndex* idx);
// `validdb` for an operation that writes: a read-only database gives error 6.
bool writabledb(const IsamDatabase* db);

// Makes the key buffers when none exist (error 5).
int makekeybuffers();

// A copy made with the layer's allocation (error 5 when memory is short); free with delete[].
char* copystring(const char* s);
