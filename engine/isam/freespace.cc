// Finding room for records in the data file and giving blocks back, with the free-space entries.
#include "freespace.h"

#include <cassert>

#include "datafile.h"

namespace {

// Longest key read under the cursor to recognise a free-space entry.
constexpr uint16_t kProbeLength = 10;

// The by-position entry under the cursor, whose value `value` is the block size.
int positionentry(CbtHandle* cursor, int32_t value, FreeBlock* block) {
    uint8_t key[kProbeLength];
    uint16_t length;
    if (cbtkeylen(cursor, &length) != 1 || cbtgetkey(cursor, key, sizeof key) != 1) {
        return isamfail(kIsamErrCbt);
    }
    // The entry must decode as a by-position key and carry a size in 1..kMaxBody. Otherwise, for
    // example when the entry after the probed key is a by-size entry, `found` stays false and no
    // merge uses it.
    block->found = decodebyposition(key, length, &block->offset) && value > 0 && value <= kMaxBody;
    block->size = value;
    return 1;
}

// The by-size entry allows duplicates (last argument 1) because free blocks may share a size; the
// by-position entry does not, since no two blocks share an offset.
int insertentries(CbtHandle* cursor, int32_t offset, int32_t size) {
    uint8_t bysize[kBySizeKeyLength], byposition[kByPositionKeyLength];
    bysizekey(bysize, size);
    bypositionkey(byposition, offset);
    if (cbtinsert(cursor, bysize, sizeof bysize, offset, 1) != 1 ||
        cbtinsert(cursor, byposition, sizeof byposition, size, 0) != 1) {
        return isamfail(kIsamErrCbt);
    }
    return 1;
}

int removeentries(CbtHandle* cursor, const FreeBlock& block) {
    uint8_t bysize[kBySizeKeyLength], byposition[kByPositionKeyLength];
    bysizekey(bysize, block.size);
    bypositionkey(byposition, block.offset);
    // A delete names both the key and the value, so among several blocks of one size only the
    // entry holding this block's offset is removed.
    if (cbtdelete(cursor, bysize, sizeof bysize, block.offset) != 1 ||
        cbtdelete(cursor, byposition, sizeof byposition, block.size) != 1) {
        return isamfail(kIsamErrCbt);
    }
    return 1;
}

// The entries of `old` made to describe the block at `offset` of body size `size`.
int replaceentries(CbtHandle* cursor, const FreeBlock& old, int32_t offset, int32_t size) {
    uint8_t oldsize[kBySizeKeyLength], newsize[kBySizeKeyLength];
    uint8_t oldposition[kByPositionKeyLength], newposition[kByPositionKeyLength];
    bysizekey(oldsize, old.size);
    bysizekey(newsize, size);
    bypositionkey(oldposition, old.offset);
    bypositionkey(newposition, offset);
    // Duplicates are allowed for the new entry: a by-position entry may keep its key.
    if (cbtreplace(cursor, oldsize, sizeof oldsize, old.offset, newsize, sizeof newsize, offset,
                   1) != 1 ||
        cbtreplace(cursor, oldposition, sizeof oldposition, old.size, newposition,
                   sizeof newposition, size, 1) != 1) {
        return isamfail(kIsamErrCbt);
    }
    return 1;
}

// The block of the by-size entry that `cbtlast` finds, when there is one.
int candidate(IsamDatabase* db, FreeBlock* block) {
    // A closed index side is a failure, while an index file that was never opened just means that
    // no candidate exists and the record is appended.
    if (db->maincursor == kClosedCursor) return isamfail(kIsamErrCbt);
    if (db->maincursor == nullptr) return 1;
    int32_t value;
    int result = cbtlast(db->maincursor, &value);
    if (result == -1) return isamfail(kIsamErrCbt);
    // Any result other than 1 and -1 leaves `found` false, so the record goes to the end of the
    // file.
    if (result != 1) return 1;
    uint8_t key[kProbeLength];
    uint16_t length;
    if (cbtkeylen(db->maincursor, &length) != 1 ||
        cbtgetkey(db->maincursor, key, sizeof key) != 1) {
        return isamfail(kIsamErrCbt);
    }
    // `found` is set only when the greatest key is a by-size entry with a size in 1..kMaxBody; a
    // directory or record key there fails to decode.
    block->found =
        decodebysize(key, length, &block->size) && block->size > 0 && block->size <= kMaxBody;
    block->offset = value;
    return 1;
}

int32_t place(IsamDatabase* db, int32_t* size, const FreeBlock& block) {
    int32_t s = *size;
    if (block.found && s <= block.size && freeblockat(db, block.offset, block.size)) {
        // The 2 counts the length word that a split would need for the rest. For example, with a
        // 20-byte block, S=18 takes it whole and `*size` becomes 20, while S=17 leaves a rest of
        // 20-17-2=1 at offset+19.
        if (s + 2 >= block.size) {
            if (removeentries(db->maincursor, block) != 1) return -1;
            *size = block.size;
            return block.offset;
        }
        int32_t rest = block.offset + s + 2;
        int32_t restsize = block.size - s - 2;
        // The rest's length word is written in the data file before its entries are moved to its
        // new offset and size.
        if (markfree(db, rest, restsize) != 1 ||
            replaceentries(db->maincursor, block, rest, restsize) != 1) {
            return -1;
        }
        return block.offset;
    }
    int64_t end = fileend(db);
    // Offsets are 32-bit: a record that would end beyond them is not appended.
    if (end < 0 || end + 2 + s > INT32_MAX) return isamfail(kIsamErrFile);
    return int32_t(end);
}

int merge(IsamDatabase* db, int32_t offset, int32_t size, const FreeBlock& prev,
          const FreeBlock& next) {
    // A block's body ends at its offset + 2 + size, so it is adjacent when the next length word
    // starts right there; this is computed in 64 bits against overflow.
    bool prevadjacent = prev.found && int64_t(prev.offset) + prev.size + 2 == offset;
    bool nextadjacent = next.found && int64_t(offset) + size + 2 == next.offset;
    // A merged block must still fit a length word; otherwise the blocks stay apart.
    int64_t all = int64_t(prev.size) + size + next.size + 4;
    int64_t withprev = int64_t(prev.size) + size + 2;
    int64_t withnext = int64_t(size) + next.size + 2;
    CbtHandle* cursor = db->maincursor;
    if (prevadjacent && nextadjacent && all <= kMaxBody) {
        if (markfree(db, prev.offset, int32_t(all)) != 1 ||
            replaceentries(cursor, prev, prev.offset, int32_t(all)) != 1) {
            return -1;
        }
        // The previous block's entries now describe the whole merged block, so the next block's
        // entries are dropped.
        return removeentries(cursor, next);
    }
    if (prevadjacent && withprev <= kMaxBody) {
        if (markfree(db, prev.offset, int32_t(withprev)) != 1) return -1;
        return replaceentries(cursor, prev, prev.offset, int32_t(withprev));
    }
    if (nextadjacent && withnext <= kMaxBody) {
        if (markfree(db, offset, int32_t(withnext)) != 1) return -1;
        // The next block's entries are moved back to this block's offset, with the merged size.
        return replaceentries(cursor, next, offset, int32_t(withnext));
    }
    if (markfree(db, offset, size) != 1) return -1;
    // With no merge, the block gets a new pair of entries.
    return insertentries(cursor, offset, size);
}

}  // namespace

void bypositionkey(uint8_t* key, int32_t offset) {
    key[0] = kFreeByPosition;
    // The offset is stored most significant byte first, so the byte order of keys follows numeric
    // offset order.
    for (int i = 0; i < 4; ++i) key[1 + i] = uint8_t(uint32_t(offset) >> (24 - 8 * i));
}

void bysizekey(uint8_t* key, int32_t size) {
    key[0] = kFreeBySize;
    // Only the low 16 bits are stored, which covers sizes up to kMaxBody.
    key[1] = uint8_t(size >> 8);
    key[2] = uint8_t(size);
}

bool decodebyposition(const uint8_t* key, uint16_t length, int32_t* offset) {
    if (length != kByPositionKeyLength || key[0] != kFreeByPosition) return false;
    *offset = int32_t(uint32_t(key[1]) << 24 | uint32_t(key[2]) << 16 | uint32_t(key[3]) << 8 |
                      key[4]);
    return true;
}

bool decodebysize(const uint8_t* key, uint16_t length, int32_t* size) {
    if (length != kBySizeKeyLength || key[0] != kFreeBySize) return false;
    *size = int32_t(key[1]) << 8 | key[2];
    return true;
}

int32_t allocspace(IsamDatabase* db, int32_t* size) {
    assert(*size > 0 && *size <= kMaxBody);
    FreeBlock block;
    // The candidate is read before the data file is held. The data file then stays held while
    // `place` checks the block and reads the file's end.
    if (candidate(db, &block) != 1 || holddata(db) != 1) return -1;
    int32_t offset = place(db, size, block);
    // The data file is released even when `place` failed; a failed release turns the result into
    // -1.
    if (releasedata(db) != 1) return -1;
    return offset;
}

int freespace(IsamDatabase* db, int32_t offset, int32_t size) {
    if (!mainopen(db)) return isamfail(kIsamErrCbt);
    CbtHandle* cursor = db->maincursor;
    uint8_t key[kByPositionKeyLength];
    bypositionkey(key, offset);
    int32_t value;
    FreeBlock next, prev;
    // The block's own by-position key is probed, so the entry found there or just after it is the
    // next neighbour.
    int found = cbtfind(cursor, key, sizeof key, &value);
    if (found == -1) return isamfail(kIsamErrCbt);
    if ((found == kCbtFound || found == kCbtFoundAfter) &&
        positionentry(cursor, value, &next) != 1) {
        return -1;
    }
    // One step back from there reaches the entry before the probed key, which `positionentry`
    // accepts as the previous neighbour only if it is a by-position entry.
    int back = cbtprev(cursor, &value);
    if (back == -1) return isamfail(kIsamErrCbt);
    if (back == 1 && positionentry(cursor, value, &prev) != 1) return -1;
    return giveback(db, offset, size, prev, next);
}

int giveback(IsamDatabase* db, int32_t offset, int32_t size, FreeBlock prev, FreeBlock next) {
    if (holddata(db) != 1) return -1;
    // Only blocks the data file agrees are free are merged.
    prev.found = prev.found && freeblockat(db, prev.offset, prev.size);
    next.found = next.found && freeblockat(db, next.offset, next.size);
    int result = merge(db, offset, size, prev, next);
    if (releasedata(db) != 1) return -1;
    return result;
}

int trackfree(KeyBatch* keys, int32_t offset, int32_t size) {
    uint8_t bysize[kBySizeKeyLength], byposition[kByPositionKeyLength];
    bysizekey(bysize, size);
    bypositionkey(byposition, offset);
    // The same pair of keys and values that `insertentries` writes is gathered into the batch
    // instead of being inserted one at a time.
    return keys->addentry(bysize, sizeof bysize, offset) == 1 &&
                   keys->addentry(byposition, sizeof byposition, size) == 1
               ? 1
               : -1;
}
