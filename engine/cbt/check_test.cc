/*
 * Tests cbtcheck by building tree files byte by byte with TreeFile, saving them and reading the
 * report. A sound file must give no problems, the right counts and its entries in leaf-chain
 * order. Each kDamages case builds a sound tree, confirms that it passes, changes some of its
 * bytes, and expects one reported line to contain a given phrase. Further tests cover a
 * caller-supplied comparison, missing files, a chain of branches 20000 deep whose problems are
 * capped, and random byte damage, which must never yield an empty problem line.
 */
#include "check.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "testsupport/temp_dir.h"
#include "tree.h"
#include "tree_file_test_util.h"

namespace {

// Small blocks keep the files tiny and the limits easy to hit: a leaf holds at most (128 - 16) / 8
// = 14 entries, which the "leaf count too large" case exceeds by one.
constexpr uint16_t B = 128;

// Four leaves under one root, a stale separator (ee below ef), a key shared by two entries of a
// leaf (ab, AB) and by two separators (gh), and one free block:
//   block 5 root: child0 1 | (ee,0) -> 2 | (gh,6) -> 3 | (gh,8) -> 4
//   leaves 1: ab/1 AB/2 cd/3   2: ef/4 gh/5   3: gh/6 gh/7   4: gh/8 zz/9
//   block 6 free
TreeFile twoLevel() {
    TreeFile t(B, 6);
    t.leaf(1, 0, 2, {{"ab", 1}, {"AB", 2}, {"cd", 3}});
    t.leaf(2, 1, 3, {{"ef", 4}, {"gh", 5}});
    t.leaf(3, 2, 4, {{"gh", 6}, {"gh", 7}});
    t.leaf(4, 3, 0, {{"gh", 8}, {"zz", 9}});
    t.node(5, 1, 0, 0, {{"ee", 0, 2}, {"gh", 6, 3}, {"gh", 8, 4}});
    t.freeBlock(6, 0);
    // Root block 5 with leaves 1 to 4 at depth 2; blocks 1 to 6 after the header make the file 7 *
    // 128 = 896 bytes, the size the "truncated file" case expects.
    t.header(5, 1, 4, 6, 2);
    return t;
}

// The same leaves under two branches and a root:
//   block 7 root: child0 5 | (gh,6) -> 6
//   block 5: child0 1 | (ee,0) -> 2        block 6: child0 3 | (gh,8) -> 4
TreeFile threeLevel() {
    TreeFile t(B, 8);
    t.leaf(1, 0, 2, {{"ab", 1}, {"AB", 2}, {"cd", 3}});
    t.leaf(2, 1, 3, {{"ef", 4}, {"gh", 5}});
    t.leaf(3, 2, 4, {{"gh", 6}, {"gh", 7}});
    t.leaf(4, 3, 0, {{"gh", 8}, {"zz", 9}});
    t.node(5, 1, 0, 6, {{"ee", 0, 2}});
    t.node(6, 3, 5, 0, {{"gh", 8, 4}});
    t.node(7, 5, 0, 0, {{"gh", 6, 6}});
    t.freeBlock(8, 0);
    t.header(7, 1, 4, 8, 3);
    return t;
}

// Puts each problem on its own line, so a failed expectation prints the whole report.
std::string joined(const CbtCheckResult& r) {
    std::string all;
    for (const std::string& p : r.problems) all += p + "\n";
    return all;
}

// Drops the struct so the entries compare directly with a vector literal.
std::vector<std::pair<std::string, int32_t>> pairs(const CbtCheckResult& r) {
    std::vector<std::pair<std::string, int32_t>> out;
    for (const CbtCheckEntry& e : r.entries) out.push_back({e.key, e.recordPointer});
    return out;
}

// Entry 1 reads back as "ab", not "AB", because its key is the shared copy stored for entry 0.
const std::vector<std::pair<std::string, int32_t>> kEntries = {
    {"ab", 1}, {"ab", 2}, {"cd", 3}, {"ef", 4}, {"gh", 5},
    {"gh", 6}, {"gh", 7}, {"gh", 8}, {"zz", 9}};

class CheckTest : public ::testing::Test {
protected:
    // Every call rewrites the same file, so a test can check a tree, change it and check it again.
    CbtCheckResult check(const TreeFile& t, CbtCompare compare = nullptr) {
        t.save(name);
        return cbtcheck(name.c_str(), compare);
    }
    TempDir dir;
    std::string name = dir.file("tree.idx");
};

TEST_F(CheckTest, SoundOneLeafTree) {
    TreeFile t(B, 1);
    // Record pointers may be negative, and equal keys are ordered by record pointer, so ("banana",
    // -5) comes before ("banana", 2).
    t.leaf(1, 0, 0, {{"apple", 1}, {"banana", -5}, {"banana", 2}, {"cherry", 3}});
    t.header(1, 1, 1, 0, 1);
    CbtCheckResult r = check(t);
    EXPECT_TRUE(r.ok()) << joined(r);
    EXPECT_EQ(r.blockSize, B);
    EXPECT_EQ(r.height, 1);
    EXPECT_EQ(r.leaves, 1);
    EXPECT_EQ(r.branches, 0);
    EXPECT_EQ(r.freeBlocks, 0);
    std::vector<std::pair<std::string, int32_t>> expected = {
        {"apple", 1}, {"banana", -5}, {"banana", 2}, {"cherry", 3}};
    EXPECT_EQ(pairs(r), expected);
}

TEST_F(CheckTest, SoundTwoLevelTreeWithSharedKeys) {
    CbtCheckResult r = check(twoLevel());
    EXPECT_TRUE(r.ok()) << joined(r);
    EXPECT_EQ(r.height, 2);
    EXPECT_EQ(r.leaves, 4);
    EXPECT_EQ(r.branches, 1);
    EXPECT_EQ(r.freeBlocks, 1);
    EXPECT_EQ(pairs(r), kEntries);
}

TEST_F(CheckTest, SoundThreeLevelTree) {
    CbtCheckResult r = check(threeLevel());
    EXPECT_TRUE(r.ok()) << joined(r);
    EXPECT_EQ(r.leaves, 4);
    EXPECT_EQ(r.branches, 3);
    EXPECT_EQ(pairs(r), kEntries);
}

TEST_F(CheckTest, SoundEmptyTrees) {
    TreeFile fresh(B, 0);
    CbtCheckResult r = check(fresh);
    EXPECT_TRUE(r.ok()) << joined(r);
    EXPECT_TRUE(r.entries.empty());
    EXPECT_EQ(r.leaves, 0);

    // Emptied by deletion: every block on the free chain.
    TreeFile emptied(B, 2);
    emptied.leaf(1, 0, 0, {{"gone", 1}});
    emptied.freeBlock(1, 0);
    emptied.freeBlock(2, 1);
    // A root of 0 marks the tree empty, so no leaf is expected. Block 1 still holds old leaf bytes
    // under its free marking.
    emptied.header(0, 0, 0, 2, 0);
    r = check(emptied);
    EXPECT_TRUE(r.ok()) << joined(r);
    EXPECT_EQ(r.freeBlocks, 2);
    EXPECT_TRUE(r.entries.empty());

    // A lone root leaf left empty (a first insertion that failed) is still a sound tree.
    TreeFile lone(B, 1);
    lone.leaf(1, 0, 0, {});
    lone.header(1, 1, 1, 0, 1);
    r = check(lone);
    EXPECT_TRUE(r.ok()) << joined(r);
}

TEST_F(CheckTest, EmptyKeysAndKeysOfEveryByte) {
    TreeFile t(B, 1);
    // Keys with zero length, an embedded zero byte and bytes above 0x7f must compare and store
    // like any other key.
    t.leaf(1, 0, 0, {{"", 1}, {"", 2}, {std::string("\0\x01", 2), 3}, {"\x7f", 4}, {"\xfe", 5}});
    t.header(1, 1, 1, 0, 1);
    CbtCheckResult r = check(t);
    EXPECT_TRUE(r.ok()) << joined(r);
    EXPECT_EQ(r.entries.size(), 5u);
}

// Negates the default comparison, so "zz", "mm", "aa" are in ascending order under it.
int reversed(const uint8_t* k1, uint16_t l1, const uint8_t* k2, uint16_t l2) {
    return -cbtcompare(k1, l1, k2, l2);
}

TEST_F(CheckTest, KeysAreOrderedByTheGivenComparison) {
    TreeFile t(B, 1);
    t.leaf(1, 0, 0, {{"zz", 1}, {"mm", 2}, {"aa", 3}});
    t.header(1, 1, 1, 0, 1);
    EXPECT_TRUE(check(t, reversed).ok());
    CbtCheckResult r = check(t);
    EXPECT_FALSE(r.ok());
    // Under the default order, "mm" after "zz" puts the first break at entry 1 of block 1.
    EXPECT_NE(joined(r).find("block 1: entry 1"), std::string::npos) << joined(r);
}

struct Damage {
    const char* what;
    TreeFile (*build)();
    void (*damage)(TreeFile& t);
    const char* expected;  // part of one reported line
};

// Offsets passed to set16 and set32 are header fields; the expected texts tie them to their names:
// 0 block size, 2 root, 6 lastBlock, 10 firstLeaf, 14 lastLeaf, 18 the free chain's first block,
// 22 height. Within a block, at(n) + 12 is the count and + 14 is keyStart.
const Damage kDamages[] = {
    {"bad checksum", twoLevel, [](TreeFile& t) { t.bytes[24] ^= 1; }, "checksum"},
    {"byte after the header", twoLevel, [](TreeFile& t) { t.bytes[B - 1] = 7; },
     "after the header is not zero"},
    {"block size too small", twoLevel, [](TreeFile& t) { t.set16(0, 20); }, "below 33"},
    {"block size larger than the file", twoLevel, [](TreeFile& t) { t.set16(0, 4096); },
     "shorter than one block"},
    {"keyStart beyond B", twoLevel, [](TreeFile& t) { PutU16(t.at(1) + 14, B + 1); },
     "block 1: keyStart 129 is beyond"},
    {"keyStart over the entry slots", twoLevel, [](TreeFile& t) { PutU16(t.at(2) + 14, 20); },
     "block 2: keyStart 20 overlaps"},
    {"key past the block end", twoLevel, [](TreeFile& t) { PutU16(t.slot(1, 2) + 2, 50); },
     "block 1: entry 2: key at"},
    {"key offset past the block end", twoLevel, [](TreeFile& t) { PutU16(t.slot(5, 0), 0xFFFF); },
     "block 5: entry 0: key at 65535"},
    {"leaf count too large", twoLevel,
     [](TreeFile& t) { PutU16(t.at(1) + 12, (B - 16) / 8 + 1); }, "block 1: leaf count 15"},
    {"negative leaf count", twoLevel, [](TreeFile& t) { PutU16(t.at(1) + 12, 0xFFFF); },
     "block 1: leaf count -1"},
    {"branch count too large", twoLevel, [](TreeFile& t) { PutU16(t.at(5) + 12, 0x7FFF); },
     "block 5: branch count"},
    {"entries out of order", twoLevel,
     [](TreeFile& t) { t.leaf(2, 1, 3, {{"gh", 5}, {"ef", 4}}); }, "block 2: entry 1"},
    {"same entry twice", twoLevel, [](TreeFile& t) { t.leaf(3, 2, 4, {{"gh", 6}, {"gh", 6}}); },
     "block 3: entry 1"},
    {"order broken across leaves", twoLevel,
     [](TreeFile& t) { t.leaf(2, 1, 3, {{"ef", 4}, {"gh", 7}}); }, "block 3: first entry"},
    {"separator not a lower bound", twoLevel,
     [](TreeFile& t) { t.node(5, 1, 0, 0, {{"eg", 0, 2}, {"gh", 6, 3}, {"gh", 8, 4}}); },
     "block 2: entry 0 (\"ef\", 4) is below separator 0 of block 5"},
    {"entry not below the next separator", twoLevel,
     [](TreeFile& t) { t.node(5, 1, 0, 0, {{"ee", 0, 2}, {"gh", 5, 3}, {"gh", 8, 4}}); },
     "is not below separator 1 of block 5"},
    {"child0 entries not below the first separator", twoLevel,
     [](TreeFile& t) { t.node(5, 1, 0, 0, {{"ab", 2, 2}, {"gh", 6, 3}, {"gh", 8, 4}}); },
     "block 1: entry 1 (\"ab\", 2) is not below separator 0"},
    {"equal keys stored twice", twoLevel,
     [](TreeFile& t) { t.leaf(1, 0, 2, {{"ab", 1}, {"AB", 2}, {"cd", 3}}, false); },
     "entries 0 and 1 have equal keys stored twice"},
    {"keys not packed in entry order", twoLevel,
     [](TreeFile& t) {
         // Leaf 4 holds "gh" then "zz" at 124 and 126. Swapping the offsets leaves both keys
         // inside the block, but out of entry order.
         PutU16(t.slot(4, 0), B - 2);
         PutU16(t.slot(4, 1), B - 4);
     },
     "block 4: entry 0: key at 126, expected 124"},
    {"key area not ending at the block end", twoLevel,
     [](TreeFile& t) {
         // Shifting keyStart and both keys down one byte keeps them valid but leaves the key area
         // ending at 127 instead of 128.
         PutU16(t.at(4) + 14, B - 5);
         PutU16(t.slot(4, 0), B - 5);
         PutU16(t.slot(4, 1), B - 3);
     },
     "keys end at 127"},
    {"leaf chain loop", twoLevel, [](TreeFile& t) { PutU32(t.at(3) + 8, 2); },
     "leaf chain: after block 3, loops back to block 2"},
    {"leaf chain cut short", twoLevel, [](TreeFile& t) { PutU32(t.at(2) + 8, 0); },
     "block 2: next is 0, expected 3"},
    {"prev link wrong", twoLevel, [](TreeFile& t) { PutU32(t.at(4) + 4, 1); },
     "block 4: prev is 1, expected 3"},
    {"branch child0 past lastBlock", twoLevel, [](TreeFile& t) { PutU32(t.at(5), 99); },
     "block 5: child0 block 99 is outside 1..6"},
    {"entry child negative", twoLevel, [](TreeFile& t) { PutU32(t.slot(5, 1) + 8, -7); },
     "block -7 is outside"},
    {"block neither in tree nor free", twoLevel, [](TreeFile& t) { t.set32(18, 0); },
     "block 6: neither in the tree nor on the free chain"},
    {"several blocks lost", twoLevel,
     [](TreeFile& t) {
         // Two extra blocks and lastBlock 8 make blocks 7 and 8 belong to neither the tree nor the
         // free chain, reported as one range.
         t.bytes.resize(t.bytes.size() + 2 * B, 0);
         t.set32(6, 8);
     },
     "blocks 7..8: neither"},
    {"block twice in the tree", twoLevel, [](TreeFile& t) { PutU32(t.slot(5, 1) + 8, 2); },
     "block 2 is reached a second time"},
    {"branch points to its own ancestor", threeLevel, [](TreeFile& t) { PutU32(t.at(6), 7); },
     "block 7 is reached a second time"},
    {"free block in the tree", twoLevel, [](TreeFile& t) { PutU32(t.slot(5, 2) + 8, 6); },
     "block 6: in the tree but marked free"},
    {"tree block on the free chain", twoLevel, [](TreeFile& t) { t.set32(18, 4); },
     "block 4: both in the tree and on the free chain"},
    {"free chain through a live block", twoLevel, [](TreeFile& t) { PutU32(t.at(6) + 4, 3); },
     "block 3: both in the tree and on the free chain"},
    {"free chain loop", twoLevel, [](TreeFile& t) { PutU32(t.at(6) + 4, 6); },
     "free chain: after block 6, loops back to block 6"},
    {"free block not marked free", twoLevel, [](TreeFile& t) { PutU32(t.at(6), -1); },
     "block 6: on the free chain but child0 is -1"},
    {"truncated file", twoLevel, [](TreeFile& t) { t.bytes.resize(t.bytes.size() - B - 10); },
     "expected 896 for lastBlock 6"},
    {"truncated inside a reachable block", twoLevel, [](TreeFile& t) { t.bytes.resize(5 * B); },
     "lies past the end of the file"},
    {"file shorter than the header", twoLevel, [](TreeFile& t) { t.bytes.resize(20); },
     "too short"},
    {"lastBlock beyond the file", twoLevel, [](TreeFile& t) { t.set32(6, 1000000); },
     "for lastBlock 1000000"},
    {"negative lastBlock", twoLevel, [](TreeFile& t) { t.set32(6, -1); },
     "lastBlock -1 is negative"},
    {"firstLeaf wrong", twoLevel, [](TreeFile& t) { t.set32(10, 2); },
     "header: firstLeaf is 2, the leftmost leaf is 1"},
    {"lastLeaf wrong", twoLevel, [](TreeFile& t) { t.set32(14, 3); },
     "header: lastLeaf is 3, the rightmost leaf is 4"},
    {"height wrong", twoLevel, [](TreeFile& t) { t.set16(22, 3); },
     "header: height 3 but the leaves are at depth 2"},
    {"root outside the file", twoLevel, [](TreeFile& t) { t.set32(2, 40); },
     "header: root 40 is outside 1..6"},
    {"empty tree with leaves recorded", twoLevel, [](TreeFile& t) { t.set32(2, 0); },
     "empty tree but firstLeaf is 1"},
    {"leaves at different depths", threeLevel, [](TreeFile& t) { PutU32(t.slot(7, 0) + 8, 4); },
     "block 4: leaf at depth 2"},
    {"branch level chain broken", threeLevel, [](TreeFile& t) { PutU32(t.at(5) + 8, 0); },
     "block 5: next is 0, expected 6 on level 2"},
    {"empty leaf inside the tree", twoLevel, [](TreeFile& t) { t.leaf(2, 1, 3, {}); },
     "block 2: leaf without entries"},
    {"branch without a child", twoLevel, [](TreeFile& t) { PutU16(t.at(5) + 12, 0xFFFF); },
     "block 5: branch without any child"},
    {"root branch with a single child", twoLevel,
     [](TreeFile& t) { t.node(5, 1, 0, 0, {}); }, "root branch with a single child"},
};

// Inherits CheckTest for the temporary file and the check helper.
class DamageTest : public CheckTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamageTest, IsReported) {
    TreeFile t = GetParam().build();
    // A failure here would mean the builder, not the damage, produced the reported problem.
    ASSERT_TRUE(check(t).ok());
    GetParam().damage(t);
    CbtCheckResult r = check(t);
    EXPECT_FALSE(r.ok());
    EXPECT_NE(joined(r).find(GetParam().expected), std::string::npos) << joined(r);
}

// Test names allow only letters, digits and underscores, so every other character in the
// description becomes '_'.
INSTANTIATE_TEST_SUITE_P(Check, DamageTest, ::testing::ValuesIn(kDamages),
                         [](const ::testing::TestParamInfo<Damage>& info) {
                             std::string name;
                             for (const char* c = info.param.what; *c != 0; c++) {
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             }
                             return name;
                         });

TEST_F(CheckTest, MissingFileIsReported) {
    CbtCheckResult r = cbtcheck(dir.file("none.idx").c_str());
    EXPECT_FALSE(r.ok());
    // A directory exists but cannot be read as a tree file, and must still be reported rather than
    // read.
    r = cbtcheck(dir.path().string().c_str());  // a directory
    EXPECT_FALSE(r.ok());
}

// A branch chain as deep as the file allows: each branch's only child is the next block.
TEST_F(CheckTest, DeepChainOfBranchesDoesNotExhaustTheStack) {
    constexpr int32_t kBlocks = 20000;
    TreeFile t(B, kBlocks);
    // Each branch has no separators and one child, the next block, so the leaf lies 20000 levels
    // down and the header's height of 64 is wrong too.
    for (int32_t n = 1; n < kBlocks; n++) {
        t.node(n, n + 1, 0, 0, {});
        // keyStart 0 overlaps the entry slots, giving one problem per branch and 19999 in all.
        PutU16(t.at(n) + 14, 0);  // one problem in every branch
    }
    t.leaf(kBlocks, 0, 0, {{"a", 1}});
    t.header(1, kBlocks, kBlocks, 0, 64);
    CbtCheckResult r = check(t);
    EXPECT_EQ(r.entries.size(), 1u);
    // The report keeps 200 problems and adds one line counting the rest, so its size stays bounded
    // whatever the file holds.
    ASSERT_EQ(r.problems.size(), 201u);  // the first 200 and a count of the rest
    EXPECT_NE(r.problems.back().find("more problems"), std::string::npos);
}

TEST_F(CheckTest, RandomCorruptionIsReportedWithoutHarm) {
    const TreeFile sound[] = {twoLevel(), threeLevel()};
    int reported = 0;
    for (unsigned seed = 1; seed <= 400; seed++) {
        std::mt19937 random(seed);
        // Odd and even seeds alternate between the two- and three-level trees, so each gets 200
        // damaged copies.
        TreeFile t = sound[seed % 2];
        // Between one and eight random bytes are overwritten; a position may be hit twice, and a
        // write may leave its byte unchanged.
        int flips = 1 + static_cast<int>(random() % 8);
        for (int i = 0; i < flips; i++) {
            t.bytes[random() % t.bytes.size()] = static_cast<uint8_t>(random());
        }
        // One time in eight the file is also cut to a random length, which may be zero.
        if (random() % 8 == 0) t.bytes.resize(random() % t.bytes.size());
        CbtCheckResult r = check(t);
        if (!r.ok()) reported++;
        // Every problem line must carry text, even when the file is garbage.
        for (const std::string& p : r.problems) EXPECT_FALSE(p.empty());
    }
    // Some changes leave the file sound, such as a rewritten byte that keeps its value, so only a
    // majority of the 400 is required.
    EXPECT_GT(reported, 200);  // most random changes are visible in a file this small
}

}  // namespace
