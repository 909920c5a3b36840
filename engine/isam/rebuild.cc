// Building an index file anew from the data file, beside the old one, and renaming it into place.
#include "rebuild.h"

#include <unistd.h>

#include <cerrno>
#include <string>

#include "datafile.h"
#include "freespace.h"
#include "indexside.h"
#include "journal.h"
#include "keys.h"
#include "names.h"

namespace {

int32_t magnitude(int16_t word) { return word < 0 ? -int32_t(word) : word; }

// The entries of every block of the data file, gathered in one pass and put into the tree in one
// piece: each record's keys in every ordinary index and, with `trackFree`, each free block's
// free-space entries. The data ends as a walk of the Physical Index ends; a block that cannot be
// read fails (error 7).
int indexblocks(IsamDatabase* db, bool trackFree) {
    if (holddata(db) != 1) return -1;
    int64_t end = fileend(db);
    int result = end < 0 ? isamfail(kIsamErrFile) : 1;
    KeyBatch keys;
    for (int64_t offset = db->firstrec; result == 1 && offset + 2 <= end;) {
        int16_t word;
        if (readlength(db, int32_t(offset), &word) != 1) {
            result = -1;
            break;
        }
        if (word == 0 || offset + 2 + magnitude(word) > end) break;
        if (word < 0) {
            if (trackFree) result = trackfree(&keys, int32_t(offset), magnitude(word));
        } else {
            RecordArea* area = readrecord(db, int32_t(offset));
            if (area == nullptr) result = -1;
            for (IsamIndex* i = db->indexes; result == 1 && i != nullptr; i = i->next) {
                if (i->number != 0) result = keys.add(i, area->fields, int32_t(offset));
            }
            freerecord();
        }
        offset += 2 + magnitude(word);
    }
    if (releasedata(db) != 1) result = -1;
    return result == 1 ? keys.insert(db->maincursor) : result;
}

// The directory entries and the entries of the data file's blocks into the loaded index file,
// then written out.
int fill(IsamDatabase* db, const DirectoryEntry* directory, int count, bool trackFree) {
    for (int n = 0; n < count; ++n) {
        const DirectoryEntry& entry = directory[n];
        if (entry.number == 0) continue;
        if (entry.number < 0 || entry.number > kMaxIndexNumber) return isamfail(kIsamErrCorrupt);
        for (IsamIndex* i = db->indexes; i != nullptr; i = i->next) {
            if (i->number == entry.number) return isamfail(kIsamErrCorrupt);
        }
        IsamIndex* idx = makeindex(db, entry.key, entry.length, entry.number);
        if (idx == nullptr) return -1;
        pushindex(db, idx);
        if (cbtinsert(db->maincursor, entry.key, entry.length, entry.number, 0) != 1) {
            return isamfail(kIsamErrCbt);
        }
    }
    if (indexblocks(db, trackFree) != 1) return -1;
    for (IsamIndex* i = db->indexes; i != nullptr; i = i->next) {
        if (i->cursor != nullptr && cbtflush(i->cursor) != 1) return isamfail(kIsamErrCbt);
    }
    return cbtflush(db->maincursor) == 1 ? 1 : isamfail(kIsamErrCbt);
}

}  // namespace

int rebuildindexfile(IsamDatabase* db, uint16_t blockSize, const DirectoryEntry* directory,
                     int count, bool trackFree) {
    char* path = hostname(db->indexname);
    if (path == nullptr) return -1;
    const std::string aside = withextension(path, ".qvi");
    unlink(aside.c_str());
    int result = createindexfile(aside.c_str(), blockSize);
    if (result == 1) result = loaddirectory(db, aside.c_str());
    if (result == 1) result = fill(db, directory, count, trackFree);
    int16_t error = isamerrno;
    // Why it failed, kept for the caller past the clean-up below, which sets errno again.
    int cause = errno;
    if (closeindexside(db) != 1 && result == 1) {
        result = -1;
        cause = errno;
    } else {
        isamerrno = error;
    }
    if (result == 1 && (!syncfile(aside.c_str()) || rename(aside.c_str(), path) != 0 ||
                        !syncdirectory(path))) {
        cause = errno;
        result = isamfail(kIsamErrFile);
    }
    if (result != 1) unlink(aside.c_str());
    if (result == 1) {
        indexfilereplaced(db, blockSize);
        result = loaddirectory(db, path);
        cause = errno;
    }
    if (result != 1) {
        int16_t error = isamerrno;
        closeindexside(db);
        isamerrno = error;
        errno = cause;
    }
    delete[] path;
    return result;
}
