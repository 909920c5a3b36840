// The change journal: what makes every change of a database crash-safe.
//
// A change is the work of one command: adding, changing or deleting records, defining an index,
// replacing the index file. It begins before its first write to either file (`beginchange`) and
// ends when `isamflush` has written everything (`endchange`). While it runs, the journal file
// beside the data file (the data file's name with the extension ".qvj") holds what is needed to
// undo it:
//
//   0    4 bytes   "QVJ1"
//   4    u32 x 2   the data file's device, low and high half
//   12   u32 x 2   the data file's inode, low and high half
//   20   u32       the data file's size when the change began
//   24   u16       the index file's block size
//   26   u16       D, the number of index-directory entries when the change began; 0xFFFF when
//                  the index side was not loaded (the change then never writes the index file)
//   28   D times:  i16 index number, u16 key length, the directory entry's key
//   then one before-image per write into the part of the data file that existed at the start:
//        u32 offset, u32 length, the bytes that lay there
//
// All numbers little-endian. An empty journal file means that no change runs; the file is removed
// when the database closes. The index file is never journalled: after an interrupted change the
// data file is put back as it was (before-images applied newest first, then cut to its old size)
// and a new index file is built from it and the journalled directory beside the old one
// (".qvi") and renamed into its place. A journal of another data file (one deleted and made
// again) is dropped unused.
//
// A change that fails part way (or that its caller abandons) leaves the database unchangeable
// until it is closed; closing undoes the change, and when that cannot be done the next open does. With `isamsetsync(1)` every write is made durable in order: the journal
// before the data file it protects, the data and index files before the journal is emptied, a
// file built aside before it is renamed into place.
#pragma once

#include <cstdint>
#include <string>

#include "frame.h"
#include "sync.h"

// The running change of an open database (`IsamDatabase::change`).
struct IsamChange {
    int fd = -1;             // the journal, open while the database is
    int64_t end = 0;         // bytes written to it; 0 while no change runs
    int64_t datasize = 0;    // the data file's size when the change began
    uint16_t blocksize = 0;  // the index file's block size, read at the first change
    bool failed = false;     // a step failed after writing began: no further change is allowed
};

// Begins a change when none runs: 1, or -1 (error 7 when the journal cannot be written; a change
// that failed before refuses with error 7 too).
int beginchange(IsamDatabase* db);
// Notes that the change failed after it began, when `result` is -1; returns `result`.
int stepresult(IsamDatabase* db, int result);
// Whether a change began and failed (or was abandoned): `isamclose` undoes it.
bool changefailed(const IsamDatabase* db);
// Called by `isamflush` after everything was written: empties the journal (with sync: after the
// data and index files reached the disk). -1 with error 7 when the change had failed or the journal
// cannot be emptied; 1 also when no change runs.
int endchange(IsamDatabase* db);
// At close: removes an empty journal and closes it; one of a failed change stays for the next
// open. -1 with error 7 when the journal cannot be closed or removed.
int closechange(IsamDatabase* db);

// Writing `n` bytes at `offset` of the held data file of `db`: when a change runs, the bytes that
// lie there are journalled first. False when they cannot be.
bool journalbefore(IsamDatabase* db, int64_t offset, int64_t n);

// A new index file of `blockSize` was put in place.
void indexfilereplaced(IsamDatabase* db, uint16_t blockSize);

// At open, after the data file's header was read: undoes an interrupted change. 1 when one was
// undone and the new index file loaded; 0 when the index file is still to be loaded (no change
// was running, or one that never wrote it); `kIndexPending` when the records were put back but
// the index file could not be built again: the database is then read-only (`readonly`) and the
// journal kept for the next open; -1 on failure (errors 5, 6, 7, 9, 12).
constexpr int kIndexPending = 2;
int recoverchange(IsamDatabase* db);

// `path` with the extension of its last component (from its first ".") replaced.
std::string withextension(const char* path, const char* extension);
