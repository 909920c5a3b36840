// Adding, changing and deleting records with every index kept in step, and flushing.
//
// A record is refused before anything is written when its body would not fit a length word
// (1..32767 bytes, error 7) or one of its keys could not be stored in the index file (error 11),
// so a record is never in the data file while missing from an index for those reasons. Each of
// them is a step of the running change (journal.h): a failure after writing has begun leaves
// the change to be undone when the database is next opened.
#include <sys/stat.h>

#include "datafile.h"
#include "freespace.h"
#include "journal.h"
#include "keys.h"
#include "position.h"

namespace {

bool physical(const IsamIndex* idx) { return idx->number == 0; }

// The body size of `fields`, or -1 with error 7 or 11 when the record cannot be stored.
int32_t storablerecord(IsamDatabase* db, const char* const* fields) {
    int64_t size = bodysize(db->nfields, fields);
    if (size < 1 || size > kMaxBody) return isamfail(kIsamErrFile);
    for (IsamIndex* i = db->indexes; i != nullptr; i = i->next) {
        if (!physical(i) && !storable(keylength(i, fields))) return isamfail(kIsamErrKeyTooLong);
    }
    return int32_t(size);
}

// Writes a record of body size `size` where `allocspace` finds room; its offset, or -1.
int32_t writenew(IsamDatabase* db, const char* const* fields, int32_t size) {
    if (holddata(db) != 1) return -1;
    int32_t offset = allocspace(db, &size);
    int result = offset < 0 ? -1 : writerecord(db, offset, int16_t(size), db->nfields,
                                               fields);
    if (releasedata(db) != 1 || result != 1) return -1;
    return offset;
}

// Positions an ordinary index on the entry (key of `fields`, `offset`).
int findentry(IsamIndex* idx, const char* const* fields, int32_t offset) {
    if (buildkey(idx, fields, keybuf.data, &keybuf.length) != 1) return -1;
    int32_t value = offset;
    if (cbtfindexact(idx->cursor, keybuf.data, keybuf.length, &value) != kCbtFound) {
        return isamfail(kIsamErrCbt);
    }
    idx->state = kIsamOnRecord;
    return 1;
}

// Moves every index's entry of the record from (`old` values, offset `from`) to (`fields`,
// offset `to`). An index that stood on the record still stands on it afterwards.
int replacekeys(IsamDatabase* db, const char* const* old, int32_t from,
                const char* const* fields, int32_t to) {
    int result = 1;
    for (IsamIndex* i = db->indexes; i != nullptr; i = i->next) {
        if (physical(i)) {
            i->recaddr = to;
            i->state = kIsamOnRecord;
            continue;
        }
        int32_t current;
        bool stood =
            i->state == kIsamOnRecord && cbtcurrent(i->cursor, &current) == 1 && current == from;
        uint16_t oldlength, newlength;
        if (buildkey(i, old, keybuf.data, &oldlength) != 1 ||
            buildkey(i, fields, keybuf.second, &newlength) != 1) {
            result = -1;
            continue;
        }
        if (cbtreplace(i->cursor, keybuf.data, oldlength, from, keybuf.second, newlength, to, 1) !=
            1) {
            result = isamfail(kIsamErrCbt);
            continue;
        }
        if (stood && findentry(i, fields, to) != 1) result = -1;
    }
    return result;
}

// The three operations below run inside one hold of the data file, taken by their entry points,
// so that the file is looked up by name once per operation; the holds of the steps nest in it.

int addrecord(IsamDatabase* db, IsamIndex* idx, const char* const* fields, int32_t size) {
    if (beginchange(db) != 1) return -1;
    int32_t offset = writenew(db, fields, size);
    if (offset < 0) return stepresult(db, -1);
    int result = 1;
    for (IsamIndex* i = db->indexes; i != nullptr; i = i->next) {
        if (!physical(i) && insertkey(i, fields, offset) != 1) result = -1;
    }
    if (result != 1 || idx == nullptr) return stepresult(db, result);
    if (physical(idx)) {
        idx->recaddr = offset;
        idx->state = kIsamOnRecord;
        return 1;
    }
    return stepresult(db, findentry(idx, fields, offset));
}

int updaterecord(IsamDatabase* db, int32_t offset, const char* const* fields, int32_t size) {
    RecordArea* area = readrecord(db, offset);
    if (area == nullptr) {
        freerecord();
        return -1;
    }
    int32_t old = area->length;
    // Space can only be given back through the index file; without it nothing is written.
    if ((size > old || size + 2 < old) && !mainopen(db)) {
        freerecord();
        return isamfail(kIsamErrCbt);
    }
    if (beginchange(db) != 1) {
        freerecord();
        return -1;
    }
    int result;
    int32_t moved = offset;
    if (old >= size) {
        // Up to 2 spare bytes stay inside the record as slack.
        if (size + 2 >= old) size = old;
        result = writerecord(db, offset, int16_t(size), db->nfields, fields);
        if (result == 1 && size < old) result = freespace(db, offset + size + 2, old - size - 2);
    } else {
        moved = writenew(db, fields, size);
        result = moved < 0 ? -1 : freespace(db, offset, old);
    }
    if (result == 1) result = replacekeys(db, area->fields, offset, fields, moved);
    freerecord();
    return stepresult(db, result);
}

int deleterecord(IsamDatabase* db, int32_t offset) {
    RecordArea* area = readrecord(db, offset);
    if (area == nullptr || beginchange(db) != 1) {
        freerecord();
        return -1;
    }
    if (freespace(db, offset, area->length) != 1) {
        freerecord();
        return stepresult(db, -1);
    }
    int result = 1;
    for (IsamIndex* i = db->indexes; i != nullptr; i = i->next) {
        if (physical(i)) {
            if (physnext(db, i) == -1) result = -1;
            continue;
        }
        uint16_t length;
        if (buildkey(i, area->fields, keybuf.data, &length) != 1) {
            result = -1;
            continue;
        }
        if (cbtdelete(i->cursor, keybuf.data, length, offset) != 1) result = isamfail(kIsamErrCbt);
        // The index takes the state of its cursor, which followed the removed entry.
        int32_t value;
        int moved = cbtcurrent(i->cursor, &value);
        if (moved != -1 && settle(i, moved) == -1) result = -1;
    }
    freerecord();
    return stepresult(db, result);
}

}  // namespace

int isamadd(IsamDatabase* db, IsamIndex* idx, const char* const* fields) {
    isamerrno = kIsamErrNone;
    if (!writabledb(db) || (idx != nullptr && !validindex(db, idx))) return -1;
    int32_t size = storablerecord(db, fields);
    if (size < 0) return -1;
    // With the index side closed no space can be looked for; nothing is written.
    if (db->maincursor == kClosedCursor) return isamfail(kIsamErrCbt);
    // An add reports a data file missing under its name as a file error (7), one there but
    // unusable as not found (10); nothing is written either way.
    if (holddata(db) != 1) {
        struct stat st;
        return isamfail(stat(db->datapath, &st) != 0 ? kIsamErrFile : kIsamErrNotFound);
    }
    const int result = addrecord(db, idx, fields, size);
    releasedata(db);
    return result;
}

int isamupdate(IsamDatabase* db, IsamIndex* idx, const char* const* fields) {
    isamerrno = kIsamErrNone;
    if (!writabledb(db) || !validindex(db, idx)) return -1;
    if (idx->state != kIsamOnRecord) return idx->state;
    int32_t offset;
    int current = currentoffset(idx, &offset);
    if (current != 1) return current;
    int32_t size = storablerecord(db, fields);
    if (size < 0 || holddata(db) != 1) return -1;
    const int result = updaterecord(db, offset, fields, size);
    releasedata(db);
    return result;
}

int isamdelete(IsamDatabase* db, IsamIndex* idx) {
    isamerrno = kIsamErrNone;
    if (!writabledb(db) || !validindex(db, idx)) return -1;
    if (idx->state != kIsamOnRecord) return isamfail(kIsamErrNoCurrent);
    int32_t offset;
    int current = currentoffset(idx, &offset);
    if (current != 1) return current;
    // Space can only be given back through the index file; without it nothing is written.
    if (!mainopen(db)) return isamfail(kIsamErrCbt);
    if (holddata(db) != 1) return -1;
    const int result = deleterecord(db, offset);
    releasedata(db);
    return result;
}

int isamflush(IsamDatabase* db) {
    isamerrno = kIsamErrNone;
    if (!validdb(db)) return -1;
    int result = 1;
    bool flushed = false;
    for (IsamIndex* i = db->indexes; i != nullptr; i = i->next) {
        if (physical(i)) continue;
        flushed = true;
        if (cbtflush(i->cursor) != 1) result = isamfail(kIsamErrCbt);
    }
    // With the Physical Index alone the free-space entries still have to reach the file.
    if (!flushed && mainopen(db) && cbtflush(db->maincursor) != 1) result = isamfail(kIsamErrCbt);
    // Everything written ends the running change.
    return stepresult(db, result) == 1 ? endchange(db) : -1;
}
