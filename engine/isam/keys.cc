// Record keys and index-directory entries.
#include "keys.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// The cbt layer refuses keys longer than its block size less this.
constexpr int kCbtKeyOverhead = 28;

}  // namespace

// Orders two keys. An empty key sorts before any other, and two empty keys are equal. Otherwise
// the first byte decides, taken unsigned, so directory entries and each index's keys form runs in
// index-number order. On a tie, keys whose first byte is below kFreeByPosition go to cbtcompare,
// and the rest compare as raw bytes with a prefix first.
int isamcompare(const uint8_t* key1, uint16_t length1, const uint8_t* key2, uint16_t length2) {
    if (length1 == 0 || length2 == 0) return length1 == length2 ? 0 : length1 == 0 ? -1 : 1;
    if (key1[0] != key2[0]) return key1[0] < key2[0] ? -1 : 1;
    if (key1[0] < kFreeByPosition) return cbtcompare(key1, length1, key2, length2);
    int c = std::memcmp(key1, key2, length1 < length2 ? length1 : length2);
    if (c != 0) return c < 0 ? -1 : 1;
    return length1 == length2 ? 0 : length1 < length2 ? -1 : 1;
}

// Starts at 1 for the index-number byte and adds each value's length plus its NUL. It stops at the
// first null value exactly as buildkey does, so the two agree: values "Cc", "a", "" give 1 + 3 + 2
// + 1 = 7.
int64_t keylength(const IsamIndex* idx, const char* const* fields) {
    int64_t length = 1;
    for (int16_t i = 0; i < idx->nkeys; ++i) {
        const char* value = fields[idx->keyfields[i]];
        if (value == nullptr) break;
        length += int64_t(std::strlen(value)) + 1;
    }
    return length;
}

int buildkey(const IsamIndex* idx, const char* const* fields, uint8_t* buffer, uint16_t* length) {
    // Checked before any byte is written, because the copy loop below has no bound of its own.
    // Only the buffer capacity is checked here, not the cbt limit; that is storable's job.
    if (keylength(idx, fields) > keybuf.capacity) return isamfail(kIsamErrKeyTooLong);
    uint8_t* p = buffer;
    *p++ = uint8_t(idx->number);
    for (int16_t i = 0; i < idx->nkeys; ++i) {
        const char* value = fields[idx->keyfields[i]];
        if (value == nullptr) break;
        size_t bytes = std::strlen(value) + 1;
        std::memcpy(p, value, bytes);
        p += bytes;
    }
    *length = uint16_t(p - buffer);
    return 1;
}

// Both limits must hold. With 512-byte blocks and a 512-byte buffer, the largest key allowed is
// 512 - 28 = 484 bytes.
bool storable(int64_t length) {
    return length <= keybuf.capacity && length <= cbtblocksize() - kCbtKeyOverhead;
}

// The key is built in the shared keybuf, which overwrites whatever keybuf held before. The
// storable check comes first because buildkey alone accepts any key up to the buffer's capacity.
int insertkey(const IsamIndex* idx, const char* const* fields, int32_t offset) {
    if (!storable(keylength(idx, fields))) return isamfail(kIsamErrKeyTooLong);
    if (buildkey(idx, fields, keybuf.data, &keybuf.length) != 1) return -1;
    if (cbtinsert(idx->cursor, keybuf.data, keybuf.length, offset, 1) != 1) {
        return isamfail(kIsamErrCbt);
    }
    return 1;
}

// keybuf serves only as scratch here: addentry copies the key out, so the next add can reuse the
// buffer.
int KeyBatch::add(const IsamIndex* idx, const char* const* fields, int32_t offset) {
    if (!storable(keylength(idx, fields))) return isamfail(kIsamErrKeyTooLong);
    uint16_t length;
    if (buildkey(idx, fields, keybuf.data, &length) != 1) return -1;
    return addentry(keybuf.data, length, offset);
}

// The key's position in bytes_ is stored in the pointer field, since bytes_ may reallocate on
// later adds. insert turns these positions into addresses. A bad_alloc from either vector's growth
// is reported as the memory error.
int KeyBatch::addentry(const uint8_t* key, uint16_t length, int32_t value) {
    try {
        const size_t at = bytes_.size();
        bytes_.insert(bytes_.end(), key, key + length);
        entries_.push_back(CbtBulkEntry{reinterpret_cast<const uint8_t*>(at), length, value});
    } catch (const std::bad_alloc&) {
        return isamfail(kIsamErrMemory);
    }
    return 1;
}

int KeyBatch::insert(CbtHandle* handle) {
    // The keys were copied into one block of bytes that may have moved as it grew: only now are
    // their offsets turned into addresses.
    for (CbtBulkEntry& e : entries_) e.key = bytes_.data() + reinterpret_cast<size_t>(e.key);
    // Equal keys are ordered by record pointer, giving cbtinsertsorted one total order even when
    // several records share a key.
    std::sort(entries_.begin(), entries_.end(), [](const CbtBulkEntry& a, const CbtBulkEntry& b) {
        const int c = isamcompare(a.key, a.length, b.key, b.length);
        return c != 0 ? c < 0 : a.recordPointer < b.recordPointer;
    });
    const int result = cbtinsertsorted(handle, entries_.data(), int32_t(entries_.size())) == 1
                           ? 1
                           : isamfail(kIsamErrCbt);
    // Both vectors are emptied whether or not the tree insertion succeeded, so a failed batch
    // cannot be inserted twice.
    entries_ = {};
    bytes_ = {};
    return result;
}

// Only the first byte of the current key is read, into a one-byte buffer; that byte is enough to
// place the cursor relative to this index's run. A result of -1 is a cbt failure, and any other
// result but 1 means no current entry.
int onindex(const IsamIndex* idx) {
    uint8_t first;
    int result = cbtgetkey(idx->cursor, &first, 1);
    if (result == -1) return isamfail(kIsamErrCbt);
    if (result != 1) return isamfail(kIsamErrNoCurrent);
    if (first == uint8_t(idx->number)) return kIsamOnRecord;
    return first < uint8_t(idx->number) ? kIsamBeforeFirst : kIsamAfterLast;
}

// Length is the kind byte, the name and its NUL, and each field name with its NUL: "By city" with
// City and Name gives 1 + 8 + 5 + 5 = 19. fieldNames must end with a null pointer.
int builddirectory(const char* name, const char* const* fieldNames) {
    int64_t length = 1 + int64_t(std::strlen(name)) + 1;
    for (int i = 0; fieldNames[i] != nullptr; ++i) length += int64_t(std::strlen(fieldNames[i])) + 1;
    if (!storable(length)) return isamfail(kIsamErrKeyTooLong);
    uint8_t* p = keybuf.data;
    *p++ = kDirectoryKind;
    std::memcpy(p, name, std::strlen(name) + 1);
    p += std::strlen(name) + 1;
    for (int i = 0; fieldNames[i] != nullptr; ++i) {
        std::memcpy(p, fieldNames[i], std::strlen(fieldNames[i]) + 1);
        p += std::strlen(fieldNames[i]) + 1;
    }
    keybuf.length = uint16_t(p - keybuf.data);
    return 1;
}

// name and fields point into key itself, so they stay valid only while key does.
bool parsedirectory(const uint8_t* key, uint16_t length, const char** name, const char** fields,
                    int16_t* nkeys) {
    // The kind byte, a name and every field name each with its NUL: the key ends with a NUL.
    if (length < 2 || key[0] != kDirectoryKind || key[length - 1] != '\0') return false;
    *name = reinterpret_cast<const char*>(key + 1);
    // Skips the kind byte and the name with its NUL. nkeys is then the count of NULs after the
    // name, one ending each field name. With no field names, fields points just past the key and
    // nkeys is 0.
    size_t rest = std::strlen(*name) + 2;
    *fields = reinterpret_cast<const char*>(key + rest);
    int count = 0;
    for (size_t i = rest; i < length; ++i) count += key[i] == '\0';
    // Guards the narrowing into int16_t.
    if (count > INT16_MAX) return false;
    *nkeys = int16_t(count);
    return true;
}

// isamerrno is cleared first, so a success leaves no error behind. Returns the longest key
// storable would accept, or -1 when db fails validdb.
int isamkeyroom(IsamDatabase* db) {
    isamerrno = kIsamErrNone;
    if (!validdb(db)) return -1;
    return int(std::min<int64_t>(keybuf.capacity, int64_t(cbtblocksize()) - kCbtKeyOverhead));
}
