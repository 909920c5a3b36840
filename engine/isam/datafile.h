// The data file of a database: its format, holding it open, reading and writing blocks, and the
// Physical Index walk.
//
// Format, all numbers little-endian, offsets 32-bit from the start of the file:
//   0      u16  L      byte length of the names area
//   2      i16  N      fields per record
//   4      L bytes     the N field names, each followed by NUL, in field order
//   4 + L              blocks, one after another with no gaps, to the end of the file
// A block is an i16 length word W and |W| body bytes:
//   W > 0   a record: the N values each followed by NUL, then up to 2 slack bytes of no meaning
//   W < 0   a free block; its body means nothing
// A length word of 0 is never written. Reading, a length word of 0 or a block that would run past
// the end of the file ends the data: walks stop there and a record is never read from it.
//
// The file stays open from `isamopen` to `isamclose`, read through a page cache (datacache.h) and
// written through it to the file at once. Operations hold it; holds nest, and the outermost hold
// looks the file up by name again: a file deleted or made unwritable fails as an open by name
// would (error 10), a replaced one is used in its new form, and the cache is emptied whenever the
// file is not exactly as the layer left it. All operations here except the holding ones expect
// the file held.
#pragma once

#include <cstddef>
#include <cstdint>

#include "frame.h"

// `isamhold` and `isamrelease` without the handle check.
int holddata(IsamDatabase* db);
int releasedata(IsamDatabase* db);
// Closes the file for good (at `isamclose`); 1, or -1 when `close` fails.
int closedata(IsamDatabase* db);

// Opens an existing file for reading and writing, trying 10 times; the descriptor or -1.
int openretry(const char* path);

// Reads `n` bytes at `offset` of the held file; false when fewer bytes come.
bool readdata(IsamDatabase* db, int64_t offset, void* buffer, size_t n);
// Writes `n` bytes at `offset` of the held file, after journalling the bytes they replace
// (journal.h); the cache keeps what was written. False when either fails.
bool writedata(IsamDatabase* db, int64_t offset, const void* buffer, size_t n);
// For undoing a change: the same write without the journal, and the file cut to `size` (the
// cache emptied). With sync on, `syncdata` makes the held file durable (fsync).
bool restoredata(IsamDatabase* db, int64_t offset, const void* buffer, size_t n);
bool cutdata(IsamDatabase* db, int64_t size);
bool syncdata(IsamDatabase* db);

// The length word at `offset`: 1, or -1 with the length 0 and error 7.
int readlength(IsamDatabase* db, int32_t offset, int16_t* length);
// The body length of the record block at `offset`: 1 when a record lies there, after the header
// and wholly inside the file; else -1 with error 7.
int recordlength(IsamDatabase* db, int32_t offset, int16_t* length);

// True when a free block of body size `size` lies at `offset`, after the header and wholly
// inside the file; reports nothing.
bool freeblockat(IsamDatabase* db, int32_t offset, int32_t size);

// The record-reading area: one record at a time, read whole for the layer's own work. Its buffer
// holds the body and a NUL after it; `fields` has N + 1 entries.
struct RecordArea {
    char* buffer = nullptr;
    int16_t length = 0;
    const char** fields = nullptr;
};
extern RecordArea recordarea;
// Fills the area with the record at `offset`, or gives null (errors 5, 7) with the area empty.
RecordArea* readrecord(IsamDatabase* db, int32_t offset);
void freerecord();

// Points fields 0 .. n - 1 at the successive NUL-terminated values among the first `bytes` bytes
// of `buffer` (which must have a NUL at `bytes`), null for each field that finds no bytes left
// and for entry n.
void splitfields(char* buffer, int32_t bytes, int16_t n, const char** fields);

// The body size of a record of these values: the sum of their lengths with NULs.
int64_t bodysize(int16_t n, const char* const* values);
// Writes a record block with length word `length` (the body size, or up to 2 more: the slack is
// not written). 1, or -1 with error 5 or 7.
int writerecord(IsamDatabase* db, int32_t offset, int16_t length, int16_t n, const char* const* values);
// Writes the length word of a free block of body size `size`. 1, or -1 with error 7.
int markfree(IsamDatabase* db, int32_t offset, int32_t size);
// The end of the held file, or -1.
int64_t fileend(const IsamDatabase* db);

// Reads the header into `nfields`, `fieldnames`, `namesblock` and `firstrec` (errors 5, 7; also
// 7 for a header that is cut short or names fewer fields than it counts).
int readheader(IsamDatabase* db);
// Writes the header of a new file with these names; 1, or -1 with error 7 (also when the names
// do not fit the header's 16-bit counts).
int writeheader(int fd, const char* const* names);

// The Physical Index: 1 on a record (its offset in `recaddr`), -3 at the end, -1 on failure.
int physfirst(IsamDatabase* db, IsamIndex* idx);
int physnext(IsamDatabase* db, IsamIndex* idx);
