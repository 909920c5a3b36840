/*
 * Keeps the pictures of a database's bitmap fields in one file as a chain of entries: each entry
 * is a header followed by capacity bytes, of which the first used bytes hold a packed DIB. Each
 * public operation opens the store itself and walks the chain from offset 0 through WalkStore. It
 * then rewrites headers or data in place: Release clears the in-use flag, Place reuses the first
 * free entry that is large enough or appends at the chain's end, and CopyInUse builds the
 * compacted file that CompactBitmapStore renames over the store. The process-wide syncing flag
 * decides whether Flush and a compaction's final directory step also call fsync.
 */
#include "bitmap_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <unordered_set>

#include "file_io.h"
#include "store_format.h"

namespace {

// Shared by every operation of the process, changed only through SetBitmapStoreSync and read by
// Flush and by the directory sync at the end of a compaction.
bool syncing = false;

// Flushes the stream's buffer and, with syncing on, the file to the disk.
bool Flush(FILE* file) { return fflush(file) == 0 && (!syncing || fsync(fileno(file)) == 0); }

// The first entry in use with `identifier`, or none (also when the file cannot be read).
std::optional<StoreEntry> FindInUse(FILE* file, int32_t identifier) {
    std::optional<StoreEntry> found;
    // Identifier 0 is never stored, so the file is not read for it.
    if (identifier == 0) return found;
    // Returning true stops the walk, so the first match in file order wins and a later in-use
    // entry with the same identifier is not seen by this look-up.
    WalkStore(file, [&](const StoreEntry& e) {
        if (e.header.inUse != 1 || e.header.identifier != identifier) return false;
        found = e;
        return true;
    });
    return found;
}

// Frees an entry by rewriting only its header with inUse 0; identifier, used and the data bytes
// stay until Place reuses the space or a compaction drops it. When nothing is in use under the
// identifier, nothing is written and nothing is reported. There is no flush here: Store relies on
// the Place that follows, and ReleaseBitmaps on its final Flush.
void Release(FILE* file, const std::string& store, int32_t identifier, const MessageSink& report) {
    std::optional<StoreEntry> entry = FindInUse(file, identifier);
    if (!entry) return;
    StoreHeader header = entry->header;
    header.inUse = 0;
    if (!WriteStoreHeader(file, entry->offset, header)) {
        report(StringText(msg::CantWriteFile, {store}));
    }
}

// An empty DIB has size 0, so it takes the first free entry of any capacity and is recorded there
// with used 0.
void Place(FILE* file, const std::string& store, int32_t identifier,
           const std::vector<uint8_t>& dib, const MessageSink& report) {
    assert(identifier != 0);
    const int32_t size = static_cast<int32_t>(dib.size());
    StoreEntry target;
    int64_t end = 0;
    // `end` receives the offset where the walked chain stops.
    int walked = WalkStore(
        file,
        [&](const StoreEntry& e) {
            if (e.header.inUse != 0 || e.header.capacity < size) return false;
            target = e;
            return true;
        },
        &end);
    if (walked < 0) {
        report(StringText(msg::CantReadFile, {store}));
        return;
    }
    // Header fields in order: capacity, used, in-use flag, identifier; a new entry's capacity
    // equals its size.
    StoreHeader header{size, size, 1, identifier};
    // Appending goes to the chain's end, and bytes past it, which no walk reaches, are cut off
    // below so the new entry becomes the chain's last. Example: a chain ending at 560 in a
    // 600-byte file is truncated to 560 and the new header written at 560.
    int64_t offset = end;
    // Reuse keeps the old capacity: a 100-byte picture in a free entry of capacity 500 is written
    // as capacity 500, used 100, so the next entry stays at the same offset.
    if (walked == 1) {
        header.capacity = target.header.capacity;
        offset = target.offset;
    } else if (FileSize(file) != end && ftruncate(fileno(file), end) != 0) {
        report(StringText(msg::CantWriteFile, {store}));
        return;
    }
    // A short write is reported and the operation goes on with the next picture.
    if (!WriteStoreHeader(file, offset, header) ||
        !WriteAt(file, offset + kStoreHeaderSize, dib.data(), size) || !Flush(file)) {
        report(StringText(msg::CantWriteFile, {store}));
    }
}

// Shared by Add and Modify. An empty list returns before the file is opened. The mode r+b does not
// create the file, so a missing store reports one write message and nothing is placed.
void Store(const std::string& store, std::span<const ChangedBitmap> bitmaps, bool rewrite,
           const MessageSink& report) {
    if (bitmaps.empty()) return;
    File file = OpenFile(store, "r+b");
    if (!file) {
        report(StringText(msg::CantWriteFile, {store}));
        return;
    }
    for (const ChangedBitmap& b : bitmaps) {
        // Releasing first lets the new picture take back its own freed space when it is no bigger
        // than the old one.
        if (rewrite) Release(file.get(), store, b.identifier, report);
        std::vector<uint8_t> dib;
        if (b.image != nullptr) dib = EncodePackedDib(*b.image);
        // A null or unconvertible picture is reported only for a rewrite, but in both cases it is
        // still placed, as an entry with used 0.
        if (dib.empty() && rewrite) report(StringText(msg::CantSaveBitmap));
        Place(file.get(), store, b.identifier, dib, report);
    }
}

// Copies the entries in use of `from` to `to`, each with capacity = used. The message of a failure
// is returned, empty on success.
std::string CopyInUse(FILE* from, const std::string& store, FILE* to, const std::string& temp) {
    // Data is copied in 64 KiB pieces, so a large entry never needs a buffer of its own size.
    std::vector<uint8_t> buffer(64 * 1024);
    std::string failure;
    // Write position in `to`: entries are written back to back from 0, each advancing it by the
    // header size plus used.
    int64_t out = 0;
    int walked = WalkStore(from, [&](const StoreEntry& e) {
        if (e.header.inUse != 1) return false;
        StoreHeader header = e.header;
        // Spare capacity is dropped: an entry of capacity 500 and used 100 is copied as 100 data
        // bytes with capacity 100.
        header.capacity = header.used;
        if (!WriteStoreHeader(to, out, header)) {
            failure = StringText(msg::CantWriteFile, {temp});
            // Returning true stops the walk at the first failure, keeping its message.
            return true;
        }
        out += kStoreHeaderSize;
        for (int64_t done = 0; done < header.used;) {
            int64_t n = std::min<int64_t>(header.used - done, buffer.size());
            if (!ReadAt(from, e.DataOffset() + done, buffer.data(), n)) {
                failure = StringText(msg::CantReadFile, {store});
                return true;
            }
            if (!WriteAt(to, out, buffer.data(), n)) {
                failure = StringText(msg::CantWriteFile, {temp});
                return true;
            }
            done += n;
            out += n;
        }
        return false;
    });
    // A failed walk gives the store's read message, replacing any message set in the callback.
    if (walked < 0) failure = StringText(msg::CantReadFile, {store});
    return failure;
}

// Examples: "people.qvn" gives ".", "/people.qvn" gives "/", and "/d/people.qvn" gives "/d".
std::string DirectoryOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Makes a rename in the directory durable. close is attempted even when fsync fails, and either
// failure gives false.
bool SyncDirectory(const std::string& directory) {
    int fd = open(directory.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = fsync(fd) == 0;
    return close(fd) == 0 && synced;
}

}  // namespace

void SetBitmapStoreSync(bool on) { syncing = on; }

bool BitmapStoreSync() { return syncing; }

// Opened read-only. When no entry is in use under the identifier, the place keeps its defaults
// with found false.
StoredBitmapPlace FindStoredBitmap(const std::string& store, int32_t identifier,
                                   const MessageSink& report) {
    StoredBitmapPlace place;
    File file = OpenFile(store, "rb");
    if (!file) {
        report(StringText(msg::CantWriteFile, {store}));
        return place;
    }
    if (std::optional<StoreEntry> entry = FindInUse(file.get(), identifier)) {
        place.found = true;
        place.used = entry->header.used;
        // The offset points past the entry's header to the data, as ReadStoredBitmap expects.
        place.offset = entry->DataOffset();
    }
    return place;
}

std::optional<RgbImage> ReadStoredBitmap(const std::string& store, int32_t used, int64_t offset,
                                         const MessageSink& report) {
    File file = OpenFile(store, "rb");
    if (!file) {
        report(StringText(msg::CantReadFile, {store}));
        return std::nullopt;
    }
    // used 0 is an entry stored without data: no picture and no message. The file is opened before
    // this check, so a missing store is still reported.
    if (used == 0) return std::nullopt;
    // The sizes come from the file: nothing is allocated beyond what the file holds.
    const int64_t size = FileSize(file.get());
    // Both sides stay in int64 and size - offset is taken only with non-negative values, so
    // nothing overflows. With a 300-byte file and offset 270, used 30 passes and used 31 is
    // refused.
    if (used < 0 || offset < 0 || size < 0 || used > size - offset) {
        report(StringText(msg::CantReadFile, {store}));
        return std::nullopt;
    }
    std::vector<uint8_t> dib(static_cast<size_t>(used));
    if (!ReadAt(file.get(), offset, dib.data(), used)) {
        report(StringText(msg::CantReadFile, {store}));
        return std::nullopt;
    }
    RgbImage image;
    // Bytes that read fine but are no valid packed DIB get the bitmap message, not the read one.
    if (!DecodePackedDib(dib, &image)) {
        report(StringText(msg::CantCreateBitmap));
        return std::nullopt;
    }
    return image;
}

void WriteNewBitmaps(const std::string& store, std::span<const ChangedBitmap> bitmaps,
                     const MessageSink& report) {
    Store(store, bitmaps, false, report);
}

void RewriteBitmaps(const std::string& store, std::span<const ChangedBitmap> bitmaps,
                    const MessageSink& report) {
    Store(store, bitmaps, true, report);
}

void ReleaseBitmaps(const std::string& store, std::span<const int32_t> identifiers,
                    const MessageSink& report) {
    // An empty list returns before opening, so even a missing store gets no message.
    if (identifiers.empty()) return;
    File file = OpenFile(store, "r+b");
    if (!file) {
        report(StringText(msg::CantWriteFile, {store}));
        return;
    }
    for (int32_t identifier : identifiers) Release(file.get(), store, identifier, report);
    // One flush covers all the header writes of the loop.
    if (!Flush(file.get())) report(StringText(msg::CantWriteFile, {store}));
}

// The stat is needed only for the store's permission bits, which the new file takes below.
bool CompactBitmapStore(const std::string& store, const MessageSink& report) {
    File from = OpenFile(store, "rb");
    struct stat st;
    if (!from || fstat(fileno(from.get()), &st) != 0) {
        report(StringText(msg::CantWriteFile, {store}));
        return false;
    }
    // The temporary file lies beside the store, so that the final rename never crosses a drive.
    std::string temp = DirectoryOf(store) + "/qvXXXXXX";
    // mkstemp fills in the XXXXXX inside temp's own buffer, so temp then holds the real name used
    // for the rename and the cleanup.
    int fd = mkstemp(temp.data());
    if (fd < 0) {
        report(StringText(msg::CantWriteFile, {temp}));
        return false;
    }
    // Once fdopen succeeds, the stream owns fd. If it fails, fd is closed here and the write
    // message is used below.
    File to(fdopen(fd, "wb"));
    if (!to) close(fd);
    std::string failure = to ? CopyInUse(from.get(), store, to.get(), temp)
                             : StringText(msg::CantWriteFile, {temp});
    // The source is closed before any of the store's names change.
    from.reset();
    // The new file gets the store's mode bits and is fsynced whether or not syncing is on, before
    // it can replace the store.
    if (failure.empty() &&
        (fflush(to.get()) != 0 || fchmod(fd, st.st_mode & 07777) != 0 || fsync(fd) != 0)) {
        failure = StringText(msg::CantWriteFile, {temp});
    }
    // release hands the stream to fclose so File does not close it again; an fclose error counts
    // only when nothing failed earlier.
    if (to && fclose(to.release()) != 0 && failure.empty()) {
        failure = StringText(msg::CantWriteFile, {temp});
    }
    if (failure.empty()) {
        const std::string backup = BitmapStoreBackupName(store);
        // A missing old backup is accepted; any other unlink failure stops before the store is
        // touched. The hard link that follows gives the current store the backup name as well, so
        // after the rename the backup is that file's only name, not a copy.
        if (unlink(backup.c_str()) != 0 && errno != ENOENT) {
            failure = StringText(msg::CantWriteFile, {backup});
        } else if (link(store.c_str(), backup.c_str()) != 0) {
            failure = StringText(msg::CantWriteFile, {backup});
        } else if (rename(temp.c_str(), store.c_str()) != 0) {
            // The store is as it was, the backup a second name of it.
            failure = StringText(msg::CantWriteFile, {store});
        } else if (syncing && !SyncDirectory(DirectoryOf(store))) {
            failure = StringText(msg::CantWriteFile, {store});
        }
    }
    // Reached only on failure: the temporary file is removed and the one failure message reported.
    if (failure.empty()) return true;
    unlink(temp.c_str());
    report(failure);
    return false;
}

std::string BitmapStoreBackupName(const std::string& store) {
    size_t name = store.rfind('/');
    name = name == std::string::npos ? 0 : name + 1;
    // The search for the dot starts at the last path component, so dots in directory names are
    // ignored: "/d.x/people.old.qvn" gives "/d.x/people.bak", and a name with no dot gets ".bak"
    // appended whole.
    size_t dot = store.find('.', name);
    return store.substr(0, dot) + ".bak";
}

int32_t NewBitmapIdentifier(const std::string& store, int64_t seconds, int controlId,
                            std::span<const int32_t> pending) {
    // Pending identifiers count as taken, as if already stored.
    std::unordered_set<int32_t> taken(pending.begin(), pending.end());
    File file = OpenFile(store, "rb");
    // A missing store counts as empty; any other open failure gives 0.
    if (!file && errno != ENOENT) return 0;
    // An identifier handed out without knowing every one in use could be one of them.
    if (file && WalkStore(file.get(), [&](const StoreEntry& e) {
            if (e.header.inUse == 1) taken.insert(e.header.identifier);
            return false;
        }) < 0) {
        return 0;
    }
    // 32-bit arithmetic that wraps, as the identifier is stored in 32 bits.
    uint32_t candidate = static_cast<uint32_t>(seconds + controlId);
    while (candidate == 0 || taken.count(static_cast<int32_t>(candidate)) != 0) ++candidate;
    // Example: seconds 2^32 - 100 with controlId 100 wraps to 0, which is skipped, giving 1. If t
    // + 100 is taken, the result is t + 101, and so on past each taken value.
    return static_cast<int32_t>(candidate);
}
