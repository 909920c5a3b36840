/*
 * Tests that `isamcheck` counts a sound database and reports each kind of damage. The fixture
 * builds the three-record database, deletes the record "b" so that one free block lies at offset
 * 20, closes it and confirms that it checks sound. Each test then damages the files, either
 * through its own cbt handle on the index file or by rewriting the data file's bytes, and looks
 * for the expected message with `expectproblem`. Within a test the damage builds up unless a step
 * undoes it, so later expectations hold with earlier problems still present.
 */
#include "isamcheck.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "frame.h"
#include "freespace.h"
#include "isamtest.h"
#include "keys.h"

namespace {

using Values = std::vector<std::string>;

// Parts are joined as strings so that a lone NUL can be one part, which a plain literal would cut
// short.
std::string key(std::initializer_list<std::string> parts) {
    std::string k;
    for (const std::string& p : parts) k += p;
    return k;
}

// A closed database of three records with the index "Primary" over Name (number 1) and one free
// block, whose files a test then damages.
class IsamCheck : public IsamTest {
protected:
    void SetUp() override {
        name_ = file("addr");
        IsamDatabase* db = nullptr;
        ASSERT_NO_FATAL_FAILURE(createabc(&db));
        IsamIndex* physical = isamgetindex(db, kIsamPhysicalIndex);
        ASSERT_EQ(isamfirst(db, physical), 1);
        ASSERT_EQ(isamnext(db, physical), 1);
        // The header ends at 14, where the record "a" lies; the deleted record leaves a free block
        // with a 4-byte body at 20.
        ASSERT_EQ(isamdelete(db, physical), 1);  // "b", at 20
        ASSERT_EQ(isamclose(db), 1);
        ASSERT_TRUE(isamcheck(name_.c_str()).ok());
    }

    // Changes the index file through a handle of its own.
    void tamper(const std::function<void(CbtHandle*)>& change) {
        // Opened with the layer's order, so that inserts and deletes land where the layer's own
        // would.
        CbtHandle* handle = cbtopen(file("addr.IDX").c_str(), isamcompare);
        ASSERT_NE(handle, nullptr);
        change(handle);
        ASSERT_EQ(cbtclose(handle), 1);
    }

    static void insert(CbtHandle* handle, const std::string& k, int32_t value) {
        ASSERT_EQ(cbtinsert(handle, k.data(), uint16_t(k.size()), value, 1), 1);
    }
    static void remove(CbtHandle* handle, const std::string& k, int32_t value) {
        ASSERT_EQ(cbtdelete(handle, k.data(), uint16_t(k.size()), value), 1);
    }

    // The problems found, each of which must mention `expected`.
    void expectproblem(const std::string& expected) {
        IsamCheckResult check = isamcheck(name_.c_str());
        ASSERT_FALSE(check.ok()) << expected;
        bool mentioned = false;
        for (const std::string& p : check.problems) mentioned = mentioned || p.find(expected) != std::string::npos;
        EXPECT_TRUE(mentioned) << expected << " not in " << check.problems.front();
    }

    std::string name_;
};

TEST_F(IsamCheck, ASoundDatabaseIsCounted) {
    IsamCheckResult check = isamcheck(name_.c_str());
    EXPECT_TRUE(check.ok());
    EXPECT_EQ(check.records, 2);
    EXPECT_EQ(check.freeblocks, 1);
    EXPECT_EQ(check.indexes, 2);
    EXPECT_TRUE(check.untracked.empty());
}

TEST_F(IsamCheck, RecordsMustBeInEveryIndexOnceUnderTheirKeys) {
    // The key of the record at 14 in Primary, index number 1.
    const std::string a = key({"\x01", "a", std::string(1, '\0')});
    tamper([&](CbtHandle* h) { remove(h, a, 14); });
    expectproblem("holds the record at 14 0 times");
    tamper([&](CbtHandle* h) {
        insert(h, a, 14);
        // A wrong key for the record at 14 yields two problems: a key that does not match it, and
        // a count of 2.
        insert(h, key({"\x01", "zz", std::string(1, '\0')}), 14);
    });
    expectproblem("is not the key of the record at 14");
    expectproblem("holds the record at 14 2 times");
}

TEST_F(IsamCheck, RecordKeysPointAtRecordsOnly) {
    for (int32_t target : {20, 2, 99999}) {  // the free block, the header, past the end
        SCOPED_TRACE(target);
        const std::string k = key({"\x01", "q", std::string(1, '\0')});
        tamper([&](CbtHandle* h) { insert(h, k, target); });
        expectproblem("points at no record");
        // Removed again so that each target starts from a sound file.
        tamper([&](CbtHandle* h) { remove(h, k, target); });
    }
    // No directory entry has number 5.
    tamper([&](CbtHandle* h) { insert(h, key({"\x05", "a", std::string(1, '\0')}), 14); });
    expectproblem("belongs to no index");
}

TEST_F(IsamCheck, TheDirectoryNamesExistingFieldsWithUniqueNumbers) {
    // A directory entry is "\0", the index name, its NUL, then each key field with its NUL; number
    // 2 is unused.
    const std::string street = key({std::string(1, '\0'), "Street", std::string(1, '\0'),
                                    "Street", std::string(1, '\0')});
    tamper([&](CbtHandle* h) { insert(h, street, 2); });
    expectproblem("does not have");
    tamper([&](CbtHandle* h) {
        remove(h, street, 2);
        // "Primary" sorts before "Second", so Primary keeps number 1 and this entry is the one
        // reported.
        insert(h, key({std::string(1, '\0'), "Second", std::string(1, '\0'), "City",
                       std::string(1, '\0')}), 1);
    });
    expectproblem("repeated number 1");
    tamper([&](CbtHandle* h) {
        // The explicit length keeps the embedded NULs.
        remove(h, std::string("\0Physical Index\0", 16), 0);
    });
    expectproblem("no Physical Index");
}

TEST_F(IsamCheck, FreeSpaceEntriesDescribeTheFreeBlocks) {
    uint8_t position[kByPositionKeyLength], size[kBySizeKeyLength];
    auto text = [](const uint8_t* k, size_t n) { return std::string(reinterpret_cast<const char*>(k), n); };
    // The free block at 20: its by-position entry holds the offset with the size as value, and its
    // by-size entry holds the size with the offset as value.
    bypositionkey(position, 20);
    bysizekey(size, 4);
    tamper([&](CbtHandle* h) { remove(h, text(size, 3), 20); });
    expectproblem("no entry by size");
    tamper([&](CbtHandle* h) {
        insert(h, text(size, 3), 20);
        remove(h, text(position, 5), 4);
    });
    expectproblem("no entry by position");
    // The block is then untracked, which is sound; a record described as free is not.
    tamper([&](CbtHandle* h) { remove(h, text(size, 3), 20); });
    IsamCheckResult check = isamcheck(name_.c_str());
    EXPECT_TRUE(check.ok());
    EXPECT_EQ(check.untracked, std::vector<int32_t>{20});
    bypositionkey(position, 14);
    // A matching pair that describes the record at 14 as free, where the data file has no free
    // block.
    tamper([&](CbtHandle* h) {
        insert(h, text(position, 5), 4);
        insert(h, text(size, 3), 14);
    });
    expectproblem("no free block of size 4 at 14");
    // 0x80 is the first byte of no known kind.
    tamper([&](CbtHandle* h) { insert(h, std::string("\x80zz"), 0); });
    expectproblem("no known kind");
}

TEST_F(IsamCheck, DataFileDamage) {
    const std::string data = file("addr.DB");
    const std::string sound = readbytes(data);
    struct Case {
        std::string bytes;
        std::string problem;
    };
    // In turn: shorter than the 4-byte header, a names area running past a 10-byte file, a count
    // of 3 names where the file has 2, a zero length word on the free block, a last block cut by
    // one byte, a lone byte after the last block, and a record body holding only one terminated
    // value.
    const Case cases[] = {
        {sound.substr(0, 3), "header cut short"},
        {sound.substr(0, 10), "impossible header counts"},
        {word16(10) + word16(3) + sound.substr(4), "does not hold exactly 3 names"},
        {sound.substr(0, 20) + word16(0) + sound.substr(22), "impossible length word 0 at 20"},
        {sound.substr(0, sound.size() - 1), "impossible length word"},
        {sound + "\x01", "length word cut short"},
        {sound.substr(0, 14) + word16(4) + std::string("ab\0x", 4) + sound.substr(20),
         "holds 1 of 2 values"},
    };
    for (const Case& c : cases) {
        writebytes(data, c.bytes);
        SCOPED_TRACE(c.problem);
        expectproblem(c.problem);
    }
    // Three slack bytes are one too many.
    writebytes(data, sound.substr(0, 14) + word16(7) + std::string("a\0" "1\0xyz", 7) + word16(-1) +
                         "?" + sound.substr(26));
    expectproblem("more than 2 slack bytes");
}

TEST_F(IsamCheck, AMissingIndexFileIsAProblem) {
    std::remove(file("addr.IDX").c_str());
    IsamCheckResult check = isamcheck(name_.c_str());
    EXPECT_FALSE(check.ok());
    // The records are still counted from the data file alone.
    EXPECT_EQ(check.records, 2);
}

}  // namespace
