// Space in the data file: finding room for a record and giving blocks back.
//
// Every free block the layer makes is described by two entries in the index file, reached
// through the database's `maincursor`:
//   by position: 0xFE, offset as 4 bytes most significant first (5 bytes); value = body size;
//                no duplicates
//   by size:     0xFF, size as 2 bytes most significant first (3 bytes); value = offset;
//                duplicates allowed
// so by-position entries lie in offset order, by-size entries in size order, and the greatest
// entry of the file is a by-size entry of the largest free block.
//
// The candidate block for a new record is the one that `cbtlast` finds: it is used only when the
// entry under the cursor is a by-size entry. A record of body size S takes a block of size F whole
// when S + 2 >= F (carrying the 0..2 spare bytes as slack), else its front, the rest staying
// free. A block given back merges with the neighbours that one find and one step back reveal,
// when they are adjacent and the merged block still fits a length word. A candidate or neighbour
// is used only when the data file agrees that a free block of that size lies there.
#pragma once

#include <cstdint>

#include "frame.h"
#include "keys.h"

constexpr int kByPositionKeyLength = 5;
constexpr int kBySizeKeyLength = 3;

void bypositionkey(uint8_t* key, int32_t offset);
void bysizekey(uint8_t* key, int32_t size);
// Decoding: the offset or size of a free-space key of the right kind and length; false otherwise.
bool decodebyposition(const uint8_t* key, uint16_t length, int32_t* offset);
bool decodebysize(const uint8_t* key, uint16_t length, int32_t* size);

// The offset where a record of body size `*size` goes, the size enlarged when it takes a whole
// block; -1 on failure (errors 7, 9, 10), with nothing written.
int32_t allocspace(IsamDatabase* db, int32_t* size);
// Gives the block at `offset` of body size `size` back. 1, or -1 (errors 7, 9, 10).
int freespace(IsamDatabase* db, int32_t offset, int32_t size);
// Gathers the entries of the free block at `offset` of body size `size` into `keys`, for an index
// file that does not track it yet. 1, or -1 (error 5).
int trackfree(KeyBatch* keys, int32_t offset, int32_t size);

// A free block as its entries describe it; `found` false for none.
struct FreeBlock {
    bool found = false;
    int32_t offset = 0;
    int32_t size = 0;
};
// The second half of `freespace`, once the candidate neighbours are known: the block is merged
// with those that are free in the data file and adjacent to it, as far as a length word allows,
// and its entries are made or changed to describe the result.
int giveback(IsamDatabase* db, int32_t offset, int32_t size, FreeBlock prev, FreeBlock next);
