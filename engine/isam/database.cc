// Databases as a whole: creating, opening and closing them, the index directory, defining and
// clearing indexes, and the lookups the application shows.
//
// An open database is in one of three states: loaded (`maincursor` a handle, a descriptor for
// every directory entry); index file never opened (`maincursor` none, the Physical Index alone);
// index side closed (`maincursor` closed, the Physical Index alone or no index at all).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

#include "datafile.h"
#include "indexside.h"
#include "journal.h"
#include "keys.h"
#include "names.h"
#include "rebuild.h"

namespace {

// The directory entry of the Physical Index: 0x00, "Physical Index", NUL.
constexpr uint8_t kPhysicalEntry[] = "\0Physical Index";
constexpr uint16_t kPhysicalEntryLength = sizeof kPhysicalEntry;
static_assert(kPhysicalEntryLength == 16);

// The pool that the layer sets up for itself: 8,192 blocks of 512 bytes, 4 MB of blocks that hold
// the upper levels of the trees of very large databases and the whole index file of most.
constexpr int kImplicitBlocks = 8192;
constexpr uint16_t kImplicitBlockSize = 512;

int implicitinit() {
    if (cbtblocksize() != 0) return 1;
    return isaminit(kImplicitBlocks, kImplicitBlockSize);
}

// The open database whose data file is the data file of `name`.
IsamDatabase* inuse(const char* name) {
    char* path = datafilename(name);
    if (path == nullptr) return nullptr;
    IsamDatabase* db = openlist;
    while (db != nullptr && !samefile(db->datapath, path)) db = db->next;
    delete[] path;
    return db;
}

void freeindex(IsamIndex* idx) {
    delete[] idx->name;
    delete[] idx->keyfields;
    delete idx;
}

}  // namespace

void pushindex(IsamDatabase* db, IsamIndex* idx) {
    idx->next = db->indexes;
    db->indexes = idx;
    ++db->nindexes;
}

IsamIndex* makeindex(IsamDatabase* db, const uint8_t* key, uint16_t length, int16_t number) {
    const char* name;
    const char* field;
    int16_t nkeys;
    if (!parsedirectory(key, length, &name, &field, &nkeys)) {
        isamerrno = kIsamErrCorrupt;
        return nullptr;
    }
    auto* idx = new (std::nothrow) IsamIndex;
    if (idx == nullptr) {
        isamerrno = kIsamErrMemory;
        return nullptr;
    }
    idx->number = number;
    idx->db = db;
    if (number == 0) nkeys = db->nfields;
    idx->nkeys = nkeys;
    idx->name = copystring(name);
    idx->keyfields = new (std::nothrow) int16_t[size_t(nkeys)];
    if (idx->name == nullptr || idx->keyfields == nullptr) {
        freeindex(idx);
        isamerrno = kIsamErrMemory;
        return nullptr;
    }
    for (int16_t i = 0; i < nkeys; ++i) {
        if (number == 0) {
            idx->keyfields[i] = i;
            continue;
        }
        int16_t f = 0;
        while (f < db->nfields && std::strcmp(db->fieldnames[f], field) != 0) ++f;
        if (f == db->nfields) {
            freeindex(idx);
            isamerrno = kIsamErrCorrupt;
            return nullptr;
        }
        idx->keyfields[i] = f;
        field += std::strlen(field) + 1;
    }
    if (number != 0) {
        idx->cursor = cbtopen(db->indexpath, isamcompare, db->readonly != 0);
        if (idx->cursor == nullptr) {
            freeindex(idx);
            isamerrno = kIsamErrCbt;
            return nullptr;
        }
    }
    return idx;
}

namespace {

bool numberused(const IsamDatabase* db, int number) {
    for (const IsamIndex* i = db->indexes; i != nullptr; i = i->next) {
        if (i->number == number) return true;
    }
    return false;
}

// Whether either file refuses writing for want of permission or on a read-only file system.
bool writerefused(int error) { return error == EACCES || error == EPERM || error == EROFS; }

// Finds how the database's files can be opened and holds the data file open: for reading and
// writing, or, when either file refuses writing, for reading only (`readonly`), so that nothing
// is ever written to a read-only database. Error 10 when the data file cannot be opened.
int openaccess(IsamDatabase* db) {
    // An index file that is missing or damaged shows itself when it is loaded.
    int indexfd = open(db->indexname, O_RDWR | O_CLOEXEC);
    if (indexfd < 0 && writerefused(errno)) db->readonly = errno;
    if (indexfd >= 0) close(indexfd);
    const uint64_t opens = db->data.opens;
    int held = heldopen(&db->data, db->datapath, db->readonly != 0);
    if (held != 1 && db->readonly == 0 && writerefused(errno)) {
        db->readonly = errno;
        held = heldopen(&db->data, db->datapath, true);
    }
    isamstats.fileOpens += db->data.opens - opens;
    return held == 1 ? 1 : isamfail(kIsamErrNotFound);
}

}  // namespace

int eachdirectoryentry(IsamDatabase* db,
                       const std::function<bool(int16_t, const uint8_t*, uint16_t)>& take) {
    for (IsamIndex* idx = db->indexes; idx != nullptr; idx = idx->next) {
        if (idx->number == 0) continue;
        std::vector<const char*> fields;
        for (int16_t k = 0; k < idx->nkeys; ++k) {
            fields.push_back(db->fieldnames[idx->keyfields[k]]);
        }
        fields.push_back(nullptr);
        if (builddirectory(idx->name, fields.data()) != 1) return -1;
        if (!take(idx->number, keybuf.data, keybuf.length)) return -1;
    }
    return 1;
}

int loaddirectory(IsamDatabase* db, const char* path) {
    db->indexpath = copystring(path);
    if (db->indexpath == nullptr) return -1;
    db->maincursor = cbtopen(path, isamcompare, db->readonly != 0);
    if (db->maincursor == nullptr) return isamfail(kIsamErrCorrupt);
    for (;;) {
        int32_t value;
        int moved = cbtnext(db->maincursor, &value);
        if (moved == kIsamAfterLast) return 1;
        if (moved != 1) return isamfail(kIsamErrCbt);
        uint16_t length;
        if (cbtkeylen(db->maincursor, &length) != 1 ||
            cbtgetkey(db->maincursor, keybuf.data, keybuf.capacity) != 1) {
            return isamfail(kIsamErrCbt);
        }
        if (length > 0 && keybuf.data[0] != kDirectoryKind) return 1;
        // Index numbers are 0..127 and unique; anything else is a damaged directory.
        auto number = int16_t(value);
        if (length > keybuf.capacity || number < 0 || number > kMaxIndexNumber ||
            numberused(db, number)) {
            return isamfail(kIsamErrCorrupt);
        }
        IsamIndex* idx = makeindex(db, keybuf.data, length, number);
        if (idx == nullptr) return -1;
        pushindex(db, idx);
    }
}

int closeindexside(IsamDatabase* db) {
    int result = 1;
    delete[] db->indexpath;
    db->indexpath = nullptr;
    if (db->maincursor != nullptr) {
        if (db->maincursor == kClosedCursor || cbtclose(db->maincursor) != 1) {
            result = isamfail(kIsamErrCbt);
            // What could not be written is dropped: an unfinished change is undone from its
            // journal, and the file must be read again as it is on disk.
            if (db->maincursor != kClosedCursor) cbtabandon(db->maincursor);
        }
        db->maincursor = kClosedCursor;
    }
    while (db->indexes != nullptr) {
        IsamIndex* idx = db->indexes;
        db->indexes = idx->next;
        if (idx->cursor != nullptr && cbtclose(idx->cursor) != 1) {
            result = isamfail(kIsamErrCbt);
            cbtabandon(idx->cursor);
        }
        freeindex(idx);
        --db->nindexes;
    }
    return result;
}

namespace {

// Takes the descriptor off `openlist` and frees it, with its journal; -1 with error 7 when the
// data file, still open, cannot be closed.
int freedatabase(IsamDatabase* db) {
    IsamDatabase** link = &openlist;
    while (*link != db) link = &(*link)->next;
    *link = db->next;
    int result = closechange(db);
    if (closedata(db) != 1) result = isamfail(kIsamErrFile);
    delete[] db->datapath;
    delete[] db->indexname;
    delete[] db->indexpath;
    delete[] db->fieldnames;
    delete[] db->namesblock;
    delete db;
    return result;
}

}  // namespace

int createindexfile(const char* path, uint16_t blockSize) {
    CbtHandle* handle = cbtcreate(path, isamcompare, blockSize);
    if (handle == nullptr) {
        return isamfail(cbterrno == kCbtErrBlockSize ? kIsamErrBlockSize : kIsamErrCbt);
    }
    int result = 1;
    if (cbtinsert(handle, kPhysicalEntry, kPhysicalEntryLength, 0, 0) != 1) {
        result = isamfail(kIsamErrCbt);
    }
    if (cbtclose(handle) != 1) {
        result = isamfail(kIsamErrCbt);
        cbtabandon(handle);
    }
    if (result != 1) unlink(path);
    return result;
}

namespace {

// A new data file at `path` with only the header (error 7; the file is removed again).
int createdatafile(const char* path, const char* const* fieldNames) {
    int fd = open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0 || close(fd) != 0) return isamfail(kIsamErrFile);
    fd = openretry(path);
    if (fd < 0) return isamfail(kIsamErrFile);
    int result = writeheader(fd, fieldNames);
    if (close(fd) != 0 && result == 1) result = isamfail(kIsamErrFile);
    if (result != 1) unlink(path);
    return result;
}

IsamIndex* findindex(IsamDatabase* db, const char* name) {
    for (IsamIndex* i = db->indexes; i != nullptr; i = i->next) {
        if (sameletters(i->name, name)) return i;
    }
    isamerrno = db->indexpath != nullptr ? kIsamErrUnknownIndex : kIsamErrCorrupt;
    return nullptr;
}

// Puts the key of every record of the data file into the new index `idx`, walking the Physical
// Index, in one piece once all are gathered. A record that cannot be read or whose key is too
// long is left out and reported, and the walk goes on.
int buildindex(IsamDatabase* db, IsamIndex* idx) {
    IsamIndex* physical = findindex(db, kIsamPhysicalIndex);
    if (physical == nullptr || holddata(db) != 1) return -1;
    KeyBatch keys;
    int result = 1;
    int walk = physfirst(db, physical);
    while (walk == 1) {
        RecordArea* area = readrecord(db, physical->recaddr);
        if (area == nullptr || keys.add(idx, area->fields, physical->recaddr) != 1) result = -1;
        freerecord();
        if (isamerrno == kIsamErrMemory) break;  // the keys left would not fit either
        walk = physnext(db, physical);
    }
    if (releasedata(db) != 1 || walk == -1) result = -1;
    const int16_t error = isamerrno;
    if (keys.insert(idx->cursor) != 1) return -1;
    if (result != 1) isamerrno = error;
    return result;
}

}  // namespace

IsamDatabase* isamcreate(const char* name, uint16_t blockSize, const char* const* fieldNames) {
    isamerrno = kIsamErrNone;
    if (implicitinit() != 1) return nullptr;
    if (inuse(name) != nullptr) {
        isamerrno = kIsamErrInUse;
        return nullptr;
    }
    char* data = datafilename(name);
    char* index = data == nullptr ? nullptr : indexfilename(name);
    // A journal left by the database this one replaces must never be applied to it.
    if (index != nullptr) unlink(withextension(data, ".qvj").c_str());
    int result = index == nullptr ? -1 : createdatafile(data, fieldNames);
    if (result == 1 && createindexfile(index, blockSize) != 1) {
        unlink(data);
        result = -1;
    }
    delete[] data;
    delete[] index;
    return result == 1 ? isamopen(name) : nullptr;
}

IsamDatabase* isamopen(const char* name) {
    isamerrno = kIsamErrNone;
    if (implicitinit() != 1) return nullptr;
    if (inuse(name) != nullptr) {
        isamerrno = kIsamErrInUse;
        return nullptr;
    }
    if (makekeybuffers() != 1) return nullptr;
    auto* db = new (std::nothrow) IsamDatabase;
    if (db == nullptr) {
        isamerrno = kIsamErrMemory;
        return nullptr;
    }
    db->next = openlist;
    openlist = db;
    bool opened = (db->datapath = datafilename(name)) != nullptr &&
                  (db->indexname = indexfilename(name)) != nullptr;
    if (opened) opened = openaccess(db) == 1;
    if (!opened || readheader(db) != 1) {
        int16_t error = isamerrno;
        freedatabase(db);
        isamerrno = error;
        return nullptr;
    }
    // An interrupted change is undone first; that loads a new index file.
    int recovered = recoverchange(db);
    if (recovered == -1) {
        int16_t error = isamerrno;
        closeindexside(db);
        freedatabase(db);
        isamerrno = error;
        return nullptr;
    }
    if (recovered == kIndexPending ||
        (recovered == 0 && loaddirectory(db, db->indexname) != 1)) {
        // The database opens without its index file, with the Physical Index alone.
        int16_t error = isamerrno;
        closeindexside(db);
        IsamIndex* physical = makeindex(db, kPhysicalEntry, kPhysicalEntryLength, 0);
        if (physical == nullptr) {
            freedatabase(db);
            return nullptr;
        }
        pushindex(db, physical);
        isamerrno = error;
    }
    return db;
}

int isamclose(IsamDatabase* db) {
    isamerrno = kIsamErrNone;
    if (!validdb(db)) return -1;
    int16_t first = kIsamErrNone;
    if (isamflush(db) != 1) first = isamerrno;
    if (closeindexside(db) != 1 && first == kIsamErrNone) first = isamerrno;
    // A change that failed is undone now; when that fails too, the next open undoes it.
    if (changefailed(db) && recoverchange(db) == 1) closeindexside(db);
    if (freedatabase(db) != 1 && first == kIsamErrNone) first = isamerrno;
    isamerrno = first;
    return first == kIsamErrNone ? 1 : -1;
}

int isamreadonly(IsamDatabase* db) {
    isamerrno = kIsamErrNone;
    return validdb(db) ? db->readonly : -1;
}

int isamclearindexes(IsamDatabase* db, uint16_t blockSize, int overwrite) {
    isamerrno = kIsamErrNone;
    if (!writabledb(db)) return -1;
    char* path = hostname(db->indexname);
    if (path == nullptr) return -1;
    struct stat st;
    bool refused = overwrite != 1 && stat(path, &st) == 0;
    delete[] path;
    if (refused) {
        closeindexside(db);
        return isamfail(kIsamErrOverwrite);
    }
    if (beginchange(db) != 1) return -1;
    // The old file is replaced whatever state it is in, so a handle that cannot be closed does
    // not stop that.
    closeindexside(db);
    return stepresult(db, rebuildindexfile(db, blockSize, nullptr, 0, false));
}

int isamrebuildindexes(IsamDatabase* db) {
    isamerrno = kIsamErrNone;
    if (!writabledb(db)) return -1;
    if (!mainopen(db)) return isamfail(kIsamErrCbt);
    std::vector<uint8_t> keys;
    std::vector<DirectoryEntry> directory;
    try {
        const int listed = eachdirectoryentry(db, [&](int16_t number, const uint8_t* key,
                                                      uint16_t length) {
            // The keys are copied into `keys` and pointed at once all are in.
            directory.push_back(DirectoryEntry{number, length, reinterpret_cast<const uint8_t*>(
                                                                   keys.size())});
            keys.insert(keys.end(), key, key + length);
            return true;
        });
        if (listed != 1) return -1;
    } catch (const std::bad_alloc&) {
        return isamfail(kIsamErrMemory);
    }
    for (DirectoryEntry& entry : directory) {
        entry.key = keys.data() + reinterpret_cast<size_t>(entry.key);
    }
    const auto blockSize = uint16_t(cbtblocksize());
    if (beginchange(db) != 1) return -1;
    // The old file is replaced whatever state it is in, so a handle that cannot be closed does
    // not stop that.
    closeindexside(db);
    return stepresult(db, rebuildindexfile(db, blockSize, directory.data(),
                                           int(directory.size()), true));
}

int isamclearrecords(IsamDatabase* db, uint16_t blockSize) {
    isamerrno = kIsamErrNone;
    if (!writabledb(db)) return -1;
    // The journal must know the directory, to build the old index file again after a crash.
    if (!mainopen(db)) return isamfail(kIsamErrCbt);
    if (holddata(db) != 1) return -1;
    if (beginchange(db) != 1) {
        releasedata(db);
        return -1;
    }
    const bool cut =
        journalbefore(db, db->firstrec, fileend(db) - db->firstrec) && cutdata(db, db->firstrec);
    int result = cut ? 1 : isamfail(kIsamErrFile);
    if (releasedata(db) != 1) result = -1;
    if (result != 1) return stepresult(db, -1);
    closeindexside(db);
    return stepresult(db, rebuildindexfile(db, blockSize, nullptr, 0, false));
}

int isamdefineindex(IsamDatabase* db, const char* name, const char** fieldNames) {
    isamerrno = kIsamErrNone;
    if (!writabledb(db)) return -1;
    for (IsamIndex* i = db->indexes; i != nullptr; i = i->next) {
        if (sameletters(i->name, name)) return isamfail(kIsamErrDuplicateIndex);
    }
    for (int k = 0; fieldNames[k] != nullptr; ++k) {
        int16_t f = 0;
        while (f < db->nfields && !sameletters(db->fieldnames[f], fieldNames[k])) ++f;
        if (f == db->nfields) return isamfail(kIsamErrUnknownField);
        fieldNames[k] = db->fieldnames[f];
    }
    if (builddirectory(name, fieldNames) != 1) return -1;
    int16_t number = 1;
    while (number <= kMaxIndexNumber && numberused(db, number)) ++number;
    if (number > kMaxIndexNumber) return isamfail(kIsamErrTooManyIndexes);
    if (!mainopen(db)) return isamfail(kIsamErrCbt);
    // The directory entry is made again after the journal's header took the buffer's place.
    if (beginchange(db) != 1 || builddirectory(name, fieldNames) != 1) return -1;
    if (cbtinsert(db->maincursor, keybuf.data, keybuf.length, number, 0) != 1) {
        return stepresult(db, isamfail(kIsamErrCbt));
    }
    IsamIndex* idx = makeindex(db, keybuf.data, keybuf.length, number);
    if (idx == nullptr) return stepresult(db, -1);
    pushindex(db, idx);
    if (buildindex(db, idx) != 1) return stepresult(db, -1);
    return isamfirst(db, idx) == -1 ? -1 : 1;
}

IsamIndex* isamgetindex(IsamDatabase* db, const char* name) {
    isamerrno = kIsamErrNone;
    if (!validdb(db)) return nullptr;
    return findindex(db, name);
}

const char** isamindexnames(IsamDatabase* db) {
    isamerrno = kIsamErrNone;
    if (!validdb(db)) return nullptr;
    const char** names = namelistroom(&indexnamelist, db->nindexes + 1);
    if (names == nullptr) return nullptr;
    int n = 0;
    for (IsamIndex* i = db->indexes; i != nullptr; i = i->next) names[n++] = i->name;
    names[n] = nullptr;
    return names;
}

const char** isamindexfields(IsamDatabase* db, IsamIndex* idx) {
    isamerrno = kIsamErrNone;
    if (!validdb(db) || !validindex(db, idx)) return nullptr;
    const char** names = namelistroom(&keyfieldnamelist, idx->nkeys + 1);
    if (names == nullptr) return nullptr;
    for (int16_t i = 0; i < idx->nkeys; ++i) names[i] = db->fieldnames[idx->keyfields[i]];
    names[idx->nkeys] = nullptr;
    return names;
}

const char* const* isamfieldnames(IsamDatabase* db) {
    isamerrno = kIsamErrNone;
    if (!validdb(db)) return nullptr;
    return db->fieldnames;
}

int isamfieldcount(IsamDatabase* db) {
    isamerrno = kIsamErrNone;
    if (!validdb(db)) return -1;
    return db->nfields;
}
