// Helpers shared by the ISAM tests: a fixture that leaves the layer terminated after each test,
// and the data file read and changed directly, byte by byte.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/little_endian.h"
#include "engine/cbt/cbt.h"
#include "testsupport/temp_dir.h"
#include "isam.h"

inline std::string readbytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void writebytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Overwrites bytes inside an existing file.
inline void patchbytes(const std::string& path, size_t offset, const std::string& bytes) {
    std::string all = readbytes(path);
    all.replace(offset, bytes.size(), bytes);
    writebytes(path, all);
}

inline std::string word16(int value) {
    uint8_t bytes[2];
    PutI16(bytes, int16_t(value));
    return std::string(reinterpret_cast<char*>(bytes), 2);
}

// One block of a data file as it lies there.
struct DataBlock {
    int32_t offset;
    int16_t word;
    std::vector<std::string> values;  // a record's values, as many as the body holds up to N
};

// The blocks of a well-formed data file, read without the layer.
inline std::vector<DataBlock> readblocks(const std::string& path) {
    std::string bytes = readbytes(path);
    std::vector<DataBlock> blocks;
    if (bytes.size() < 4) return blocks;
    const auto* raw = reinterpret_cast<const uint8_t*>(bytes.data());
    size_t offset = 4 + size_t(GetU16(raw));
    size_t n = GetU16(raw + 2);
    while (offset + 2 <= bytes.size()) {
        int16_t word = GetI16(raw + offset);
        size_t body = size_t(word < 0 ? -int(word) : word);
        if (word == 0 || offset + 2 + body > bytes.size()) break;
        DataBlock block{int32_t(offset), word, {}};
        if (word > 0) {
            size_t p = offset + 2;
            while (p < offset + 2 + body && block.values.size() < n) {
                size_t nul = bytes.find('\0', p);
                if (nul == std::string::npos || nul >= offset + 2 + body) break;
                block.values.push_back(bytes.substr(p, nul - p));
                p = nul + 1;
            }
        }
        blocks.push_back(block);
        offset += 2 + body;
    }
    return blocks;
}

// A FieldList view of a record held as strings.
struct Fields {
    explicit Fields(std::vector<std::string> values) : values_(std::move(values)) {
        for (const std::string& v : values_) pointers_.push_back(v.c_str());
        pointers_.push_back(nullptr);
    }
    const char* const* list() const { return pointers_.data(); }

private:
    std::vector<std::string> values_;
    std::vector<const char*> pointers_;
};

// The current record of an index read as the application reads it: the length, then a buffer of
// length + 2 with the length as its size. Empty with `result` set when that is not 1.
inline std::vector<std::string> readcurrent(IsamDatabase* db, IsamIndex* idx, int* result) {
    int16_t length = 0;
    *result = isamreclen(db, idx, &length);
    if (*result != 1) return {};
    std::vector<char> buffer(size_t(length) + 2);
    std::vector<const char*> fields(size_t(isamfieldcount(db)) + 1);
    *result = isamread(db, idx, fields.data(), buffer.data(), uint16_t(length));
    if (*result != 1) return {};
    std::vector<std::string> values;
    for (size_t i = 0; i + 1 < fields.size(); ++i) {
        values.push_back(fields[i] == nullptr ? "" : fields[i]);
    }
    return values;
}

class IsamTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (cbtblocksize() != 0) isamterm();
    }
    std::string file(const std::string& name) const { return dir_.file(name); }

    // The database "addr" (fields Name and City, the index "Primary" over Name) with the records
    // "a" at 14, "b" at 20 and "c" at 26 of its data file; left open in *db.
    void createabc(IsamDatabase** db) {
        const char* names[] = {"Name", "City", nullptr};
        *db = isamcreate(file("addr").c_str(), 512, names);
        ASSERT_NE(*db, nullptr);
        const char* primary[] = {"Name", nullptr};
        ASSERT_EQ(isamdefineindex(*db, "Primary", primary), 1);
        for (const std::vector<std::string>& v :
             std::vector<std::vector<std::string>>{{"a", "1"}, {"b", "2"}, {"c", "3"}}) {
            Fields f(v);
            ASSERT_EQ(isamadd(*db, nullptr, f.list()), 1);
        }
    }

    TempDir dir_;
};
