// The index side of an open database: its index file's handles and the descriptors of the
// indexes in its directory. Shared by the units that load, replace and rebuild index files.
#pragma once

#include <cstdint>
#include <functional>

#include "frame.h"

// A new index file at `path` holding the Physical Index's directory entry; the file is removed
// again when that fails (errors 20, 9).
int createindexfile(const char* path, uint16_t blockSize);

// Opens the index file at `path` and makes a descriptor for every directory entry. -1 leaves the
// index side to be closed by the caller.
int loaddirectory(IsamDatabase* db, const char* path);

// Closes the index file's handles and frees every index descriptor; the index side is closed
// in any case. -1 with error 9 when a handle could not be closed.
int closeindexside(IsamDatabase* db);

// A descriptor for the directory entry `key` with index number `number`; null with error 5, 9 or
// 12 (a malformed entry, or a field name that the data file does not have).
IsamIndex* makeindex(IsamDatabase* db, const uint8_t* key, uint16_t length, int16_t number);
void pushindex(IsamDatabase* db, IsamIndex* idx);

// The directory entry of every loaded index but the Physical Index, built in `keybuf` in turn and
// handed to `take` with the index number; stops at the first `take` that returns false. 1, or -1
// (error 11 for an entry that no longer fits, -1 without an error when `take` stopped it).
int eachdirectoryentry(IsamDatabase* db,
                       const std::function<bool(int16_t number, const uint8_t* key,
                                                 uint16_t length)>& take);
