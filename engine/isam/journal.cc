// The change journal: beginning and ending changes, before-images of the data file, and the
// recovery of an interrupted change at open.
#include "journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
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

constexpr uint8_t kMagic[4] = {'Q', 'V', 'J', '2'};
// The layout an older program wrote: one change a file, no numbers, no checksums.
constexpr uint8_t kOldMagic[4] = {'Q', 'V', 'J', '1'};
constexpr size_t kHeaderSize = 36;
constexpr size_t kOldHeaderSize = 28;
constexpr size_t kEndedOffset = 4;
constexpr size_t kEntryHeaderSize = 4;
constexpr size_t kChecksumSize = 4;
constexpr size_t kImageHeaderSize = 16;
constexpr size_t kOldImageHeaderSize = 8;
// A change that journalled more than this empties the file when it ends, so that a large one
// (clearing the records images the whole data file) does not leave its images on the disk.
constexpr int64_t kKeptJournal = 64 * 1024;
constexpr uint16_t kUnknownDirectory = 0xFFFF;
// The block size of an index file whose own cannot be read: the one every database is made with.
constexpr uint16_t kUsualBlockSize = 512;

std::string journalpath(const IsamDatabase* db) { return withextension(db->datapath, ".qvj"); }

void putu64(uint8_t* p, uint64_t v) {
    PutU32(p, uint32_t(v));
    PutU32(p + 4, uint32_t(v >> 32));
}

uint64_t getu64(const uint8_t* p) { return GetU32(p) | uint64_t(GetU32(p + 4)) << 32; }

// CRC-32 (ISO 3309, as in PNG and zip) of `n` bytes, continuing from `crc` (0 to start).
uint32_t crc32(uint32_t crc, const uint8_t* p, size_t n) {
    static const auto table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// The index file's block size, from its first two bytes.
uint16_t indexblocksize(const IsamDatabase* db) {
    uint8_t size[2];
    int fd = db->indexpath == nullptr ? -1 : open(db->indexpath, O_RDONLY | O_CLOEXEC);
    bool read = fd >= 0 && preadall(fd, 0, size, 2);
    if (fd >= 0) close(fd);
    return read && GetU16(size) != 0 ? GetU16(size) : kUsualBlockSize;
}

// The header of change `number`: the held data file as it is now and the loaded directory,
// then the checksum.
bool makeheader(IsamDatabase* db, uint32_t number, std::vector<uint8_t>* header) {
    header->assign(kHeaderSize, 0);
    uint8_t* p = header->data();
    std::memcpy(p, kMagic, 4);
    PutU32(p + kEndedOffset, number - 1);
    PutU32(p + 8, number);
    putu64(p + 12, uint64_t(db->data.device));
    putu64(p + 20, uint64_t(db->data.inode));
    PutU32(p + 28, uint32_t(db->data.size));
    if (db->change->blocksize == 0) db->change->blocksize = indexblocksize(db);
    PutU16(p + 32, db->change->blocksize);
    const auto finish = [header] {
        uint8_t checksum[kChecksumSize];
        PutU32(checksum, crc32(0, header->data() + 8, header->size() - 8));
        header->insert(header->end(), checksum, checksum + kChecksumSize);
        return true;
    };
    // Without a loaded index side the directory is not known, and the index file is not written.
    if (!mainopen(db)) {
        PutU16(p + 34, kUnknownDirectory);
        return finish();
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
    PutU16(header->data() + 34, count);
    return finish();
}

// Makes the writes so far durable: a file by descriptor, or by name.
bool syncfd(int fd) { return !isamsyncing || fsync(fd) == 0; }

// Ends the running change in the journal: its number written as the last one ended, or the file
// emptied when the change made it large.
bool markended(const IsamChange* change) {
    if (change->end > kKeptJournal) return ftruncate(change->fd, 0) == 0;
    uint8_t ended[4];
    PutU32(ended, change->number);
    return pwriteall(change->fd, kEndedOffset, ended, sizeof ended);
}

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
    bool old = false;  // the layout without change numbers ("QVJ1")
    uint32_t number = 0;
    int64_t datasize = 0;
    int64_t filesize = 0;  // the data file's size now
    uint16_t blocksize = 0;
    bool knowndirectory = true;
    std::vector<DirectoryEntry> directory;
    size_t images = 0;  // where the before-images start
};

// 1 with the journal parsed; 0 when it protects nothing (no change runs, its header is cut
// short, or it was made for another data file); -1 with error 12 when it is malformed.
int parsejournal(const char* datapath, Journal* j) {
    const std::vector<uint8_t>& b = j->bytes;
    j->old = b.size() >= kOldHeaderSize && std::memcmp(b.data(), kOldMagic, 4) == 0;
    if (!j->old) {
        if (b.size() < kHeaderSize || std::memcmp(b.data(), kMagic, 4) != 0) return 0;
        j->number = GetU32(b.data() + 8);
        if (GetU32(b.data() + kEndedOffset) == j->number) return 0;
    }
    // The fields both layouts share, from the device on.
    const uint8_t* fields = b.data() + (j->old ? 4 : 12);
    struct stat data;
    if (stat(datapath, &data) != 0) return isamfail(kIsamErrFile);
    if (getu64(fields) != uint64_t(data.st_dev) || getu64(fields + 8) != uint64_t(data.st_ino)) {
        return 0;
    }
    j->datasize = GetU32(fields + 16);
    j->filesize = data.st_size;
    j->blocksize = GetU16(fields + 20);
    size_t p = j->old ? kOldHeaderSize : kHeaderSize;
    uint16_t count = GetU16(fields + 22);
    j->knowndirectory = count != kUnknownDirectory;
    // A header of the old layout that ends early is malformed; one of this layout was cut short
    // by a crash before the change wrote anything.
    const auto cutshort = [j] { return j->old ? isamfail(kIsamErrCorrupt) : 0; };
    for (uint16_t n = j->knowndirectory ? count : 0; n > 0; --n) {
        if (b.size() - p < kEntryHeaderSize) return cutshort();
        DirectoryEntry entry{GetI16(b.data() + p), GetU16(b.data() + p + 2), nullptr};
        p += kEntryHeaderSize;
        if (b.size() - p < entry.length) return cutshort();
        entry.key = b.data() + p;
        p += entry.length;
        j->directory.push_back(entry);
    }
    if (!j->old) {
        if (b.size() - p < kChecksumSize || GetU32(b.data() + p) != crc32(0, b.data() + 8, p - 8)) {
            return 0;
        }
        p += kChecksumSize;
    }
    j->images = p;
    return 1;
}

struct Image {
    int64_t offset;
    const uint8_t* bytes;
    uint32_t length;
};

// The before-image at `*p`, moving `*p` past it; false where the images of the change end: at an
// image cut short, and in this layout at one of another change or whose checksum fails.
bool nextimage(const Journal& j, size_t* p, Image* image) {
    const std::vector<uint8_t>& b = j.bytes;
    const size_t header = j.old ? kOldImageHeaderSize : kImageHeaderSize;
    if (b.size() - *p < header) return false;
    const uint8_t* h = b.data() + *p;
    const uint8_t* fields = j.old ? h : h + 4;  // offset and length
    *image = Image{GetU32(fields), h + header, GetU32(fields + 4)};
    if (b.size() - *p - header < image->length) return false;
    if (!j.old && (GetU32(h) != j.number ||
                   GetU32(h + 12) != crc32(crc32(0, h, 12), image->bytes, image->length))) {
        return false;
    }
    *p += header + image->length;
    return true;
}

// Puts the data file back as it was when the change began: the before-images newest first, then
// the file cut to its old size. An image cut short was never followed by its write. The journal
// is malformed (error 12), and nothing is written, when an image reaches past the old size, or
// the old size past both the file and the images (a change that cut the file journalled what it
// cut).
int undodata(IsamDatabase* db, const Journal& j) {
    std::vector<Image> images;
    Image next;
    for (size_t p = j.images; nextimage(j, &p, &next);) {
        // Only the part of the file that existed when the change began has before-images.
        if (next.offset + next.length > j.datasize) return isamfail(kIsamErrCorrupt);
        images.push_back(next);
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
    bool created = false;
    if (change->fd < 0) {
        // Images of the changes of an earlier open never stay behind the new ones.
        change->fd = open(journalpath(db).c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (change->fd < 0) return isamfail(kIsamErrFile);
        change->number = 0;
        created = true;
    }
    // Change numbers never come round again over images that carry them.
    if (change->number == UINT32_MAX) {
        if (ftruncate(change->fd, 0) != 0) return isamfail(kIsamErrFile);
        change->number = 0;
    }
    // The data file's identity and size come from the hold, which looks it up by name (within
    // an operation that holds the file already, at no further cost).
    if (holddata(db) != 1) return isamfail(kIsamErrFile);
    std::vector<uint8_t> header;
    const uint32_t number = change->number + 1;
    const bool made = makeheader(db, number, &header);
    const int64_t datasize = db->data.size;
    if (releasedata(db) != 1 || !made) return -1;
    if (!pwriteall(change->fd, 0, header.data(), header.size()) || !syncfd(change->fd) ||
        (created && !syncdirectory(db->datapath))) {
        // Nothing was written to the database: the change has not begun.
        uint8_t ended[4];
        PutU32(ended, number);
        pwriteall(change->fd, kEndedOffset, ended, sizeof ended);
        return isamfail(kIsamErrFile);
    }
    change->number = number;
    change->end = int64_t(header.size());
    change->datasize = datasize;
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
    // The change is marked ended only once what it wrote is where the mark promises it is.
    if (!syncheld(db) || !markended(change) || !syncfd(change->fd)) {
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

bool changeleft(const char* datapath) {
    Journal journal;
    std::string bytes;
    if (!readwholefile(withextension(datapath, ".qvj").c_str(), &bytes)) return false;
    journal.bytes.assign(bytes.begin(), bytes.end());
    return parsejournal(datapath, &journal) != 0;
}

bool journalbefore(IsamDatabase* db, int64_t offset, int64_t n) {
    IsamChange* change = db->change;
    if (change == nullptr || change->end == 0 || offset >= change->datasize) return true;
    // Bytes past the old end need no image: the file is cut back to it.
    uint32_t length = uint32_t(std::min(n, change->datasize - offset));
    std::vector<uint8_t> image(kImageHeaderSize + length);
    uint8_t* header = image.data();
    PutU32(header, change->number);
    PutU32(header + 4, uint32_t(offset));
    PutU32(header + 8, length);
    if (!readdata(db, offset, header + kImageHeaderSize, length)) return false;
    PutU32(header + 12, crc32(crc32(0, header, 12), header + kImageHeaderSize, length));
    if (!pwriteall(change->fd, change->end, image.data(), image.size()) || !syncfd(change->fd)) {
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
    int parsed = parsejournal(db->datapath, &journal);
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
