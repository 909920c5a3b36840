// The ISAM layer: databases of text-field records with named indexes.
//
// A database is a data file (".DB": field names, then length-prefixed record and free blocks) and
// an index file (".IDX": one cbt tree holding the index directory, the record keys of every index
// and the free-space entries of the data file). Every database has the index "Physical Index",
// which walks the data file in stored order; other indexes order the records by a key built from
// chosen fields, letters compared without regard to case.
//
// Results of the entry points that return a status: 1 success (for positioning:
// `kIsamOnRecord`), -1 failure with the cause in `isamerrno`, `kIsamBeforeFirst` (-2) before the
// first record, `kIsamAfterLast` (-3) after the last record; `isamfind` also returns `kIsamFound`
// (2, the equal record is current) and `kIsamFoundAfter` (3, none equal, the next greater record
// is current). Pointer results are null on failure. Every entry point except `isamerrmsg`,
// `isamhold`, `isamrelease` and `isampurge` sets `isamerrno` to 0 on entry.
//
// Handles are checked by identity against the open databases and their indexes before use:
// `kIsamErrDatabaseHandle` for a database handle, `kIsamErrIndexHandle` for an index handle.
//
// The layer initialises itself (a pool of 8,192 blocks of 512 bytes) on the first `isamcreate`
// or `isamopen`, unless `isaminit` chose the pool first, and `isamterm` runs at normal program
// exit. An open database keeps both its files open until it is closed. Single-threaded; all state
// is process-wide, and a result that points into the layer's areas (name lists) is valid only until
// the next call of the same kind.
#pragma once

#include <cstdint>

struct IsamDatabase;
struct IsamIndex;

// A record in memory: one pointer to a NUL-terminated string per field, in the order of the
// database's field names; owned by the caller. As input it has `isamfieldcount` entries, none of
// them null; `isamread` fills `isamfieldcount` + 1 entries, null for every field it could not fill
// and after the last.
using FieldList = const char**;

// The largest record body: the bytes of every field with its NUL.
constexpr int32_t kIsamMaxRecordBody = 32767;

// The index every database has: it walks the data file in stored order.
constexpr char kIsamPhysicalIndex[] = "Physical Index";

// Results of the positioning entry points besides -1 (failure).
enum IsamResult : int {
    kIsamOnRecord = 1,
    kIsamFound = 2,       // isamfind: the equal record is current
    kIsamFoundAfter = 3,  // isamfind: none equal; the next greater record is current
    kIsamBeforeFirst = -2,
    kIsamAfterLast = -3,
};

// The error numbers held in `isamerrno`; `isamerrmsg` gives each one's message.
enum IsamError : int16_t {
    kIsamErrNone = 0,
    kIsamErrDatabaseHandle = 1,
    kIsamErrIndexHandle = 2,
    kIsamErrInUse = 3,
    kIsamErrNoCurrent = 4,
    kIsamErrMemory = 5,
    kIsamErrNotAllowed = 6,
    kIsamErrFile = 7,
    kIsamErrUnknownIndex = 8,
    kIsamErrCbt = 9,
    kIsamErrNotFound = 10,
    kIsamErrKeyTooLong = 11,
    kIsamErrCorrupt = 12,
    kIsamErrTooManyIndexes = 13,
    kIsamErrNoMark = 14,
    kIsamErrRename = 15,
    kIsamErrName = 16,
    kIsamErrDuplicateIndex = 17,
    kIsamErrUnknownField = 18,
    kIsamErrCopyToItself = 19,
    kIsamErrBlockSize = 20,
    kIsamErrOverwrite = 21,
    kIsamErrInitialised = 22,
};

extern int16_t isamerrno;

// Counters of the data file's real opens (once per `isamopen`, and again only when the file was
// replaced), for benchmarks; they only ever grow. The index file's traffic is counted by the
// block buffer pool (`poolstats`).
struct IsamStats {
    uint64_t fileOpens = 0;
};
extern IsamStats isamstats;

int isaminit(int blocks, uint16_t blockSize);
int isamterm();
void isampurge();
// The message of an error number; "Unknown isam error number" outside 0..22.
const char* isamerrmsg(int number);

// Maintenance. `fieldNames` lists are null-terminated.
IsamDatabase* isamcreate(const char* name, uint16_t blockSize, const char* const* fieldNames);
IsamDatabase* isamopen(const char* name);
int isamclose(IsamDatabase* db);
// 0 when the database is open for writing. A database whose data or index file cannot be opened
// for writing (no permission, a read-only file system) opens for reading only; then this is the
// system's error number that refused the writing (EACCES, EPERM, EROFS), and everything that
// would change it fails with `kIsamErrNotAllowed`.
int isamreadonly(IsamDatabase* db);
int isamclearindexes(IsamDatabase* db, uint16_t blockSize, int overwrite);
// Builds the index file anew from the records, every index kept: the keys of all of them gathered
// in one pass over the data file and laid out once, with every free block's entries. The new file
// is made beside the old one and renamed into place; on failure the old one stays, the indexes
// are closed and the records unchanged. Index handles are made anew: look them up again with
// `isamgetindex`.
int isamrebuildindexes(IsamDatabase* db);
// Removes every record, and every index but the Physical Index: the data file is cut back to its
// field names and the index file made anew as `isamclearindexes` makes it. The change runs on
// until `isamflush`, so that indexes defined before it are part of it: a crash before that
// flush leaves the database as it was. Needs the index file loaded (`kIsamErrCbt` otherwise).
int isamclearrecords(IsamDatabase* db, uint16_t blockSize);
// Each entry of `fieldNames` is replaced by the database's own spelling of that field's name.
int isamdefineindex(IsamDatabase* db, const char* name, const char** fieldNames);
IsamIndex* isamgetindex(IsamDatabase* db, const char* name);
const char** isamindexnames(IsamDatabase* db);
const char** isamindexfields(IsamDatabase* db, IsamIndex* idx);
const char* const* isamfieldnames(IsamDatabase* db);
int isamfieldcount(IsamDatabase* db);

// Positioning.
int isamfirst(IsamDatabase* db, IsamIndex* idx);
int isamlast(IsamDatabase* db, IsamIndex* idx);
int isamnext(IsamDatabase* db, IsamIndex* idx);
int isamprev(IsamDatabase* db, IsamIndex* idx);
int isamfind(IsamDatabase* db, IsamIndex* idx, const char* const* fields);
int isammark(IsamDatabase* db, IsamIndex* idx);
int isamrestore(IsamDatabase* db, IsamIndex* idx);

// Records. `isamadd` positions `idx` on the new record when it is not null.
int isamadd(IsamDatabase* db, IsamIndex* idx, const char* const* fields);
int isamupdate(IsamDatabase* db, IsamIndex* idx, const char* const* fields);
int isamdelete(IsamDatabase* db, IsamIndex* idx);
int isamreclen(IsamDatabase* db, IsamIndex* idx, int16_t* length);
// The longest key that an index of `db` takes, in bytes, counted as the layer counts it: one byte,
// then every key field's bytes with a NUL. A longer one makes a change fail with
// `kIsamErrKeyTooLong`.
int isamkeyroom(IsamDatabase* db);
// Reads at most `bufferSize` - 1 bytes of the current record into `buffer`, NUL-terminated, and
// points `fields` (`isamfieldcount` + 1 entries) at the fields that came in whole or in part.
int isamread(IsamDatabase* db, IsamIndex* idx, FieldList fields, char* buffer,
             uint16_t bufferSize);
int isamflush(IsamDatabase* db);

// Whether every change is made durable: the files synced (fsync) when it ends and before every
// rename. Off by default; after a crash without it the last changes may be lost, but never half
// made (the next open undoes a change that did not end).
void isamsetsync(int on);

// Gives up the running change, if any: nothing more of it is written, and closing the database
// undoes it. For a caller whose command failed after changing part of what it meant to.
void isamabandon(IsamDatabase* db);

// Hold the data file across several operations, checked by name once; holds nest.
int isamhold(IsamDatabase* db);
int isamrelease(IsamDatabase* db);
