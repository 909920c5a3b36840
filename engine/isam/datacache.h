// A cache of the data file's pages, in front of its held descriptor.
//
// Records are small and read one at a time, each after its length word: without a cache every
// record costs two reads of the file. The cache keeps up to `capacity` pages of kDataPageBytes
// in least-recently-used order. It is written through: every write goes to the file at once and
// then into the pages it covers, so a page never holds anything the file does not. It is only as
// good as its owner's checks: the owner empties it whenever the file may have changed behind it
// (`heldcheck` said so), and at the latest at the outermost hold of every operation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "engine/cbt/heldfile.h"

constexpr int kDataPageBytes = 4096;

class DataCache {
public:
    explicit DataCache(int capacity) : capacity_(capacity) {}
    ~DataCache();
    DataCache(const DataCache&) = delete;
    DataCache& operator=(const DataCache&) = delete;

    // Reads `n` bytes at `offset` from the pages, loading the missing ones from `file`; false
    // when the file ends first or a read fails.
    bool read(const HeldFile& file, int64_t offset, void* buffer, size_t n);
    // Takes note of `n` bytes just written to the file at `offset`.
    void wrote(int64_t offset, const void* buffer, size_t n);
    void clear();

private:
    struct Page {
        int64_t number = 0;
        int valid = 0;  // bytes of the page the file holds (fewer in the last page)
        Page* older = nullptr;
        Page* newer = nullptr;
        uint8_t bytes[kDataPageBytes];
    };
    Page* page(const HeldFile& file, int64_t number);
    void unlink(Page* p);
    void pushnewest(Page* p);
    void drop(Page* p);

    int capacity_;
    std::unordered_map<int64_t, Page*> pages_;
    Page* oldest_ = nullptr;
    Page* newest_ = nullptr;
};
