// Record keys and index-directory entries.
//
// Record key of an ordinary index, as built here:
//   byte 0   the low byte of the index number
//   then     for each key field in key order: the record's value of that field, then NUL
// Building stops at the first key field whose value is missing (null). Because every value ends
// with NUL, a shorter value sorts before a longer one that begins with it, and letters compare
// without regard to case (the cbt default order). The value stored with the key is the record's
// data-file offset; equal keys are allowed.
//
// Index-directory entry: 0x00, the index name, NUL, each key-field name followed by NUL; its value
// is the index number. The Physical Index's entry has no field names.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/cbt/cbt.h"
#include "frame.h"
#include "isamcheck.h"

// The length of the key of `fields` for `idx`, without building it.
int64_t keylength(const IsamIndex* idx, const char* const* fields);
// Builds the key of `fields` for `idx` into `buffer` (`keybuf.capacity` bytes): 1 with its length,
// or -1 with error 11 when it does not fit.
int buildkey(const IsamIndex* idx, const char* const* fields, uint8_t* buffer, uint16_t* length);
// True when a key of this length may be inserted into the index file: it fits the key buffer and
// the cbt layer's own limit.
bool storable(int64_t length);

// Inserts the key of `fields` for `idx` with the record offset as value, built in `keybuf`:
// 1, or -1 with error 11 (too long to store) or 9.
int insertkey(const IsamIndex* idx, const char* const* fields, int32_t offset);

// Record keys gathered for a build from the leaves up: keys of any indexes of one tree, added one
// by one in any order, then sorted in the index file's order and put into the tree in one piece
// (`cbtinsertsorted`), which lays the tree out once however many indexes the keys belong to.
class KeyBatch {
public:
    // Copies in the key of `fields` for `idx` with the record offset as value: 1, or -1 with
    // error 11 (too long to store) or 5 (no memory).
    int add(const IsamIndex* idx, const char* const* fields, int32_t offset);
    // Copies in an entry of another kind (a free-space entry): 1, or -1 with error 5.
    int addentry(const uint8_t* key, uint16_t length, int32_t value);
    // Puts every key gathered into the tree of `handle`, none of them there yet: 1, or -1 with
    // error 9. The batch is empty afterwards.
    int insert(CbtHandle* handle);

private:
    std::vector<uint8_t> bytes_;
    std::vector<CbtBulkEntry> entries_;  // `key` is an offset into `bytes_` until `insert`
};

// Where the cursor of `idx` stands: 1 on an entry of the index, -2 on an entry that sorts before
// the index's entries, -3 on one after them; -1 with error 4 when the cursor is not on an entry,
// error 9 when the key cannot be read.
int onindex(const IsamIndex* idx);

// Builds the directory entry of an index into `keybuf`: 1, or -1 with error 11 when it does not
// fit the buffer or exceeds the cbt layer's limit.
int builddirectory(const char* name, const char* const* fieldNames);
// The parts of a well-formed directory entry: its name, its first key-field name (the others
// follow, each after the previous one's NUL) and their number.
bool parsedirectory(const uint8_t* key, uint16_t length, const char** name, const char** fields,
                    int16_t* nkeys);
