// The change journal: what makes every change of a database crash-safe.
//
// A change is the work of one command: adding, changing or deleting records, defining an index,
// replacing the index file. It begins before its first write to either file (`beginchange`) and
// ends when `isamflush` has written everything (`endchange`). While it runs, the journal file
// beside the data file (the data file's name with the extension ".qvj") holds what is needed to
// undo it. The file stays open while the database is, and a change that ends does not empty it:
// it writes its own number into the header's first field, and the next change writes a new
// header over the old one and its images over those of earlier changes. Every image carries the
// number of its change and a checksum, so that neither an image left from an earlier change nor
// one cut short by a crash is ever applied:
//
//   0    4 bytes   "QVJ2"
//   4    u32       E, the number of the last change that ended; a change runs while E != C
//   8    u32       C, the number of the change this header began (1, 2, ... from the file's
//                  creation at the first change after an open)
//   12   u32 x 2   the data file's device, low and high half
//   20   u32 x 2   the data file's inode, low and high half
//   28   u32       the data file's size when the change began
//   32   u16       the index file's block size
//   34   u16       D, the number of index-directory entries when the change began; 0xFFFF when
//                  the index side was not loaded (the change then never writes the index file)
//   36   D times:  i16 index number, u16 key length, the directory entry's key
//   then u32       the checksum of the header from byte 8 to here
//   then one before-image per write into the part of the data file that existed at the start:
//        u32 C, u32 offset, u32 length, u32 the checksum of these 12 bytes and the image's
//        bytes, then the bytes that lay there
//
// All numbers little-endian; checksums are CRC-32 (ISO 3309). A header whose checksum fails was
// cut short by a crash before the change wrote anything, and protects nothing; the images of the
// running change are those that follow the header up to the first one that is cut short, fails
// its checksum or carries another number. A change whose images grew the journal past 64 KB
// empties it when it ends, and an empty journal file means that no change runs; the file is
// removed when the database closes.
//
// The layout before this one ("QVJ1") had a 28-byte header (the one above without E, C and the
// checksum) and images of u32 offset, u32 length and the bytes, and was emptied at the end of
// every change, so a journal of that layout holds exactly one change: an old program's journal
// left by a crash is undone as that program would have undone it.
//
// The index file is never journalled: after an interrupted change the data file is put back as
// it was (before-images applied newest first, then cut to its old size) and a new index file is
// built from it and the journalled directory beside the old one (".qvi") and renamed into its
// place. A journal of another data file (one deleted and made again) is dropped unused.
//
// A change that fails part way (or that its caller abandons) leaves the database unchangeable
// until it is closed; closing undoes the change, and when that cannot be done the next open does.
// With `isamsetsync(1)` every write is made durable in order: the journal header before the
// first write it protects, each image before the data file's write it protects, the data and
// index files before the change is marked ended, a file built aside before it is renamed into
// place.
#pragma once

#include <cstdint>
#include <string>

#include "frame.h"
#include "sync.h"

// The running change of an open database (`IsamDatabase::change`).
struct IsamChange {
    int fd = -1;             // the journal, open while the database is
    int64_t end = 0;         // bytes written to it by the running change; 0 while none runs
    uint32_t number = 0;     // the number of the last change begun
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

// Whether the journal beside the data file `datapath` holds a change that did not end (one that
// opening the database undoes, or refuses as malformed); it is not changed.
bool changeleft(const char* datapath);

// `path` with the extension of its last component (from its first ".") replaced.
std::string withextension(const char* path, const char* extension);
