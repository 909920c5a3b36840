// Positioning an index and reading its current record.
#include "position.h"

#include <cstring>

#include "datafile.h"
#include "keys.h"

namespace {

bool physical(const IsamIndex* idx) { return idx->number == 0; }

// Checks the handles and clears the error number; false when a handle is refused.
bool entry(IsamDatabase* db, IsamIndex* idx) {
    isamerrno = kIsamErrNone;
    return validdb(db) && validindex(db, idx);
}

// The one-byte key that every key of index `number` begins with (and none is shorter than).
int findprefix(IsamIndex* idx, int number) {
    uint8_t key = uint8_t(number);
    int32_t value;
    int found = cbtfind(idx->cursor, &key, 1, &value);
    return found == -1 ? isamfail(kIsamErrCbt) : found;
}

// From a cursor placed on the first entry beyond the index (or after the last entry), steps back
// to the index's last record. Free-space entries can lie at the end of an earlier leaf than the
// last one, so the step back passes over them.
int lastentry(IsamIndex* idx) {
    int32_t value;
    int state;
    do {
        state = settle(idx, cbtprev(idx->cursor, &value));
    } while (state == kIsamAfterLast);
    return state;
}

// The record under the cursor equals `fields` in every field, letters compared without regard
// to case.
bool samerecord(const char* const* record, const char* const* fields, int16_t n) {
    for (int16_t i = 0; i < n; ++i) {
        if (record[i] == nullptr || !sameletters(record[i], fields[i])) return false;
    }
    return true;
}

// The key under the cursor differs from the one in `keybuf`.
int keychanged(IsamIndex* idx) {
    uint16_t length;
    if (cbtkeylen(idx->cursor, &length) != 1 ||
        cbtgetkey(idx->cursor, keybuf.second, keybuf.capacity) != 1) {
        return isamfail(kIsamErrCbt);
    }
    return length > keybuf.capacity ||
           isamcompare(keybuf.data, keybuf.length, keybuf.second, length) != 0;
}

// The walk among the entries whose key equals the searched one: `kIsamFound` when a record
// equal to `fields` is found, `kIsamFoundAfter` when they are passed; `moved` tells where the
// cursor came to rest.
int matchrecord(IsamDatabase* db, IsamIndex* idx, const char* const* fields, int32_t value,
                int* moved) {
    if (holddata(db) != 1) return -1;
    int result;
    for (;;) {
        RecordArea* area = readrecord(db, value);
        if (area == nullptr) {
            result = -1;
            break;
        }
        bool same = samerecord(area->fields, fields, db->nfields);
        freerecord();
        if (same) {
            result = kIsamFound;
            break;
        }
        *moved = cbtnext(idx->cursor, &value);
        if (*moved == -1) {
            result = isamfail(kIsamErrCbt);
            break;
        }
        int changed = *moved == 1 ? keychanged(idx) : 1;
        if (changed != 0) {
            result = changed == 1 ? kIsamFoundAfter : -1;
            break;
        }
    }
    if (releasedata(db) != 1) return -1;
    return result;
}

// The data-file offset and length of the current record, for `isamreclen` and `isamread`, with
// the data file held on success.
int heldrecord(IsamDatabase* db, IsamIndex* idx, int32_t* offset, int16_t* length) {
    if (idx->state != kIsamOnRecord) return idx->state;
    int current = currentoffset(idx, offset);
    if (current != 1) return current;
    if (holddata(db) != 1) return -1;
    if (recordlength(db, *offset, length) != 1) {
        releasedata(db);
        return -1;
    }
    return 1;
}

}  // namespace

int settle(IsamIndex* idx, int moved) {
    if (moved == -1) return isamfail(kIsamErrCbt);
    int state = moved == 1 ? onindex(idx) : moved;
    if (state != -1) idx->state = int16_t(state);
    return state;
}

namespace {

// A step forward that lands before the index, or back that lands after it, went against the
// order of the tree: its leaf chain is damaged.
int step(IsamIndex* idx, int moved, int wrongWay) {
    const int state = settle(idx, moved);
    return state == wrongWay ? isamfail(kIsamErrCorrupt) : state;
}

}  // namespace

int currentoffset(IsamIndex* idx, int32_t* offset) {
    if (physical(idx)) {
        if (idx->recaddr == 0) return isamfail(kIsamErrNoCurrent);
        *offset = idx->recaddr;
        return 1;
    }
    int current = cbtcurrent(idx->cursor, offset);
    if (current == -1) return isamfail(kIsamErrCbt);
    if (current != 1) idx->state = int16_t(current);
    return current;
}

int isamfirst(IsamDatabase* db, IsamIndex* idx) {
    if (!entry(db, idx)) return -1;
    if (physical(idx)) return physfirst(db, idx);
    int found = findprefix(idx, idx->number);
    if (found == -1) return -1;
    return settle(idx, found == kCbtFound || found == kCbtFoundAfter ? kIsamOnRecord : found);
}

int isamlast(IsamDatabase* db, IsamIndex* idx) {
    if (!entry(db, idx)) return -1;
    if (physical(idx)) return isamfail(kIsamErrNotAllowed);
    if (findprefix(idx, idx->number + 1) == -1) return -1;
    return lastentry(idx);
}

int isamnext(IsamDatabase* db, IsamIndex* idx) {
    if (!entry(db, idx)) return -1;
    if (idx->state == kIsamBeforeFirst) return isamfirst(db, idx);
    if (idx->state == kIsamAfterLast) return kIsamAfterLast;
    if (physical(idx)) return physnext(db, idx);
    int32_t value;
    return step(idx, cbtnext(idx->cursor, &value), kIsamBeforeFirst);
}

int isamprev(IsamDatabase* db, IsamIndex* idx) {
    if (!entry(db, idx)) return -1;
    if (physical(idx)) return isamfail(kIsamErrNotAllowed);
    if (idx->state == kIsamBeforeFirst) return kIsamBeforeFirst;
    if (idx->state == kIsamAfterLast) {
        if (findprefix(idx, idx->number + 1) == -1) return -1;
        return lastentry(idx);
    }
    int32_t value;
    return step(idx, cbtprev(idx->cursor, &value), kIsamAfterLast);
}

int isamfind(IsamDatabase* db, IsamIndex* idx, const char* const* fields) {
    if (!entry(db, idx)) return -1;
    if (physical(idx)) return isamfail(kIsamErrNotAllowed);
    if (buildkey(idx, fields, keybuf.data, &keybuf.length) != 1) return -1;
    int32_t value;
    int found = cbtfind(idx->cursor, keybuf.data, keybuf.length, &value);
    if (found == -1) return isamfail(kIsamErrCbt);
    if (found != kCbtFound && found != kCbtFoundAfter) {
        idx->state = int16_t(found);
        return found;
    }
    int moved = 1;
    int result = found == kCbtFound ? matchrecord(db, idx, fields, value, &moved) : kIsamFoundAfter;
    if (result == -1) return -1;
    if (result == kIsamFound) {
        idx->state = kIsamOnRecord;
        return kIsamFound;
    }
    int state = settle(idx, moved);
    return state == kIsamOnRecord ? kIsamFoundAfter : state;
}

int isammark(IsamDatabase* db, IsamIndex* idx) {
    if (!entry(db, idx)) return -1;
    if (physical(idx)) return isamfail(kIsamErrNotAllowed);
    // The cursor does not move, so the state stays what it is.
    return cbtmark(idx->cursor) == 1 ? 1 : isamfail(kIsamErrCbt);
}

int isamrestore(IsamDatabase* db, IsamIndex* idx) {
    if (!entry(db, idx)) return -1;
    if (physical(idx)) return isamfail(kIsamErrNotAllowed);
    int32_t value;
    return settle(idx, cbtrestore(idx->cursor, &value));
}

int isamreclen(IsamDatabase* db, IsamIndex* idx, int16_t* length) {
    if (!entry(db, idx)) return -1;
    *length = 0;
    int32_t offset;
    int held = heldrecord(db, idx, &offset, length);
    if (held != 1) return held;
    return releasedata(db);
}

int isamread(IsamDatabase* db, IsamIndex* idx, FieldList fields, char* buffer,
             uint16_t bufferSize) {
    if (!entry(db, idx)) return -1;
    int32_t offset;
    int16_t length;
    int held = heldrecord(db, idx, &offset, &length);
    if (held != 1) return held;
    // At most bufferSize - 1 bytes, so that a NUL fits after them.
    int32_t take = bufferSize == 0 ? 0 : length < bufferSize ? length : bufferSize - 1;
    bool read = readdata(db, int64_t(offset) + 2, buffer, size_t(take));
    if (releasedata(db) != 1) return -1;
    if (!read) return isamfail(kIsamErrFile);
    if (bufferSize != 0) buffer[take] = '\0';
    splitfields(buffer, take, db->nfields, fields);
    return 1;
}
