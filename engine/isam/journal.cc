// The change journal: beginning and ending changes, before-images of the data file, and the
// recovery of an interrupted change at open.
#include "journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "base/little_endian.h"
#include "engine/cbt/cbt.h"
#include "datafile.h"
#include "indexside.h"
#include "keys.h"
#include "engine/cbt/posix_io.h"
#include "rebuild.h"

bool isamsyncing = false;

void isamsetsync(int on) { isamsyncing = on != 0; }

namespace {

constexpr uint8_t kMagic[4] = {'Q', 'V', 'J', '1'};
constexpr size_t kHeaderSize = 28;
constexpr size_t kEntryHeaderSize = 4;
constexpr size_t kImageHeaderSize = 8;
constexpr uint16_t kUnknownDirectory = 0xFFFF;
// The block size of an index file whose own cannot be read: the one every database is made with.
constexpr uint16_t kUsualBlockSize = 512;

std::string journalpath(const IsamDatabase* db) { return withextension(db->datapath, ".qvj"); }

void putu64(uint8_t* p, uint64_t v) {
    PutU32(p, uint32_t(v));
    PutU32(p + 4, uint32_t(v >> 32));
}

uint64_t getu64(const uint8_t* p) { return GetU32(p) | uint64_t(GetU32(p + 4)) << 32; }

// The index file's block size, from its first two bytes.
uint16_t indexblocksize(const IsamDatabase* db) {
    uint8_t size[2];
    int fd = db->indexpath == nullptr ? -1 : open(db->indexpath, O_RDONLY | O_CLOEXEC);
    bool read = fd >= 0 && preadall(fd, 0, size, 2);
    if (fd >= 0) close(fd);
    return read && GetU16(size) != 0 ? GetU16(size) : kUsualBlockSize;
}

// The journal's header: the data file as it is now and the loaded directory.
bool makeheader(IsamDatabase* db, const struct stat& data, std::vector<uint8_t>* header) {
    header->assign(kHeaderSize, 0);
    uint8_t* p = header->data();
    std::memcpy(p, kMagic, 4);
    putu64(p + 4, uint64_t(data.st_dev));
    putu64(p + 12, uint64_t(data.st_ino));
    PutU32(p + 20, uint32_t(data.st_size));
    if (db->change->blocksize == 0) db->change->blocksize = indexblocksize(db);
    PutU16(p + 24, db->change->blocksize);
    // Without a loaded index side the directory is not known, and the index file is not written.
    if (!mainopen(db)) {
        PutU16(p + 26, kUnknownDirectory);
        return true;
    }
    uint16_t count = 0;
    const int listed = eachdirectoryentry(db, [&](int16_t number, const uint8_t* key,
                                                  uint16_t length) {
        uint8_t entry[kEntryHeaderSize];
        PutI16(entry, number);
        PutU16(entry + 2, length);
        header->insert(header->end(), entry, entry + kEntryHeaderSize);
        header->insert(header->end(), key, key + length);
        ++count;
        return true;
    });
    if (listed != 1) return false;
    PutU16(header->data() + 26, count);
    return true;
}

// Makes the writes so far durable: a file by descriptor, or by name.
bool syncfd(int fd) { return !isamsyncing || fsync(fd) == 0; }

// Makes the data and index files durable through the descriptors they are held by (an index file
// not loaded was not written by the change).
bool syncheld(IsamDatabase* db) {
    if (!isamsyncing) return true;
    if (holddata(db) != 1) return false;
    const bool data = syncdata(db);
    if (releasedata(db) != 1 || !data) return false;
    return !mainopen(db) || cbtsync(db->maincursor) == 1;
}

// A journal read whole, checked against the data file it protects.
struct Journal {
    std::vector<uint8_t> bytes;
    int64_t datasize = 0;
    int64_t filesize = 0;  // the data file's size now
    uint16_t blocksize = 0;
    bool knowndirectory = true;
    std::vector<DirectoryEntry> directory;
    size_t images = 0;  // where the before-images start
};

// 1 with the journal parsed; 0 when it protects nothing (too short to have let any write happen,
// or made for another data file); -1 with error 12 when it is malformed.
int parsejournal(const IsamDatabase* db, Journal* j) {
    const std::vector<uint8_t>& b = j->bytes;
    if (b.size() < kHeaderSize || std::memcmp(b.data(), kMagic, 4) != 0) return 0;
    struct stat data;
    if (stat(db->datapath, &data) != 0) return isamfail(kIsamErrFile);
    if (getu64(b.data() + 4) != uint64_t(data.st_dev) ||
        getu64(b.data() + 12) != uint64_t(data.st_ino)) {
        return 0;
    }
    j->datasize = GetU32(b.data() + 20);
    j->filesize = data.st_size;
    j->blocksize = GetU16(b.data() + 24);
    size_t p = kHeaderSize;
    uint16_t count = GetU16(b.data() + 26);
    j->knowndirectory = count != kUnknownDirectory;
    for (uint16_t n = j->knowndirectory ? count : 0; n > 0; --n) {
        if (b.size() - p < kEntryHeaderSize) return isamfail(kIsamErrCorrupt);
        DirectoryEntry entry{GetI16(b.data() + p), GetU16(b.data() + p + 2), nullptr};
        p += kEntryHeaderSize;
        if (b.size() - p < entry.length) return isamfail(kIsamErrCorrupt);
        entry.key = b.data() + p;
        p += entry.length;
        j->directory.push_back(entry);
    }
    j->images = p;
    return 1;
}

// Puts the data file back as it was when the change began: the before-images newest first, then
// the file cut to its old size. An image cut short was never followed by its write. The journal
// is malformed (error 12), and nothing is written, when an image reaches past the old size, or
// the old size past both the file and the images (a change that cut the file journalled what it
// cut).
int undodata(IsamDatabase* db, const Journal& j) {
    struct Image {
        int64_t offset;
        const uint8_t* bytes;
        uint32_t length;
    };
    std::vector<Image> images;
    const std::vector<uint8_t>& b = j.bytes;
    for (size_t p = j.images; b.size() - p >= kImageHeaderSize;) {
        Image image{GetU32(b.data() + p), b.data() + p + kImageHeaderSize, GetU32(b.data() + p + 4)};
        if (b.size() - p - kImageHeaderSize < image.length) break;
        // Only the part of the file that existed when the change began has before-images.
        if (image.offset + image.length > j.datasize) return isamfail(kIsamErrCorrupt);
        images.push_back(image);
        p += kImageHeaderSize + image.length;
    }
    // The file grows back only over bytes that the images hold: every byte between its end and
    // its old size comes from one of them, so that no journal makes a file of holes.
    std::vector<Image> byoffset = images;
    std::sort(byoffset.begin(), byoffset.end(),
              [](const Image& a, const Image& b) { return a.offset < b.offset; });
    int64_t covered = j.filesize;
    for (const Image& image : byoffset) {
        if (image.offset > covered) return isamfail(kIsamErrCorrupt);
        covered = std::max(covered, image.offset + int64_t(image.length));
    }
    if (j.datasize > covered) return isamfail(kIsamErrCorrupt);
    if (holddata(db) != 1) return -1;
    bool undone = true;
    for (auto image = images.rbegin(); undone && image != images.rend(); ++image) {
        undone = restoredata(db, image->offset, image->bytes, image->length);
    }
    undone = undone && cutdata(db, j.datasize) && syncdata(db);
    if (releasedata(db) != 1 || !undone) return isamfail(kIsamErrFile);
    return 1;
}

}  // namespace

std::string withextension(const char* path, const char* extension) {
    std::string name = path;
    size_t slash = name.rfind('/');
    size_t dot = name.find('.', slash == std::string::npos ? 0 : slash + 1);
    return name.substr(0, dot) + extension;
}

bool syncfile(const char* path) {
    if (!isamsyncing || path == nullptr) return true;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool synced = fsync(fd) == 0;
    return close(fd) == 0 && synced;
}

bool syncdirectory(const char* path) {
    if (!isamsyncing) return true;
    std::string directory = path;
    size_t slash = directory.rfind('/');
    directory = slash == std::string::npos ? "." : slash == 0 ? "/" : directory.substr(0, slash);
    return syncfile(directory.c_str());
}

int beginchange(IsamDatabase* db) {
    if (db->change == nullptr) {
        db->change = new (std::nothrow) IsamChange;
        if (db->change == nullptr) return isamfail(kIsamErrMemory);
    }
    IsamChange* change = db->change;
    if (change->failed) return isamfail(kIsamErrFile);
    if (change->end > 0) return 1;
    std::vector<uint8_t> header;
    struct stat data;
    if (stat(db->datapath, &data) != 0) return isamfail(kIsamErrFile);
    if (!makeheader(db, data, &header)) return -1;
    bool created = false;
    if (change->fd < 0) {
        change->fd = open(journalpath(db).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (change->fd < 0) return isamfail(kIsamErrFile);
        created = true;
    }
    if (!pwriteall(change->fd, 0, header.data(), header.size()) || !syncfd(change->fd) ||
        (created && !syncdirectory(db->datapath))) {
        // Nothing was written to the database: the change has not begun.
        ftruncate(change->fd, 0);
        return isamfail(kIsamErrFile);
    }
    change->end = int64_t(header.size());
    change->datasize = data.st_size;
    return 1;
}

int stepresult(IsamDatabase* db, int result) {
    if (result == -1 && db->change != nullptr && db->change->end > 0) db->change->failed = true;
    return result;
}

void indexfilereplaced(IsamDatabase* db, uint16_t blockSize) {
    if (db->change != nullptr) db->change->blocksize = blockSize;
}

bool changefailed(const IsamDatabase* db) {
    return db->change != nullptr && db->change->failed;
}

void isamabandon(IsamDatabase* db) {
    if (validdb(db) && db->change != nullptr && db->change->end > 0) db->change->failed = true;
}

int endchange(IsamDatabase* db) {
    IsamChange* change = db->change;
    if (change == nullptr) return 1;
    if (change->failed) return isamfail(kIsamErrFile);
    if (change->end == 0) return 1;
    if (!syncheld(db) || ftruncate(change->fd, 0) != 0 ||
        !syncfd(change->fd)) {
        change->failed = true;
        return isamfail(kIsamErrFile);
    }
    change->end = 0;
    return 1;
}

int closechange(IsamDatabase* db) {
    IsamChange* change = db->change;
    if (change == nullptr) return 1;
    db->change = nullptr;
    int result = 1;
    if (change->fd >= 0) {
        if (change->end == 0 && unlink(journalpath(db).c_str()) != 0 && errno != ENOENT) {
            result = isamfail(kIsamErrFile);
        }
        if (close(change->fd) != 0) result = isamfail(kIsamErrFile);
    }
    delete change;
    return result;
}

bool journalbefore(IsamDatabase* db, int64_t offset, int64_t n) {
    IsamChange* change = db->change;
    if (change == nullptr || change->end == 0 || offset >= change->datasize) return true;
    // Bytes past the old end need no image: the file is cut back to it.
    uint32_t length = uint32_t(std::min(n, change->datasize - offset));
    std::vector<uint8_t> image(kImageHeaderSize + length);
    PutU32(image.data(), uint32_t(offset));
    PutU32(image.data() + 4, length);
    if (!readdata(db, offset, image.data() + kImageHeaderSize, length) ||
        !pwriteall(change->fd, change->end, image.data(), image.size()) || !syncfd(change->fd)) {
        return false;
    }
    change->end += int64_t(image.size());
    return true;
}

int recoverchange(IsamDatabase* db) {
    const std::string path = journalpath(db);
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? 0 : isamfail(kIsamErrFile);
    // An interrupted change can only be undone by writing: a database that refuses writing does
    // not open until it takes writes again.
    if (db->readonly != 0) {
        close(fd);
        return isamfail(kIsamErrNotAllowed);
    }
    Journal journal;
    struct stat st;
    bool read = fstat(fd, &st) == 0;
    if (read) {
        journal.bytes.resize(size_t(st.st_size));
        read = preadall(fd, 0, journal.bytes.data(), journal.bytes.size());
    }
    if (close(fd) != 0 || !read) return isamfail(kIsamErrFile);
    int parsed = parsejournal(db, &journal);
    if (parsed == -1) return -1;
    if (parsed == 1 && undodata(db, journal) != 1) return -1;
    // A change made without the index side loaded never wrote the index file.
    if (parsed == 1 && !journal.knowndirectory) parsed = 0;
    if (parsed == 1 && rebuildindexfile(db, journal.blocksize, journal.directory.data(),
                                        int(journal.directory.size()), true) != 1) {
        // The records are as they were before the change, but their index file could not be
        // built (a full disk, say). The journal stays for the next open to finish the work;
        // until then nothing may change the records, so the database is only read.
        db->readonly = errno != 0 ? errno : EIO;
        return kIndexPending;
    }
    if (unlink(path.c_str()) != 0 && errno != ENOENT) return isamfail(kIsamErrFile);
    return parsed;
}
