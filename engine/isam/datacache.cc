// The data file's page cache: see datacache.h for the contract.
#include "datacache.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/cbt/posix_io.h"

DataCache::~DataCache() { clear(); }

// Frees every page and empties the recency list.
void DataCache::clear() {
    for (auto& entry : pages_) delete entry.second;
    pages_.clear();
    oldest_ = newest_ = nullptr;
}

// Each ternary picks either the neighbour's link or the list end, so taking out the oldest page
// moves oldest_ and taking out the newest moves newest_.
void DataCache::unlink(Page* p) {
    (p->older != nullptr ? p->older->newer : oldest_) = p->newer;
    (p->newer != nullptr ? p->newer->older : newest_) = p->older;
    p->older = p->newer = nullptr;
}

// Appends at the newest end; on an empty list p becomes the oldest page as well.
void DataCache::pushnewest(Page* p) {
    p->older = newest_;
    p->newer = nullptr;
    (newest_ != nullptr ? newest_->newer : oldest_) = p;
    newest_ = p;
}

void DataCache::drop(Page* p) {
    unlink(p);
    pages_.erase(p->number);
    delete p;
}

// A hit moves the page to the newest end; a miss at capacity reuses the oldest page's memory, so
// with capacity 2 and pages 0 and 1 cached, loading page 5 evicts page 0.
DataCache::Page* DataCache::page(const HeldFile& file, int64_t number) {
    auto found = pages_.find(number);
    if (found != pages_.end()) {
        Page* p = found->second;
        if (p != newest_) {
            unlink(p);
            pushnewest(p);
        }
        return p;
    }
    Page* p;
    if (int(pages_.size()) >= capacity_ && oldest_ != nullptr) {
        p = oldest_;
        unlink(p);
        pages_.erase(p->number);
    } else {
        p = new (std::nothrow) Page;
        if (p == nullptr) return nullptr;
    }
    // The last page of the file is read short; a failed read leaves nothing behind.
    const int64_t valid = preadupto(file.fd, number * kDataPageBytes, p->bytes, kDataPageBytes);
    if (valid < 0) {
        delete p;
        return nullptr;
    }
    p->number = number;
    p->valid = int(valid);
    // Inserting into the map can throw; the page is then freed, and an evicted page has already
    // left both map and list.
    try {
        pages_.emplace(number, p);
    } catch (const std::bad_alloc&) {
        delete p;
        return nullptr;
    }
    pushnewest(p);
    return p;
}

// A read may span pages: offset 4090 with n 10 takes 6 bytes from page 0 and 4 from page 1.
bool DataCache::read(const HeldFile& file, int64_t offset, void* buffer, size_t n) {
    if (offset < 0 || file.fd < 0) return false;
    auto* out = static_cast<uint8_t*>(buffer);
    while (n > 0) {
        const int64_t number = offset / kDataPageBytes;
        const int within = int(offset % kDataPageBytes);
        Page* p = page(file, number);
        if (p == nullptr) return false;
        const size_t take = std::min(n, size_t(kDataPageBytes - within));
        if (within + int64_t(take) > p->valid) return false;  // past the end of the file
        std::memcpy(out, p->bytes + within, take);
        out += take;
        offset += int64_t(take);
        n -= take;
    }
    return true;
}

// Only pages already cached are changed; pages not cached are loaded from the file when next read.
void DataCache::wrote(int64_t offset, const void* buffer, size_t n) {
    const auto* in = static_cast<const uint8_t*>(buffer);
    while (n > 0) {
        const int64_t number = offset / kDataPageBytes;
        const int within = int(offset % kDataPageBytes);
        const size_t take = std::min(n, size_t(kDataPageBytes - within));
        auto found = pages_.find(number);
        if (found != pages_.end()) {
            Page* p = found->second;
            // A write at or before the valid end extends it (valid 100, 50 bytes at 100 gives
            // 150).
            if (within <= p->valid) {
                std::memcpy(p->bytes + within, in, take);
                p->valid = std::max(p->valid, within + int(take));
            } else {
                drop(p);  // the write left a gap in the page: it is read again when needed
            }
        }
        in += take;
        offset += int64_t(take);
        n -= take;
    }
}
