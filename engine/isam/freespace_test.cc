#include "freespace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame.h"
#include "isamcheck.h"
#include "isamtest.h"
#include "keys.h"

namespace {

// A database of one field and only the Physical Index, so that the data file and the free-space
// entries are all there is.
class IsamFreeSpace : public IsamTest {
protected:
    void SetUp() override {
        const char* names[] = {"Text", nullptr};
        db_ = isamcreate(file("addr").c_str(), 512, names);
        ASSERT_NE(db_, nullptr);
        physical_ = isamgetindex(db_, kIsamPhysicalIndex);
    }

    // Adds a record of body size `size` (at least 1); its offset.
    int32_t add(int size) {
        Fields f({std::string(size_t(size - 1), 'r')});
        EXPECT_EQ(isamadd(db_, physical_, f.list()), 1) << isamerrno;
        return physical_->recaddr;
    }

    void remove(int32_t offset) {
        ASSERT_EQ(isamfirst(db_, physical_), 1);
        while (physical_->recaddr != offset) ASSERT_EQ(isamnext(db_, physical_), 1);
        ASSERT_EQ(isamdelete(db_, physical_), 1);
    }

    std::vector<std::pair<int32_t, int16_t>> blocks() {
        std::vector<std::pair<int32_t, int16_t>> out;
        for (const DataBlock& b : readblocks(file("addr.DB"))) out.emplace_back(b.offset, b.word);
        return out;
    }

    void expectsound() {
        ASSERT_EQ(isamflush(db_), 1);
        IsamCheckResult check = isamcheck(file("addr").c_str());
        for (const std::string& p : check.problems) ADD_FAILURE() << p;
        EXPECT_TRUE(check.untracked.empty());
    }

    // The block the next record would be offered: the by-size entry `cbtlast` finds, if any.
    FreeBlock candidate() {
        CbtHandle* probe = cbtopen(db_->indexpath, isamcompare);
        int32_t value;
        uint8_t key[3] = {};
        uint16_t length = 0;
        FreeBlock block;
        if (cbtlast(probe, &value) == 1 && cbtkeylen(probe, &length) == 1 &&
            cbtgetkey(probe, key, sizeof key) == 1) {
            block.found = decodebysize(key, length, &block.size);
            block.offset = value;
        }
        cbtclose(probe);
        return block;
    }

    IsamDatabase* db_ = nullptr;
    IsamIndex* physical_ = nullptr;
};

TEST_F(IsamFreeSpace, EntryKeysAreMostSignificantFirst) {
    uint8_t position[kByPositionKeyLength], size[kBySizeKeyLength];
    bypositionkey(position, 0x01020304);
    bysizekey(size, 0x7FFF);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(position), 5), "\xFE\x01\x02\x03\x04");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(size), 3), "\xFF\x7F\xFF");
    int32_t decoded;
    EXPECT_TRUE(decodebyposition(position, 5, &decoded));
    EXPECT_EQ(decoded, 0x01020304);
    EXPECT_FALSE(decodebyposition(position, 4, &decoded));
    EXPECT_FALSE(decodebysize(position, 3, &decoded));
    EXPECT_TRUE(decodebysize(size, 3, &decoded));
    EXPECT_EQ(decoded, 0x7FFF);
}

// While the tree is one leaf, the directory entry is in the last leaf: no candidate, and no
// neighbours either.
TEST_F(IsamFreeSpace, ASmallDatabaseAppendsAndKeepsFreedBlocksApart) {
    int32_t a = add(10), b = add(10), c = add(10);
    remove(a);
    remove(b);
    EXPECT_FALSE(candidate().found);
    int32_t d = add(10);
    EXPECT_GT(d, c);
    EXPECT_EQ(blocks(), (std::vector<std::pair<int32_t, int16_t>>{
                            {a, -10}, {b, -10}, {c, 10}, {d, 10}}));
    expectsound();
}

// Offsets 0x141 and 0x161, and sizes 0x50 and 0x70, differ only in a letter's case bit: their
// keys must still be told apart.
TEST_F(IsamFreeSpace, OffsetsAndSizesThatDifferInALettersCaseBitKeepTheirEntries) {
    add(310);  // from 9 to 321
    int32_t a = add(30), b = add(30), c = add(0x50), d = add(5), e = add(0x70);
    add(5);
    ASSERT_EQ(a, 0x141);
    ASSERT_EQ(b, 0x161);
    for (int32_t offset : {a, b, c, e}) remove(offset);
    expectsound();
    EXPECT_EQ(isamcheck(file("addr").c_str()).freeblocks, 4);
    EXPECT_GT(d, c);
}

// Many free blocks of one size fill the last leaves with by-size entries: the block of the first
// entry of the last leaf is offered.
TEST_F(IsamFreeSpace, TheCandidateIsTakenWholeOrSplit) {
    std::vector<int32_t> offsets;
    for (int i = 0; i < 240; ++i) offsets.push_back(add(20));
    for (int i = 0; i < 240; i += 2) remove(offsets[size_t(i)]);
    expectsound();
    struct Case {
        int size;
        int16_t word;  // the new record's length word
        int16_t rest;  // the length word after it, where a split leaves a free block
    };
    const Case cases[] = {{20, 20, 0}, {19, 20, 0}, {18, 20, 0}, {17, 17, -1}, {5, 5, -13}};
    for (const Case& c : cases) {
        FreeBlock block = candidate();
        ASSERT_TRUE(block.found);
        ASSERT_EQ(block.size, 20);
        Fields f({std::string(size_t(c.size - 1), 'n')});
        ASSERT_EQ(isamadd(db_, physical_, f.list()), 1);
        EXPECT_EQ(physical_->recaddr, block.offset) << c.size;
        int result;
        EXPECT_EQ(readcurrent(db_, physical_, &result), (std::vector<std::string>{
                                                            std::string(size_t(c.size - 1), 'n')}));
        for (const DataBlock& b : readblocks(file("addr.DB"))) {
            if (b.offset == block.offset) {
                EXPECT_EQ(b.word, c.word) << c.size;
            }
            if (c.rest != 0 && b.offset == block.offset + c.size + 2) {
                EXPECT_EQ(b.word, c.rest);
            }
        }
        expectsound();
    }
    // A record larger than the candidate goes to the end of the file.
    int64_t end = int64_t(readbytes(file("addr.DB")).size());
    EXPECT_EQ(add(21), end);
    expectsound();
}

TEST_F(IsamFreeSpace, ACandidateTheDataFileDoesNotConfirmIsNotUsed) {
    std::vector<int32_t> offsets;
    for (int i = 0; i < 240; ++i) offsets.push_back(add(20));
    for (int i = 0; i < 240; i += 2) remove(offsets[size_t(i)]);
    FreeBlock block = candidate();
    ASSERT_TRUE(block.found);
    patchbytes(file("addr.DB"), size_t(block.offset), word16(-19));
    std::string before = readbytes(file("addr.DB"));
    int32_t added = add(20);
    EXPECT_EQ(added, int32_t(before.size()));
    EXPECT_EQ(readbytes(file("addr.DB")).substr(0, before.size()), before);
}

// The merge rules, with the neighbours given as `freespace` would find them.
TEST_F(IsamFreeSpace, NeighboursMergeWhileTheResultFitsALengthWord) {
    struct Case {
        int prev, size, next;
        bool withprev, withnext;  // the neighbours offered
        std::vector<int> words;   // the blocks between the two outer records afterwards
    };
    const Case cases[] = {
        {10, 20, 30, true, true, {-64}},
        {10, 20, 30, true, false, {-32, -30}},
        {10, 20, 30, false, true, {-10, -52}},
        {10, 20, 30, false, false, {-10, -20, -30}},
        {16000, 16000, 16000, true, true, {-32002, -16000}},
        {30000, 3000, 100, true, true, {-30000, -3102}},
        {30000, 3000, 30000, true, true, {-30000, -3000, -30000}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(isamclose(db_), 1);
        SetUp();
        add(5);
        int32_t p = add(c.prev), o = add(c.size), n = add(c.next);
        add(5);
        remove(p);
        remove(n);
        ASSERT_EQ(isamfirst(db_, physical_), 1);  // off the record that is given back
        FreeBlock prev{c.withprev, p, c.prev}, next{c.withnext, n, c.next};
        ASSERT_EQ(giveback(db_, o, c.size, prev, next), 1);
        std::vector<int> words;
        for (const DataBlock& b : readblocks(file("addr.DB"))) {
            if (b.word < 0) words.push_back(b.word);
        }
        EXPECT_EQ(words, c.words) << c.prev << " " << c.size << " " << c.next;
        expectsound();
    }
}

TEST_F(IsamFreeSpace, NeighboursTheDataFileDoesNotConfirmAreNotMerged) {
    add(5);
    int32_t p = add(10), o = add(20), n = add(30);
    add(5);
    remove(p);
    // A previous neighbour of the wrong size, and a next one that is a record.
    ASSERT_EQ(giveback(db_, o, 20, FreeBlock{true, p, 11}, FreeBlock{true, n, 30}), 1);
    std::vector<int> words;
    for (const DataBlock& b : readblocks(file("addr.DB"))) words.push_back(b.word);
    EXPECT_EQ(words, (std::vector<int>{5, -10, -20, 30, 5}));
}

}  // namespace
