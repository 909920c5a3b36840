// The data file: holding, block reading and writing, the header, and the Physical Index walk.
#include "datafile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cassert>
#include <cstring>
#include <new>

#include "base/little_endian.h"
#include "datacache.h"
#include "journal.h"
#include "engine/cbt/posix_io.h"

RecordArea recordarea;
IsamStats isamstats;

bool readdata(IsamDatabase* db, int64_t offset, void* buffer, size_t n) {
    if (db->cache == nullptr) return heldread(&db->data, offset, buffer, n);
    return db->cache->read(db->data, offset, buffer, n);
}

bool writedata(IsamDatabase* db, int64_t offset, const void* buffer, size_t n) {
    return journalbefore(db, offset, int64_t(n)) && restoredata(db, offset, buffer, n);
}

bool restoredata(IsamDatabase* db, int64_t offset, const void* buffer, size_t n) {
    const bool written = heldwrite(&db->data, offset, buffer, n);
    if (db->cache != nullptr) {
        // What a failed write left in the file is unknown: nothing cached is trusted after it.
        if (written) {
            db->cache->wrote(offset, buffer, n);
        } else {
            db->cache->clear();
        }
    }
    return written;
}

bool cutdata(IsamDatabase* db, int64_t size) {
    // Pages past the new end would outlive it; the cache starts afresh.
    if (db->cache != nullptr) db->cache->clear();
    if (ftruncate(db->data.fd, off_t(size)) != 0) return false;
    db->data.size = size;
    db->data.written = true;
    return true;
}

bool syncdata(IsamDatabase* db) { return !isamsyncing || fsync(db->data.fd) == 0; }

namespace {

constexpr int kOpenAttempts = 10;
// The data file's page cache of a database: 1,024 pages of 4 KB at most.
constexpr int kDataCachePages = 1024;

// The length word at `offset` without reporting anything.
bool readword(IsamDatabase* db, int64_t offset, int16_t* word) {
    uint8_t b[2];
    if (!readdata(db, offset, b, 2)) return false;
    *word = GetI16(b);
    return true;
}

int32_t magnitude(int16_t word) { return word < 0 ? -int32_t(word) : word; }

// From the block at `offset` on, skipping free blocks: 1 with the offset of the first record, 0
// when the data ends first (the end of the file, a length word 0, a block past the end), -1
// with error 7 when a length word cannot be read.
int walk(IsamDatabase* db, int64_t offset, int32_t* found) {
    int64_t end = fileend(db);
    if (end < 0) return isamfail(kIsamErrFile);
    for (;;) {
        int16_t word;
        if (offset + 2 > end) return 0;
        if (!readword(db, offset, &word)) return isamfail(kIsamErrFile);
        if (word == 0 || offset + 2 + magnitude(word) > end) return 0;
        if (word > 0) {
            *found = int32_t(offset);
            return 1;
        }
        offset += 2 + magnitude(word);
    }
}

// Ends a walk step: the index goes to the record found or after the last one.
int walkresult(IsamDatabase* db, IsamIndex* idx, int step, int32_t found) {
    if (releasedata(db) != 1 || step < 0) return -1;
    if (step == 0) {
        idx->state = kIsamAfterLast;
        idx->recaddr = 0;
        return kIsamAfterLast;
    }
    idx->state = kIsamOnRecord;
    idx->recaddr = found;
    return 1;
}

}  // namespace

int openretry(const char* path) {
    for (int attempt = 0; attempt < kOpenAttempts; ++attempt) {
        int fd = open(path, O_RDWR | O_CLOEXEC);
        if (fd >= 0) {
            isamstats.fileOpens++;
            return fd;
        }
    }
    return -1;
}

int holddata(IsamDatabase* db) {
    if (db->holdcount > 0) {
        ++db->holdcount;
        return 1;
    }
    // The outermost hold: the name must still lead to the file held, readable (and
    // writable, unless the database is read-only).
    const uint64_t opens = db->data.opens;
    const int checked = heldcheck(&db->data, db->datapath);
    isamstats.fileOpens += db->data.opens - opens;
    if (checked == -1) {
        if (db->cache != nullptr) db->cache->clear();
        return isamfail(kIsamErrNotFound);
    }
    if (db->cache == nullptr) db->cache = new (std::nothrow) DataCache(kDataCachePages);
    if (checked == 2 && db->cache != nullptr) db->cache->clear();
    db->datafd = db->data.fd;
    ++db->holdcount;
    return 1;
}

int isamhold(IsamDatabase* db) { return validdb(db) ? holddata(db) : -1; }

int isamrelease(IsamDatabase* db) { return validdb(db) ? releasedata(db) : -1; }

int releasedata(IsamDatabase* db) {
    if (db->holdcount > 0) --db->holdcount;
    // The file stays open until the database is closed; only the hold ends.
    if (db->holdcount == 0) db->datafd = -1;
    return 1;
}

int closedata(IsamDatabase* db) {
    delete db->cache;
    db->cache = nullptr;
    db->datafd = -1;
    db->holdcount = 0;
    return heldclose(&db->data);
}

int readlength(IsamDatabase* db, int32_t offset, int16_t* length) {
    if (!readword(db, offset, length)) {
        *length = 0;
        return isamfail(kIsamErrFile);
    }
    return 1;
}

int recordlength(IsamDatabase* db, int32_t offset, int16_t* length) {
    int64_t end = fileend(db);
    if (end < 0 || offset < db->firstrec || readlength(db, offset, length) != 1) {
        return isamfail(kIsamErrFile);
    }
    if (*length <= 0 || offset + 2 + int64_t(*length) > end) {
        *length = 0;
        return isamfail(kIsamErrFile);
    }
    return 1;
}

bool freeblockat(IsamDatabase* db, int32_t offset, int32_t size) {
    int16_t word;
    int64_t end = fileend(db);
    return end >= 0 && offset >= db->firstrec && offset + 2 + int64_t(size) <= end &&
           readword(db, offset, &word) && word == -size;
}

RecordArea* readrecord(IsamDatabase* db, int32_t offset) {
    assert(recordarea.buffer == nullptr && "the record-reading area is in use");
    int16_t length;
    if (recordlength(db, offset, &length) != 1) return nullptr;
    recordarea.buffer = new (std::nothrow) char[size_t(length) + 1];
    recordarea.fields = new (std::nothrow) const char*[size_t(db->nfields) + 1];
    if (recordarea.buffer == nullptr || recordarea.fields == nullptr) {
        freerecord();
        isamerrno = kIsamErrMemory;
        return nullptr;
    }
    if (!readdata(db, int64_t(offset) + 2, recordarea.buffer, size_t(length))) {
        freerecord();
        isamerrno = kIsamErrFile;
        return nullptr;
    }
    recordarea.buffer[length] = '\0';
    recordarea.length = length;
    splitfields(recordarea.buffer, length, db->nfields, recordarea.fields);
    return &recordarea;
}

void freerecord() {
    delete[] recordarea.buffer;
    delete[] recordarea.fields;
    recordarea = RecordArea{};
}

void splitfields(char* buffer, int32_t bytes, int16_t n, const char** fields) {
    int32_t position = 0;
    int32_t i = 0;  // wider than n: the loop below runs to n itself, which may be INT16_MAX
    for (; i < n && position < bytes; ++i) {
        fields[i] = buffer + position;
        auto* nul = static_cast<char*>(std::memchr(buffer + position, '\0', size_t(bytes - position)));
        position = nul == nullptr ? bytes : int32_t(nul - buffer) + 1;
    }
    for (; i <= n; ++i) fields[i] = nullptr;
}

int64_t bodysize(int16_t n, const char* const* values) {
    int64_t size = 0;
    for (int16_t i = 0; i < n; ++i) size += int64_t(std::strlen(values[i])) + 1;
    return size;
}

int writerecord(IsamDatabase* db, int32_t offset, int16_t length, int16_t n, const char* const* values) {
    int64_t size = bodysize(n, values);
    assert(size <= length && length <= size + 2);
    auto* block = new (std::nothrow) uint8_t[size_t(size) + 2];
    if (block == nullptr) return isamfail(kIsamErrMemory);
    PutI16(block, length);
    uint8_t* p = block + 2;
    for (int16_t i = 0; i < n; ++i) {
        size_t bytes = std::strlen(values[i]) + 1;
        std::memcpy(p, values[i], bytes);
        p += bytes;
    }
    bool written = writedata(db, offset, block, size_t(size) + 2);
    delete[] block;
    return written ? 1 : isamfail(kIsamErrFile);
}

int markfree(IsamDatabase* db, int32_t offset, int32_t size) {
    assert(size > 0 && size <= kMaxBody);
    uint8_t word[2];
    PutI16(word, int16_t(-size));
    return writedata(db, offset, word, 2) ? 1 : isamfail(kIsamErrFile);
}

int64_t fileend(const IsamDatabase* db) { return db->data.fd >= 0 ? db->data.size : -1; }

int readheader(IsamDatabase* db) {
    if (holddata(db) != 1) return -1;
    uint8_t counts[4];
    int result = 1;
    if (!readdata(db, 0, counts, 4)) {
        result = isamfail(kIsamErrFile);
    } else {
        uint16_t length = GetU16(counts);
        int16_t n = GetI16(counts + 2);
        db->namesblock = new (std::nothrow) char[size_t(length) + 1];
        db->fieldnames = n < 0 ? nullptr : new (std::nothrow) const char*[size_t(n) + 1];
        if (n < 0) {
            result = isamfail(kIsamErrFile);
        } else if (db->namesblock == nullptr || db->fieldnames == nullptr) {
            result = isamfail(kIsamErrMemory);
        } else if (!readdata(db, 4, db->namesblock, length)) {
            result = isamfail(kIsamErrFile);
        } else {
            db->namesblock[length] = '\0';
            splitfields(db->namesblock, length, n, db->fieldnames);
            // Every name must lie wholly inside the area, its NUL included.
            if (n > 0 && (db->fieldnames[n - 1] == nullptr ||
                          db->fieldnames[n - 1] + std::strlen(db->fieldnames[n - 1]) >=
                              db->namesblock + length)) {
                result = isamfail(kIsamErrFile);
            }
            db->nfields = n;
            db->firstrec = 4 + int32_t(length);
        }
    }
    if (releasedata(db) != 1) result = -1;
    return result;
}

int writeheader(int fd, const char* const* names) {
    int64_t length = 0;
    int32_t n = 0;
    for (; names[n] != nullptr; ++n) length += int64_t(std::strlen(names[n])) + 1;
    if (length > UINT16_MAX || n > INT16_MAX) return isamfail(kIsamErrFile);
    auto* header = new (std::nothrow) uint8_t[size_t(length) + 4];
    if (header == nullptr) return isamfail(kIsamErrMemory);
    PutU16(header, uint16_t(length));
    PutI16(header + 2, int16_t(n));
    uint8_t* p = header + 4;
    for (int32_t i = 0; i < n; ++i) {
        size_t bytes = std::strlen(names[i]) + 1;
        std::memcpy(p, names[i], bytes);
        p += bytes;
    }
    bool written = pwriteall(fd, 0, header, size_t(length) + 4);
    delete[] header;
    return written ? 1 : isamfail(kIsamErrFile);
}

int physfirst(IsamDatabase* db, IsamIndex* idx) {
    idx->recaddr = db->firstrec;
    if (holddata(db) != 1) return -1;
    int32_t found = 0;
    int step = walk(db, db->firstrec, &found);
    return walkresult(db, idx, step, found);
}

int physnext(IsamDatabase* db, IsamIndex* idx) {
    if (idx->state == kIsamBeforeFirst) return physfirst(db, idx);
    if (idx->state == kIsamAfterLast) return kIsamAfterLast;
    if (holddata(db) != 1) return -1;
    int16_t word;
    if (readlength(db, idx->recaddr, &word) != 1) {
        releasedata(db);
        return -1;
    }
    int32_t found = 0;
    // A current block with a length word 0 is the end of the data, as any later one would be.
    int step = word == 0 ? 0 : walk(db, int64_t(idx->recaddr) + 2 + magnitude(word), &found);
    return walkresult(db, idx, step, found);
}
