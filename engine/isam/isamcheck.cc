// Integrity check of a database's data file and index file.
#include "isamcheck.h"

#include <cstring>
#include <map>
#include <set>

#include "base/little_endian.h"
#include "engine/cbt/check.h"
#include "frame.h"
#include "freespace.h"
#include "journal.h"
#include "keys.h"
#include "names.h"
#include "engine/cbt/posix_io.h"

namespace {

// The values of one record block in field order; fewer than the field count when the block is
// malformed.
struct Record {
    std::vector<std::string> values;
};

// Everything the data file holds, with records and free blocks keyed by the offset of their length
// word.
struct DataFile {
    std::vector<std::string> fields;
    std::map<int32_t, Record> records;
    // The value is the body size, without the 2-byte length word.
    std::map<int32_t, int32_t> freeblocks;  // offset -> body size
};

// A directory entry as the check needs it; `keyfields` holds positions in `DataFile::fields`, and
// a position equal to the field count marks a field the data file lacks.
struct Index {
    std::string name;
    std::vector<int> keyfields;
};

// The suffix that every problem naming an offset ends with.
std::string at(int64_t offset) { return " at " + std::to_string(offset); }

const uint8_t* bytesat(const std::string& bytes, size_t p) {
    return reinterpret_cast<const uint8_t*>(bytes.data()) + p;
}

// Up to `limit` NUL-terminated strings from `bytes` [begin, end); `*stop` is where the last one
// taken ended.
std::vector<std::string> strings(const std::string& bytes, size_t begin, size_t end, size_t limit,
                                 size_t* stop) {
    std::vector<std::string> out;
    size_t p = begin;
    // A string whose NUL lies at or past `end` is not taken, so `*stop` then points at its start:
    // for "ab\0x" with begin 0, end 4 and limit 2, one string "ab" comes back with stop 3.
    while (p < end && out.size() < limit) {
        size_t nul = bytes.find('\0', p);
        if (nul == std::string::npos || nul >= end) break;
        out.push_back(bytes.substr(p, nul - p));
        p = nul + 1;
    }
    *stop = p;
    return out;
}

// The header is a 16-bit length of the names area and a 16-bit name count. Blocks follow, each a
// signed length word: positive for a record body, negative for a free block of that many bytes.
// The walk stops at the first bad block, since no later offset can be found without it.
void readdata(const std::string& path, DataFile* data, IsamCheckResult* result) {
    std::string bytes;
    if (!readwholefile(path.c_str(), &bytes)) {
        result->problems.push_back("data file: cannot be read");
        return;
    }
    if (bytes.size() < 4) {
        result->problems.push_back("data file: header cut short");
        return;
    }
    size_t length = GetU16(bytesat(bytes, 0));
    int16_t n = GetI16(bytesat(bytes, 2));
    if (n < 0 || 4 + length > bytes.size()) {
        result->problems.push_back("data file: impossible header counts");
        return;
    }
    size_t stop;
    data->fields = strings(bytes, 4, 4 + length, size_t(n), &stop);
    // The names must fill the area exactly; both a short count and leftover bytes are reported.
    if (data->fields.size() != size_t(n) || stop != 4 + length) {
        result->problems.push_back("data file: the names area does not hold exactly " +
                                   std::to_string(n) + " names");
    }
    int64_t offset = int64_t(4 + length);
    // Offsets are 64-bit so that offset + 2 + body cannot overflow on a damaged length word.
    while (offset < int64_t(bytes.size())) {
        if (offset + 2 > int64_t(bytes.size())) {
            result->problems.push_back("data file: length word cut short" + at(offset));
            return;
        }
        int16_t word = GetI16(bytesat(bytes, size_t(offset)));
        // A word of -4 is a free block whose 4-byte body ends 6 bytes after its offset.
        int64_t body = word < 0 ? -int64_t(word) : word;
        // A zero word would make no progress, and a body past the end cannot be read.
        if (word == 0 || offset + 2 + body > int64_t(bytes.size())) {
            result->problems.push_back("data file: impossible length word " +
                                       std::to_string(word) + at(offset));
            return;
        }
        auto begin = size_t(offset + 2);
        if (word < 0) {
            data->freeblocks[int32_t(offset)] = int32_t(body);
        } else {
            Record& record = data->records[int32_t(offset)];
            record.values = strings(bytes, begin, begin + size_t(body), size_t(n), &stop);
            if (record.values.size() != size_t(n)) {
                result->problems.push_back("data file: record" + at(offset) + " holds " +
                                           std::to_string(record.values.size()) + " of " +
                                           std::to_string(n) + " values");
            } else if (begin + size_t(body) - stop > 2) {
                result->problems.push_back("data file: record" + at(offset) +
                                           " has more than 2 slack bytes");
            }
        }
        offset += 2 + body;
    }
}

// Uses the layer's own key order, so two keys count as equal exactly when the index file would
// treat them as equal.
int compare(const std::string& a, const std::string& b) {
    return isamcompare(reinterpret_cast<const uint8_t*>(a.data()), uint16_t(a.size()),
                      reinterpret_cast<const uint8_t*>(b.data()), uint16_t(b.size()));
}

// The entry's value is its index number. An entry rejected here is never registered, so its record
// keys are later reported as belonging to no index.
void checkdirectory(const std::string& key, int32_t value, const DataFile& data,
                    std::map<int, Index>* indexes, IsamCheckResult* result) {
    const char* name;
    const char* field;
    int16_t nkeys;
    const auto* bytes = reinterpret_cast<const uint8_t*>(key.data());
    if (key.size() > UINT16_MAX || !parsedirectory(bytes, uint16_t(key.size()), &name, &field,
                                                   &nkeys)) {
        result->problems.push_back("directory: malformed entry");
        return;
    }
    std::string where = "directory: index '" + std::string(name) + "'";
    // The first entry met with a number keeps it; later ones are reported and skipped.
    if (value < 0 || value > kMaxIndexNumber || indexes->count(value) != 0) {
        result->problems.push_back(where + " has an impossible or repeated number " +
                                   std::to_string(value));
        return;
    }
    for (const auto& [number, other] : *indexes) {
        if (sameletters(other.name.c_str(), name)) {
            result->problems.push_back(where + " repeats the name of another index");
        }
    }
    Index& index = (*indexes)[value];
    index.name = name;
    // Number 0 is reserved for the Physical Index, which has no key fields.
    if (value == 0 && (index.name != kIsamPhysicalIndex || nkeys != 0)) {
        result->problems.push_back(where + " has number 0 but is not the Physical Index");
    }
    // `field` walks the NUL-separated field names that follow the index name in the entry.
    for (int16_t i = 0; i < nkeys; ++i, field += std::strlen(field) + 1) {
        int f = 0;
        while (f < int(data.fields.size()) && data.fields[size_t(f)] != field) ++f;
        if (f == int(data.fields.size())) {
            result->problems.push_back(where + " names the field '" + field +
                                       "' that the data file does not have");
        }
        // An unknown field is still pushed, as the field count, so that `recordkey` stops there.
        index.keyfields.push_back(f);
    }
}

// Rebuilds a record's key as an index holds it: the index number as one byte, then each key
// field's value with its NUL. Index 1 over Name on a record whose Name is "a" gives "\x01a\0".
std::string recordkey(int number, const Index& index, const Record& record) {
    std::string key(1, char(number));
    for (int f : index.keyfields) {
        // Stops at an unknown field or at a record holding too few values.
        if (size_t(f) >= record.values.size()) break;
        key += record.values[size_t(f)];
        key += '\0';
    }
    return key;
}

}  // namespace

// `isamerrno` is saved and restored around the name building and the journal check; a name that
// cannot be built counts as no change left.
bool isamchangeleft(const char* name) {
    const int16_t error = isamerrno;
    char* datapath = datafilename(name);
    const bool left = datapath != nullptr && changeleft(datapath);
    delete[] datapath;
    isamerrno = error;
    return left;
}

IsamCheckResult isamcheck(const char* name) {
    IsamCheckResult result;
    int16_t error = isamerrno;  // the check is no operation of the layer's
    char* datapath = datafilename(name);
    char* indexpath = indexfilename(name);
    isamerrno = error;
    // Both are freed even when only one failed; deleting null does nothing.
    if (datapath == nullptr || indexpath == nullptr) {
        delete[] datapath;
        delete[] indexpath;
        result.problems.push_back("the file names cannot be built");
        return result;
    }
    DataFile data;
    // A damaged data file does not stop the index check; records read before the damage are still
    // checked against their keys.
    readdata(datapath, &data, &result);
    // The entries come in the tree's order, the first byte compared as a plain byte, so directory
    // entries (first byte 0) come before every record key and `indexes` is complete when the
    // record keys are checked.
    CbtCheckResult tree = cbtcheck(indexpath, isamcompare);
    delete[] datapath;
    delete[] indexpath;
    for (const std::string& problem : tree.problems) {
        result.problems.push_back("index file: " + problem);
    }
    result.records = int32_t(data.records.size());
    result.freeblocks = int32_t(data.freeblocks.size());

    std::map<int, Index> indexes;
    std::map<std::pair<int, int32_t>, int> keyed;  // (index, record) -> entries
    std::map<int32_t, int32_t> byposition;          // offset -> size
    std::multiset<std::pair<int32_t, int32_t>> bysize;  // (size, offset)
    for (const CbtCheckEntry& entry : tree.entries) {
        const std::string& key = entry.key;
        const auto* bytes = reinterpret_cast<const uint8_t*>(key.data());
        // An empty key gets kind -1 and is reported as no known kind.
        auto kind = key.empty() ? -1 : int(uint8_t(key[0]));
        int32_t decoded;
        if (kind == kDirectoryKind) {
            checkdirectory(key, entry.recordPointer, data, &indexes, &result);
        } else if (kind >= 1 && kind <= kMaxIndexNumber) {
            // Counted before any check, so a mismatched key still counts towards its record's
            // total.
            ++keyed[{kind, entry.recordPointer}];
            std::string where = "record key of index " + std::to_string(kind);
            auto record = data.records.find(entry.recordPointer);
            if (indexes.count(kind) == 0) {
                result.problems.push_back(where + " belongs to no index of the directory");
            } else if (record == data.records.end()) {
                result.problems.push_back(where + " points at no record" +
                                          at(entry.recordPointer));
            } else if (compare(key, recordkey(kind, indexes[kind], record->second)) != 0) {
                result.problems.push_back(where + " is not the key of the record" +
                                          at(entry.recordPointer));
            }
        } else if (kind == kFreeByPosition && decodebyposition(bytes, uint16_t(key.size()),
                                                               &decoded)) {
            if (!byposition.emplace(decoded, entry.recordPointer).second) {
                result.problems.push_back("free space: two entries for the block" + at(decoded));
            }
        } else if (kind == kFreeBySize && decodebysize(bytes, uint16_t(key.size()), &decoded)) {
            bysize.emplace(decoded, entry.recordPointer);
        } else {
            result.problems.push_back("index file: an entry of no known kind");
        }
    }
    result.indexes = int32_t(indexes.size());
    if (indexes.count(0) == 0) result.problems.push_back("directory: no Physical Index");

    // The Physical Index is skipped: it has no record keys of its own. Every other index must hold
    // each record exactly once, so a missing key reports 0 times and an extra one 2 times.
    for (const auto& [number, index] : indexes) {
        if (number == 0) continue;
        for (const auto& [offset, record] : data.records) {
            auto found = keyed.find({number, offset});
            int count = found == keyed.end() ? 0 : found->second;
            if (count != 1) {
                result.problems.push_back("index '" + index.name + "' holds the record" +
                                          at(offset) + " " + std::to_string(count) + " times");
            }
        }
    }

    // Each by-position entry consumes one matching by-size entry, so what remains in `bysize`
    // after this loop has no partner.
    for (const auto& [offset, size] : byposition) {
        auto pair = bysize.find({size, offset});
        if (pair == bysize.end()) {
            result.problems.push_back("free space: the block" + at(offset) +
                                      " has no entry by size");
        } else {
            bysize.erase(pair);
        }
        // A matched pair must also describe a real free block of the same body size.
        auto block = data.freeblocks.find(offset);
        if (block == data.freeblocks.end() || block->second != size) {
            result.problems.push_back("free space: no free block of size " +
                                      std::to_string(size) + at(offset));
        }
    }
    for (const auto& [size, offset] : bysize) {
        result.problems.push_back("free space: the block" + at(offset) +
                                  " has no entry by position");
    }
    // Free blocks that no entry describes are listed, not reported as problems.
    for (const auto& [offset, size] : data.freeblocks) {
        if (byposition.count(offset) == 0) result.untracked.push_back(offset);
    }
    return result;
}
