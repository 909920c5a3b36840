// Damaged and hostile files: every operation gives an error number or ends a walk, and nothing
// is read outside a file or a buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "frame.h"
#include "isamcheck.h"
#include "isamtest.h"
#include "keys.h"

namespace {

using Values = std::vector<std::string>;

// A closed database of three records, "a" at 14, "b" at 20 and "c" at 26, with the index
// "Primary" over Name.
class IsamDamaged : public IsamTest {
protected:
    void SetUp() override {
        name_ = file("addr");
        IsamDatabase* db = nullptr;
        ASSERT_NO_FATAL_FAILURE(createabc(&db));
        ASSERT_EQ(isamclose(db), 1);
        sound_ = readbytes(data());
    }

    std::string data() const { return file("addr.DB"); }
    std::string index() const { return file("addr.IDX"); }

    IsamDatabase* open(int expected = 0) {
        IsamDatabase* db = isamopen(name_.c_str());
        EXPECT_NE(db, nullptr);
        EXPECT_EQ(isamerrno, expected);
        return db;
    }

    // Every record the Physical Index walks to.
    Values walk(IsamDatabase* db) {
        IsamIndex* physical = isamgetindex(db, kIsamPhysicalIndex);
        Values names;
        for (int r = isamfirst(db, physical); r == 1; r = isamnext(db, physical)) {
            int result;
            Values v = readcurrent(db, physical, &result);
            EXPECT_EQ(result, 1);
            names.push_back(v.empty() ? "?" : v[0]);
        }
        return names;
    }

    std::string name_;
    std::string sound_;
};

TEST_F(IsamDamaged, AHeaderThatCannotBeReadFailsTheOpen) {
    const std::string cases[] = {
        sound_.substr(0, 3),
        sound_.substr(0, 12),
        word16(10) + word16(5) + sound_.substr(4),
        word16(10) + word16(-2) + sound_.substr(4),
        std::string(),
    };
    for (const std::string& bytes : cases) {
        writebytes(data(), bytes);
        EXPECT_EQ(isamopen(name_.c_str()), nullptr);
        EXPECT_EQ(isamerrno, kIsamErrFile);
        EXPECT_EQ(openlist, nullptr);
    }
}

// The largest field count a header can give: the names are read and split to the last one.
TEST_F(IsamDamaged, AHeaderWithTheLargestFieldCountOpens) {
    const int n = 32767;
    const std::string names = std::string("Name\0City", 10) + std::string(n - 1, '\0');
    writebytes(data(), word16(int(names.size())) + word16(n) + names);
    IsamDatabase* db = open();
    ASSERT_NE(db, nullptr);
    ASSERT_EQ(isamfieldcount(db), n);
    const char* const* fields = isamfieldnames(db);
    EXPECT_STREQ(fields[1], "City");
    EXPECT_STREQ(fields[n - 1], "");
    EXPECT_EQ(walk(db), Values{});
    EXPECT_EQ(isamclose(db), 1);
}

// A hundred and twenty records fill three leaves, and two deleted records leave free-space
// entries at the end; then the leaf chain is made to loop: forward, the middle leaf leads back
// to the first; backward, the middle leaf's previous is the last. A walk through the index ends
// in an error instead of taking an entry of another kind for its end.
TEST_F(IsamDamaged, ALeafChainThatLoopsEndsTheWalkWithAnError) {
    IsamDatabase* db = open();
    ASSERT_NE(db, nullptr);
    for (int i = 100; i < 220; ++i) {
        Fields f({"k" + std::to_string(i), std::to_string(i)});
        ASSERT_EQ(isamadd(db, nullptr, f.list()), 1);
    }
    // Free-space entries, which sort after every index, end the last leaf.
    IsamIndex* primary = isamgetindex(db, "Primary");
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(isamfirst(db, primary), 1);
        ASSERT_EQ(isamdelete(db, primary), 1);
    }
    ASSERT_EQ(isamclose(db), 1);
    const std::string sound = readbytes(index());
    const auto* header = reinterpret_cast<const uint8_t*>(sound.data());
    const uint16_t B = GetU16(header);
    const int32_t firstLeaf = GetI32(header + 10);
    const int32_t lastLeaf = GetI32(header + 14);
    const int32_t middleLeaf = GetI32(header + size_t(firstLeaf) * B + 8);
    ASSERT_NE(middleLeaf, lastLeaf);
    struct Loop {
        const char* what;
        int32_t leaf;
        int linkOffset;
        int32_t to;
        int (*start)(IsamDatabase*, IsamIndex*);
        int (*step)(IsamDatabase*, IsamIndex*);
        int error;
    } const loops[] = {
        {"forward", middleLeaf, 8, firstLeaf, isamfirst, isamnext, kIsamErrCorrupt},
        {"backward", middleLeaf, 4, lastLeaf, isamlast, isamprev, kIsamErrCorrupt},
    };
    for (const Loop& loop : loops) {
        std::string bytes = sound;
        uint8_t link[4];
        PutU32(link, uint32_t(loop.to));
        bytes.replace(size_t(loop.leaf) * B + loop.linkOffset, 4, reinterpret_cast<char*>(link), 4);
        writebytes(index(), bytes);
        db = open();
        ASSERT_NE(db, nullptr);
        primary = isamgetindex(db, "Primary");
        int records = 0;
        int r = loop.start(db, primary);
        for (; r == 1 && records < 1000; r = loop.step(db, primary)) ++records;
        EXPECT_EQ(r, -1) << loop.what;
        EXPECT_EQ(isamerrno, loop.error) << loop.what;
        EXPECT_LT(records, 1000) << loop.what;
        ASSERT_EQ(isamclose(db), 1);
    }
}

TEST_F(IsamDamaged, AnIndexFileThatFailsItsChecksOpensThePhysicalIndexAlone) {
    std::mt19937 rng(7);
    std::string garbage(1024, '\0');
    for (char& c : garbage) c = char(rng());
    const std::string cases[] = {std::string(), std::string("\x00\x02", 2), garbage,
                                 readbytes(index()).substr(0, 20)};
    for (const std::string& bytes : cases) {
        writebytes(index(), bytes);
        IsamDatabase* db = open(kIsamErrCorrupt);
        ASSERT_NE(db, nullptr);
        EXPECT_EQ(walk(db), (Values{"a", "b", "c"}));
        EXPECT_EQ(isamgetindex(db, "Primary"), nullptr);
        EXPECT_EQ(isamerrno, kIsamErrCorrupt);
        ASSERT_EQ(isamclose(db), 1);
    }
    // Rebuilding the index file is the way back.
    IsamDatabase* db = open(kIsamErrCorrupt);
    ASSERT_EQ(isamclearindexes(db, 512, 1), 1);
    const char* primary[] = {"Name", nullptr};
    ASSERT_EQ(isamdefineindex(db, "Primary", primary), 1);
    ASSERT_EQ(isamflush(db), 1);
    EXPECT_TRUE(isamcheck(name_.c_str()).ok());
}

TEST_F(IsamDamaged, ADamagedTreeIsNeverReadPastItsBlocks) {
    // Every byte of the tree's nodes after the header is overwritten in turn with junk.
    const std::string tree = readbytes(index());
    for (size_t at = 512; at < tree.size(); at += 7) {
        std::string bytes = tree;
        for (size_t i = at; i < std::min(tree.size(), at + 7); ++i) bytes[i] = char(0xA5 ^ i);
        writebytes(index(), bytes);
        IsamDatabase* db = isamopen(name_.c_str());
        ASSERT_NE(db, nullptr);
        IsamIndex* primary = isamgetindex(db, "Primary");
        if (primary != nullptr) {
            int steps = 0;  // a damaged leaf chain may run in a circle
            for (int r = isamfirst(db, primary); r == 1 && steps < 20; r = isamnext(db, primary)) {
                ++steps;
                int result;
                readcurrent(db, primary, &result);
            }
            Fields f({"b", "2"});
            isamfind(db, primary, f.list());
            isamdelete(db, primary);
            isamadd(db, nullptr, f.list());
        }
        isamclose(db);
        writebytes(data(), sound_);
    }
}

TEST_F(IsamDamaged, DirectoriesThatDoNotFitTheDataFile) {
    struct Case {
        std::string key;
        int32_t number;
    };
    const Case cases[] = {
        {std::string("\0City\0Town\0", 11), 2},   // a field the data file lacks
        {std::string("\0Big\0Name\0", 10), 200},  // a number no index can have
        {std::string("\0Again\0Name\0", 12), 1},  // a number already taken
        {std::string("\0NoEnd\0Na", 9), 3},       // not NUL-terminated
    };
    for (const Case& c : cases) {
        SetUp();
        CbtHandle* handle = cbtopen(index().c_str(), isamcompare);
        ASSERT_EQ(cbtinsert(handle, c.key.data(), uint16_t(c.key.size()), c.number, 0), 1);
        ASSERT_EQ(cbtclose(handle), 1);
        IsamDatabase* db = open(kIsamErrCorrupt);
        ASSERT_NE(db, nullptr);
        EXPECT_EQ(db->nindexes, 1);
        EXPECT_EQ(walk(db), (Values{"a", "b", "c"}));
        // The index side was closed after the file had been opened: closing reports that.
        EXPECT_EQ(isamclose(db), -1);
        EXPECT_EQ(isamerrno, kIsamErrCbt);
        EXPECT_EQ(openlist, nullptr);
    }
}

TEST_F(IsamDamaged, RecordsCutShortOrWithImpossibleLengths) {
    struct Case {
        std::string bytes;
        Values walked;
    };
    const Case cases[] = {
        {sound_.substr(0, 30), {"a", "b"}},                                  // "c" cut short
        {sound_.substr(0, 20) + word16(0) + sound_.substr(22), {"a"}},       // "b" of length 0
        {sound_.substr(0, 20) + word16(-32768) + sound_.substr(22), {"a"}},  // past the end
        {sound_.substr(0, 20) + word16(-4) + sound_.substr(22), {"a", "c"}}, // "b" made free
    };
    for (const Case& c : cases) {
        writebytes(data(), c.bytes);
        IsamDatabase* db = open();
        ASSERT_NE(db, nullptr);
        EXPECT_EQ(walk(db), c.walked);
        // Through the index every record is reached; the damaged one cannot be read, changed,
        // deleted or found.
        IsamIndex* primary = isamgetindex(db, "Primary");
        int reads = 0, failures = 0;
        for (int r = isamfirst(db, primary); r == 1; r = isamnext(db, primary)) {
            int result;
            Values v = readcurrent(db, primary, &result);
            if (result == 1) {
                ++reads;
                continue;
            }
            ++failures;
            EXPECT_EQ(isamerrno, kIsamErrFile);
            std::string before = readbytes(data());
            Fields longer({"z", "2222222"});
            EXPECT_EQ(isamupdate(db, primary, longer.list()), -1);
            EXPECT_EQ(isamerrno, kIsamErrFile);
            EXPECT_EQ(isamdelete(db, primary), -1);
            EXPECT_EQ(isamerrno, kIsamErrFile);
            EXPECT_EQ(readbytes(data()), before);
        }
        EXPECT_EQ(reads, 2);
        EXPECT_EQ(failures, 1);
        ASSERT_EQ(isamclose(db), 1);
    }
}

TEST_F(IsamDamaged, RecordKeysPointingAnywhere) {
    for (int32_t target : {0, 2, 13, 15, 23, 31, 32, 100000, -14}) {
        SCOPED_TRACE(target);
        writebytes(data(), sound_);
        CbtHandle* handle = cbtopen(index().c_str(), isamcompare);
        const std::string key("\x01" "0\0", 3);  // sorts first in Primary
        ASSERT_EQ(cbtinsert(handle, key.data(), 3, target, 1), 1);
        ASSERT_EQ(cbtclose(handle), 1);
        IsamDatabase* db = open();
        IsamIndex* primary = isamgetindex(db, "Primary");
        ASSERT_EQ(isamfirst(db, primary), 1);
        int result;
        readcurrent(db, primary, &result);
        EXPECT_EQ(result, -1);
        EXPECT_EQ(isamerrno, kIsamErrFile);
        Fields f({"x", "y"});
        EXPECT_EQ(isamupdate(db, primary, f.list()), -1);
        EXPECT_EQ(isamdelete(db, primary), -1);
        EXPECT_EQ(readbytes(data()), sound_);
        // A search lands on the first of equal keys only when its record pointer is not
        // negative; a record key that is found cannot be compared with its record.
        Fields zero({"0", "z"});
        if (target >= 0) {
            EXPECT_EQ(isamfind(db, primary, zero.list()), -1);
            EXPECT_EQ(isamerrno, kIsamErrFile);
        }
        ASSERT_EQ(isamclose(db), 1);
        handle = cbtopen(index().c_str(), isamcompare);
        ASSERT_EQ(cbtdelete(handle, key.data(), 3, target), 1);
        ASSERT_EQ(cbtclose(handle), 1);
    }
}

}  // namespace
