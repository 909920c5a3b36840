// The frame of the ISAM layer: error number and messages, set-up and termination, handle checks.
#include "frame.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/cbt/pool.h"

// The last error of the whole layer, shared by every database; `isamfail` and the checks below set
// it.
int16_t isamerrno = 0;
// Open databases chained through `next`; a handle counts as valid only while it is on this list.
IsamDatabase* openlist = nullptr;
// Allocated on first need by `makekeybuffers` and freed only by `isamterm`.
KeyBuffer keybuf;
NameList indexnamelist;
NameList keyfieldnamelist;

namespace {

// Only its address is used, which gives `kClosedCursor` a value that no other object can have.
char closedmark;

// Indexed by error number, so a new error number needs its message appended here in the same
// order; the static_assert below catches a count mismatch.
const char* const kMessages[] = {
    "No Isam error",
    "Invalid database handle",
    "Invalid index handle",
    "Database in use; cannot perform operation",
    "No current record",
    "Out of memory",
    "Operation not allowed for this index",
    "Error reading or writing file",
    "Unknown index name",
    "Error from cbt level",
    "File not found",
    "Key too long for current buffer size",
    "Isam index file possibly corrupted",
    "Too many indexes for one database",
    "No marked record",
    "Cannot rename data base",
    "Cannot construct name of file",
    "New index name duplicates existing index name",
    "Field name is not name of existing field",
    "Cannot copy database to itself",
    "Block size too big for buffer pool",
    "Cannot overwrite existing index file",
    "isaminit already called",
};
constexpr int kMessageCount = sizeof kMessages / sizeof kMessages[0];
static_assert(kMessageCount == kIsamErrInitialised + 1, "one message for every error number");

// Runs at normal program exit; the layer may already have been terminated by its user.
void termatexit() {
    // A nonzero block size means the pool is set up, that is, the layer has not yet been
    // terminated.
    if (cbtblocksize() != 0) isamterm();
}

char foldletter(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

void freenamelist(NameList* list) {
    delete[] list->names;
    *list = NameList{};
}

}  // namespace

CbtHandle* const kClosedCursor = reinterpret_cast<CbtHandle*>(&closedmark);

// Returns -1 so that a caller can set the error and fail in one statement.
int isamfail(int16_t error) {
    isamerrno = error;
    return -1;
}

const char* isamerrmsg(int number) {
    if (number < 0 || number >= kMessageCount) return "Unknown isam error number";
    return kMessages[number];
}

int isaminit(int blocks, uint16_t blockSize) {
    // A second set-up fails here, before the pool is touched.
    if (cbtblocksize() != 0) return isamfail(kIsamErrInitialised);
    // Registered before the pool exists, and only once however often the layer is set up again.
    static bool registered = false;
    if (!registered) {
        registered = true;
        std::atexit(termatexit);
    }
    if (cbtinit(blocks, blockSize) != 1) return isamfail(kIsamErrCbt);
    isamerrno = kIsamErrNone;
    return 1;
}

int isamterm() {
    isamerrno = kIsamErrNone;
    int16_t first = kIsamErrNone;
    // The loop relies on each `isamclose` taking the head off `openlist`, whether or not it
    // succeeds; only the first failure's error is kept.
    while (openlist != nullptr) {
        if (isamclose(openlist) != 1 && first == kIsamErrNone) first = isamerrno;
    }
    delete[] keybuf.data;
    delete[] keybuf.second;
    keybuf = KeyBuffer{};
    freenamelist(&indexnamelist);
    freenamelist(&keyfieldnamelist);
    if (cbtterm() != 1 && first == kIsamErrNone) first = kIsamErrCbt;
    isampurge();
    // The error number set at the start may have been overwritten by the closes, so it is set
    // again to the first failure or to none.
    isamerrno = first;
    return first == kIsamErrNone ? 1 : -1;
}

void isampurge() { poolpurge(); }

bool validdb(const IsamDatabase* db) {
    // A linear search, so a dangling or foreign pointer is rejected without being dereferenced.
    for (const IsamDatabase* d = openlist; d != nullptr; d = d->next) {
        if (d == db) return true;
    }
    isamerrno = kIsamErrDatabaseHandle;
    return false;
}

bool writabledb(const IsamDatabase* db) {
    if (!validdb(db)) return false;
    if (db->readonly == 0) return true;
    isamerrno = kIsamErrNotAllowed;
    return false;
}

bool validindex(const IsamDatabase* db, const IsamIndex* idx) {
    for (const IsamIndex* i = db->indexes; i != nullptr; i = i->next) {
        if (i == idx) return true;
    }
    isamerrno = kIsamErrIndexHandle;
    return false;
}

int makekeybuffers() {
    if (keybuf.data != nullptr) return 1;
    // Both buffers get one cbt block each, so the layer must be set up first; once allocated they
    // are kept until `isamterm`.
    uint16_t capacity = uint16_t(cbtblocksize());
    keybuf.data = new (std::nothrow) uint8_t[capacity];
    keybuf.second = new (std::nothrow) uint8_t[capacity];
    if (keybuf.data == nullptr || keybuf.second == nullptr) {
        delete[] keybuf.data;
        delete[] keybuf.second;
        keybuf = KeyBuffer{};
        return isamfail(kIsamErrMemory);
    }
    keybuf.capacity = capacity;
    keybuf.length = 0;
    return 1;
}

const char** namelistroom(NameList* list, int count) {
    // The list only grows. Growing frees the old array first, so its previous contents are lost,
    // and a failed allocation leaves the list empty.
    if (list->capacity >= count) return list->names;
    freenamelist(list);
    list->names = new (std::nothrow) const char*[count];
    if (list->names == nullptr) {
        isamerrno = kIsamErrMemory;
        return nullptr;
    }
    list->capacity = count;
    return list->names;
}

bool sameletters(const char* a, const char* b) {
    // Only ASCII A to Z are folded. "Name" and "NAME" match, while "Nam" and "Name" do not,
    // because the loop stops at the shorter string's NUL and then compares that NUL with 'e'.
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        if (foldletter(*a) != foldletter(*b)) return false;
    }
    return *a == *b;
}

char* copystring(const char* s) {
    size_t n = std::strlen(s) + 1;
    // The caller owns the copy and frees it with delete[].
    char* copy = new (std::nothrow) char[n];
    if (copy == nullptr) {
        isamerrno = kIsamErrMemory;
        return nullptr;
    }
    std::memcpy(copy, s, n);
    return copy;
}
