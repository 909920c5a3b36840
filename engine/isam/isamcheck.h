// Integrity check of a database as its two files lie on disk.
//
// The check reads the data file and the index file directly, so an open database must be
// flushed first (`isamflush`). It never reads outside either file, whatever they hold, and
// reports what it finds:
//   - the data file: a header that holds exactly its N field names; blocks from the end of the
//     header to the end of the file, none with a length word 0 or running past the end; records
//     of N values each ending in NUL, followed by at most 2 slack bytes;
//   - the index file: every problem `cbtcheck` finds in the layer's key order (`isamcompare`), and entries of known kinds only;
//   - the directory: well-formed entries with unique names (ignoring case) and unique numbers
//     0..127, the Physical Index's entry among them, key fields that the data file has;
//   - the record keys: each belongs to an index of the directory and points at a record whose
//     key it is; every record is in every ordinary index exactly once;
//   - the free-space entries: by-position and by-size entries pair up, and every pair describes a
//     free block of the data file by offset and size. A free block without entries is not a
//     fault: the index file that tracked it was replaced, and such a block is never reused; their
//     offsets are listed in `untracked`.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The order of every index file of the layer, passed to the cbt layer for every handle. The
// first byte (the kind of entry, or the index number) compares as a plain byte, so that every
// index's keys stay together; the rest of a free-space key compares byte by byte too, so that no
// two offsets or sizes compare equal; the rest of a directory entry or record key compares in
// the cbt default order, letters without regard to case. An empty key sorts first.
int isamcompare(const uint8_t* key1, uint16_t length1, const uint8_t* key2, uint16_t length2);

struct IsamCheckResult {
    std::vector<std::string> problems;  // empty when the database is sound
    int32_t records = 0;                // record blocks in the data file
    int32_t freeblocks = 0;             // free blocks in the data file
    int32_t indexes = 0;                // directory entries, the Physical Index's included
    std::vector<int32_t> untracked;     // free blocks that no free-space entry describes

    bool ok() const { return problems.empty(); }
};

// `name` is a database name as `isamopen` takes it. The layer need not be initialised, and
// `isamerrno` is left as it was.
IsamCheckResult isamcheck(const char* name);

// Whether the journal of the database `name` holds a change that did not end: one that `isamopen`
// undoes (or refuses as malformed). Nothing is changed, and `isamerrno` is left as it was.
bool isamchangeleft(const char* name);
