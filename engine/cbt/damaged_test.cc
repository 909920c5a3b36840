// Damaged tree files: a bad header is refused at open, a node that points outside its block or
// its file, or that loops, fails the operation as a corrupt tree, and nothing ever reads out of
// bounds (the sanitizers watch every run).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "testsupport/temp_dir.h"
#include "cbt.h"
#include "check.h"
#include "pool.h"
#include "tree.h"
#include "tree_file_test_util.h"

namespace {

// The block size is shared by the fixture and by every byte offset the tests damage.
constexpr uint16_t B = 512;

// Root 3 over leaves 1 [a b c] and 2 [d e]; block 4 is free.
TreeFile sound() {
    TreeFile t(B, 4);
    t.leaf(1, 0, 2, {{"a", 1}, {"b", 2}, {"c", 3}});
    t.leaf(2, 1, 0, {{"d", 4}, {"e", 5}});
    t.node(3, 1, 0, 0, {{"d", 4, 2}});
    t.freeBlock(4, 0);
    t.header(3, 1, 2, 4, 2);
    return t;
}

// Each test starts with a fresh cbtinit. Teardown ends the engine and purges the pool, so no
// cached blocks carry over into the next test.
class DamagedTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(cbtinit(5, 512), 1); }
    void TearDown() override {
        cbtterm();
        poolpurge();
    }

    // Every operation on the tree; each either works or fails cleanly.
    static void exercise(CbtHandle* h, uint32_t seed) {
        // Seeding each run makes it reproducible. Keys are one to three copies of one letter from
        // a to f, results are ignored, and values 7 and 8 both reach the default branch, so
        // cbtnext is drawn twice as often as the others.
        std::mt19937 rng(seed);
        int32_t rp = 0;
        char buffer[600];
        for (int i = 0; i < 40; ++i) {
            const std::string k(1 + rng() % 3, char('a' + rng() % 6));
            switch (rng() % 9) {
                case 0: cbtfind(h, k.data(), uint16_t(k.size()), &rp); break;
                case 1: cbtinsert(h, k.data(), uint16_t(k.size()), int32_t(rng() % 9), 1); break;
                case 2: cbtdelete(h, k.data(), uint16_t(k.size()), int32_t(rng() % 9)); break;
                case 3: cbtreplace(h, k.data(), uint16_t(k.size()), int32_t(rng() % 9), "zz", 2, 1, 1); break;
                case 4: cbtlast(h, &rp); break;
                case 5: cbtprev(h, &rp); break;
                case 6: cbtgetkey(h, buffer, sizeof buffer); break;
                default: cbtnext(h, &rp); break;
            }
        }
    }

    TempDir dir;
    std::string name = dir.file("damaged.idx");
};

TEST_F(DamagedTest, SoundFixtureWorks) {
    sound().save(name);
    ASSERT_TRUE(cbtcheck(name.c_str()).ok());
    CbtHandle* h = cbtopen(name.c_str(), nullptr);
    ASSERT_NE(h, nullptr);
    int32_t rp;
    // The fixture opens and passes the checker. An exact key lands on its entry with result 2, and
    // an insert that adds a leaf entry succeeds.
    EXPECT_EQ(cbtfind(h, "e", 1, &rp), 2);
    EXPECT_EQ(cbtinsert(h, "f", 1, 6, 1), 1);
}

struct HeaderDamage {
    const char* what;
    std::function<void(TreeFile&)> damage;
    int kind;
};

TEST_F(DamagedTest, BadHeadersAreRefusedAtOpen) {
    // Each case damages a fresh copy of the sound file. Open must refuse it with the case's error
    // kind, and every case reports the same location, 7.
    const HeaderDamage cases[] = {
        {"checksum", [](TreeFile& t) { t.bytes[24] ^= 1; }, 12},
        {"lastBlock past the end of the file", [](TreeFile& t) { t.set32(6, 9); }, 20},
        {"root past lastBlock", [](TreeFile& t) { t.set32(2, 5); }, 20},
        {"freeList negative", [](TreeFile& t) { t.set32(18, -4); }, 20},
        {"height of an empty tree", [](TreeFile& t) { t.header(0, 0, 0, 0, 2); }, 20},
        {"height beyond any tree", [](TreeFile& t) { t.set16(22, 900); }, 20},
    };
    for (const HeaderDamage& c : cases) {
        TreeFile t = sound();
        c.damage(t);
        t.save(name);
        EXPECT_EQ(cbtopen(name.c_str(), nullptr), nullptr) << c.what;
        EXPECT_EQ(cbterrno, c.kind) << c.what;
        EXPECT_EQ(cbterrloc, 7) << c.what;
    }
}

struct NodeDamage {
    const char* what;
    std::function<void(TreeFile&)> damage;
    std::function<int(CbtHandle*)> operation;
};

// Following the root's separator "d", this search goes to leaf 2, while findA stays in leaf 1.
int findE(CbtHandle* h) {
    int32_t rp;
    return cbtfind(h, "e", 1, &rp);
}
int findA(CbtHandle* h) {
    int32_t rp;
    return cbtfind(h, "a", 1, &rp);
}
int insertF(CbtHandle* h) { return cbtinsert(h, "f", 1, 6, 1); }
// At most 10 steps, stopping at the first result other than 1. The sound tree's five entries would
// end after the last entry within six steps.
int walk(CbtHandle* h) {
    int32_t rp;
    int r = 1;
    for (int i = 0; i < 10 && r == 1; ++i) r = cbtnext(h, &rp);
    return r;
}

TEST_F(DamagedTest, DamagedNodesFailAsACorruptTree) {
    // Every case leaves the header intact, so open succeeds and the damage shows only when a node
    // is read. The named operation must fail with error 20. After that, random operations must
    // still return, and the checker must still reject the file.
    const NodeDamage cases[] = {
        {"keyStart beyond the block", [](TreeFile& t) { PutU16(t.at(2) + 14, B + 40); }, findE},
        {"key running past the block", [](TreeFile& t) { PutU16(t.slot(2, 1) + 2, 90); }, findE},
        {"count larger than the block holds", [](TreeFile& t) { PutU16(t.at(2) + 12, 200); }, findE},
        {"keys not packed", [](TreeFile& t) { PutU16(t.at(2) + 14, 300); }, findE},
        {"child past the end of the file", [](TreeFile& t) { PutU32(t.slot(3, 0) + 8, 77); }, findE},
        {"branch whose leftmost child is itself", [](TreeFile& t) { PutU32(t.at(3), 3); }, findA},
        {"branch marked free", [](TreeFile& t) { PutU32(t.at(3), 0); }, insertF},
        {"leaf chain past the end", [](TreeFile& t) { PutU32(t.at(1) + 8, 40); }, walk},
        {"free chain naming a live node", [](TreeFile& t) { t.set32(18, 2); },
         [](CbtHandle* h) {
             int r = 1;
             for (int i = 0; i < 40 && r == 1; ++i) {
                 // Each key is 104 bytes, so 40 inserts split leaves and take blocks from the free
                 // chain, which here names live leaf 2.
                 const std::string k = "k" + std::to_string(100 + i) + std::string(100, 'x');
                 r = cbtinsert(h, k.data(), uint16_t(k.size()), i, 1);
             }
             return r;
         }},
    };
    for (const NodeDamage& c : cases) {
        TreeFile t = sound();
        c.damage(t);
        t.save(name);
        CbtHandle* h = cbtopen(name.c_str(), nullptr);
        ASSERT_NE(h, nullptr) << c.what;
        EXPECT_EQ(c.operation(h), -1) << c.what;
        EXPECT_EQ(cbterrno, 20) << c.what;
        exercise(h, 1);
        cbtclose(h);
        EXPECT_FALSE(cbtcheck(name.c_str()).ok()) << c.what;
    }
}

// Walks with cbtnext (or cbtprev) until the walk ends or fails; returns that result. A walk
// that is still going after `limit` steps returns 0.
int walkToEnd(CbtHandle* h, int (*step)(CbtHandle*, int32_t*), int limit = 100000) {
    int32_t rp;
    for (int i = 0; i < limit; ++i) {
        const int r = step(h, &rp);
        if (r != 1) return r;
    }
    return 0;
}

TEST_F(DamagedTest, LeafChainThatLoopsEndsTheWalkAsACorruptTree) {
    struct Loop {
        const char* what;
        std::function<void(TreeFile&)> damage;
        int (*step)(CbtHandle*, int32_t*);
    } const cases[] = {
        {"next of the last leaf back to the first", [](TreeFile& t) { PutU32(t.at(2) + 8, 1); },
         cbtnext},
        {"prev of the first leaf on to the last", [](TreeFile& t) { PutU32(t.at(1) + 4, 2); },
         cbtprev},
    };
    int32_t rp;
    for (const Loop& c : cases) {
        TreeFile t = sound();
        c.damage(t);
        t.save(name);
        CbtHandle* h = cbtopen(name.c_str(), nullptr);
        ASSERT_NE(h, nullptr) << c.what;
        if (c.step == cbtprev) {
            ASSERT_EQ(cbtlast(h, &rp), 1);
        }
        EXPECT_EQ(walkToEnd(h, c.step), -1) << c.what;
        EXPECT_EQ(cbterrno, 20) << c.what;
        cbtclose(h);
    }
}

// The bound counts leaves entered in one direction: a walk that turns back and forth across a
// leaf boundary, or goes on while inserts split and reuse blocks, is never taken for a loop.
TEST_F(DamagedTest, LongSoundWalksAreNotTakenForLoops) {
    sound().save(name);
    CbtHandle* h = cbtopen(name.c_str(), nullptr);
    ASSERT_NE(h, nullptr);
    int32_t rp;
    // The cursor sits on "c", the last entry of leaf 1, so each round trip crosses the leaf
    // boundary. Because the direction changes on every step, the walk count keeps restarting.
    ASSERT_EQ(cbtfind(h, "c", 1, &rp), 2);
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(cbtnext(h, &rp), 1);
        ASSERT_EQ(rp, 4);
        ASSERT_EQ(cbtprev(h, &rp), 1);
        ASSERT_EQ(rp, 3);
    }
    // Walk forward through 300 entries while deleting behind and inserting ahead, so that freed
    // leaves are taken again further on.
    for (int i = 0; i < 300; ++i) {
        // 300 keys of about 65 bytes grow the tree to several leaves and branches.
        const std::string k = "m" + std::to_string(1000 + i) + std::string(60, 'x');
        ASSERT_EQ(cbtinsert(h, k.data(), uint16_t(k.size()), i, 1), 1);
    }
    // "m" is a prefix of every inserted key but equals none of them, so the cursor lands on the
    // first m key with the found-after result 3.
    ASSERT_EQ(cbtfind(h, "m", 1, &rp), 3);
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(cbtcurrent(h, &rp), 1);
        ASSERT_EQ(rp, i);
        // Deleting 20 entries behind the cursor and inserting z keys past all the m keys frees
        // blocks and reuses them further on. Checking rp == i at each step shows that the cursor
        // adjustments kept it on the right entry.
        if (i >= 20) {
            const std::string behind = "m" + std::to_string(1000 + i - 20) + std::string(60, 'x');
            ASSERT_EQ(cbtdelete(h, behind.data(), uint16_t(behind.size()), i - 20), 1);
            const std::string ahead = "z" + std::to_string(1000 + i) + std::string(60, 'x');
            ASSERT_EQ(cbtinsert(h, ahead.data(), uint16_t(ahead.size()), i, 1), 1);
        }
        ASSERT_EQ(cbtnext(h, &rp), 1) << i;
    }
    // The remaining entries, including the z keys, run out and end after the last entry, with no
    // loop reported.
    EXPECT_EQ(walkToEnd(h, cbtnext), -3);
    EXPECT_EQ(cbtclose(h), 1);
    EXPECT_TRUE(cbtcheck(name.c_str()).ok());
}

// A real tree of several levels, then random bytes of it overwritten: whatever the damage, every
// operation returns, and so does the checker.
TEST_F(DamagedTest, RandomCorruptionNeverReadsOutOfBounds) {
    const std::string base = dir.file("base.idx");
    CbtHandle* h = cbtcreate(base.c_str(), nullptr, 512);
    ASSERT_NE(h, nullptr);
    std::mt19937 rng(7);
    for (int i = 0; i < 400; ++i) {
        // Keys are random numbers followed by up to 39 'k' bytes, which gives varied lengths and
        // some duplicate keys. Insert results are ignored because duplicates may be refused.
        const std::string k = std::to_string(rng() % 1000) + std::string(rng() % 40, 'k');
        cbtinsert(h, k.data(), uint16_t(k.size()), i, 1);
    }
    ASSERT_EQ(cbtclose(h), 1);
    ASSERT_TRUE(cbtcheck(base.c_str()).ok());

    std::vector<uint8_t> original(size_t(std::filesystem::file_size(base)));
    {
        std::ifstream in(base, std::ios::binary);
        in.read(reinterpret_cast<char*>(original.data()), std::streamsize(original.size()));
    }
    int refused = 0;
    for (uint32_t seed = 0; seed < 300; ++seed) {
        std::mt19937 damage(seed);
        std::vector<uint8_t> bytes = original;
        // One to eight random bytes are overwritten per seed, and the same seed always gives the
        // same damage.
        const int hits = 1 + int(damage() % 8);
        for (int i = 0; i < hits; ++i) {
            const size_t at = B + damage() % (bytes.size() - B);  // nodes, so the header opens
            bytes[at] = uint8_t(damage());
        }
        {
            std::ofstream out(name, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
        // The checker's result is not used. It only has to return without reading out of bounds.
        cbtcheck(name.c_str());
        CbtHandle* d = cbtopen(name.c_str(), nullptr);
        ASSERT_NE(d, nullptr);
        exercise(d, seed);
        // A seed counts as refused when cbterrno still holds error 20 after the random run. At
        // least one seed must hit damage that is noticed.
        if (cbterrno == 20) ++refused;
        cbtclose(d);
    }
    EXPECT_GT(refused, 0);
}

}  // namespace
