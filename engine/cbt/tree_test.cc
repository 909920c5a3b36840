// Set-up, handles and exact tree shapes: the bytes a leaf holds, where entries go when a node
// is full, when leaves merge, and how cursors follow their entries.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/temp_dir.h"
#include "cbt.h"
#include "check.h"
#include "pool.h"
#include "tree.h"
#include "tree_file_test_util.h"

namespace {

// Keys of a fixed width, distinct and in order: key("k", 3, 20) is "k03" padded with '.'.
std::string key(const std::string& prefix, int n, size_t width) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%02d", n);
    std::string k = prefix + digits;
    k.resize(width, '.');
    return k;
}

std::vector<E> keys(const std::string& prefix, int count, size_t width, int32_t firstRp = 1) {
    std::vector<E> out;
    for (int i = 0; i < count; ++i) out.push_back({key(prefix, i, width), firstRp + i});
    return out;
}

class TreeTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(cbtinit(5, 512), 1); }
    void TearDown() override {
        if (cbtblocksize() != 0) {
            EXPECT_EQ(cbtterm(), 1);
        }
        poolpurge();
    }

    CbtHandle* create() {
        CbtHandle* h = cbtcreate(name.c_str(), nullptr, 512);
        EXPECT_NE(h, nullptr);
        return h;
    }
    CbtHandle* open(const TreeFile& t) {
        t.save(name);
        CbtHandle* h = cbtopen(name.c_str(), nullptr);
        EXPECT_NE(h, nullptr) << "kind " << cbterrno;
        return h;
    }
    static int insert(CbtHandle* h, const std::string& k, int32_t rp, int duplicates = 1) {
        return cbtinsert(h, k.data(), uint16_t(k.size()), rp, duplicates);
    }
    static int remove(CbtHandle* h, const std::string& k, int32_t rp) {
        return cbtdelete(h, k.data(), uint16_t(k.size()), rp);
    }
    static int find(CbtHandle* h, const std::string& k, int32_t* rp) {
        return cbtfind(h, k.data(), uint16_t(k.size()), rp);
    }
    // The key under the cursor, "" when there is none.
    static std::string keyAt(CbtHandle* h) {
        uint16_t length = 0;
        if (cbtkeylen(h, &length) != 1) return "";
        std::string k(length, '\0');
        cbtgetkey(h, k.data(), length);
        return k;
    }
    // Flushes and checks the file; returns what the checker saw.
    CbtCheckResult check(CbtHandle* h) {
        EXPECT_EQ(cbtflush(h), 1);
        CbtCheckResult r = cbtcheck(name.c_str());
        for (const std::string& p : r.problems) ADD_FAILURE() << p;
        return r;
    }
    std::vector<uint8_t> block(int32_t n) {
        std::vector<uint8_t> bytes(512);
        EXPECT_EQ(readblock(name.c_str(), n, 512, bytes.data()), 1);
        return bytes;
    }
    CbtTree* tree(CbtHandle* h) { return h->tree; }
    off_t fileSize() {
        struct stat st;
        return stat(name.c_str(), &st) == 0 ? st.st_size : -1;
    }

    TempDir dir;
    std::string name = dir.file("t.idx");
};

// ---- set-up and error reporting ----

TEST(SetupTest, InitTermAndBufferCounts) {
    EXPECT_EQ(cbtblocksize(), 0);
    EXPECT_EQ(cbtterm(), -1);
    EXPECT_EQ(cbterrno, 3);
    EXPECT_EQ(cbterrloc, 3);

    struct Case {
        int buffers;
        uint16_t blockSize;
        int wantBuffers;
        int wantBlockSize;
    };
    for (const Case& c : {Case{0, 0, 5, 512}, Case{2, 20, 4, 512}, Case{7, 1024, 7, 1024}}) {
        ASSERT_EQ(cbtinit(c.buffers, c.blockSize), 1);
        EXPECT_EQ(cbtbuffers(), c.wantBuffers);
        EXPECT_EQ(cbtblocksize(), c.wantBlockSize);
        EXPECT_EQ(cbtinit(5, 512), -1);
        EXPECT_EQ(cbterrno, 4);
        EXPECT_EQ(cbtop, 1);
        EXPECT_EQ(cbtterm(), 1);
        EXPECT_EQ(cbtblocksize(), 0);
    }

    ASSERT_EQ(cbtinit(6, 512), 1);
    EXPECT_EQ(cbtdropbuffers(5), 2);  // never fewer than 4
    EXPECT_EQ(cbtbuffers(), 4);
    EXPECT_EQ(cbtdropbuffers(1), 0);
    EXPECT_EQ(cbtaddbuffers(3), 3);
    EXPECT_EQ(cbtbuffers(), 7);
    EXPECT_EQ(cbtop, 21);
    EXPECT_EQ(cbtterm(), 1);
    EXPECT_EQ(cbtaddbuffers(1), 0);
    EXPECT_EQ(cbterrno, 3);
}

TEST(SetupTest, CreateBeforeInitIsRefused) {
    TempDir dir;
    EXPECT_EQ(cbtcreate(dir.file("t.idx").c_str(), nullptr, 512), nullptr);
    EXPECT_EQ(cbterrno, 13);
    EXPECT_EQ(cbterrloc, 9);
    EXPECT_EQ(cbtop, 4);
}

// ---- the header codec ----

// The codec against the layout written byte by byte, with every field holding a value whose
// bytes differ, the sign bit included.
TEST(TreeHeaderTest, EncodesAndDecodesTheDocumentedLayout) {
    TreeFile file(0x1234, 9);
    file.header(0x01020304, -2, 0x7F000001, 0x00ABCDEF, 0xFEDC);
    file.set32(6, int32_t(0x89ABCDEF));

    TreeHeader header;
    header.blockSize = 0x1234;
    header.root = 0x01020304;
    header.lastBlock = int32_t(0x89ABCDEF);
    header.firstLeaf = -2;
    header.lastLeaf = 0x7F000001;
    header.freeList = 0x00ABCDEF;
    header.height = 0xFEDC;
    uint8_t bytes[kHeaderBytes];
    encodeheader(&header, bytes);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + kHeaderBytes),
              std::vector<uint8_t>(file.bytes.begin(), file.bytes.begin() + kHeaderBytes));
    EXPECT_EQ(header.checksum, GetU16(&file.bytes[24]));

    const TreeHeader decoded = decodeheader(file.bytes.data());
    EXPECT_EQ(decoded.blockSize, header.blockSize);
    EXPECT_EQ(decoded.root, header.root);
    EXPECT_EQ(decoded.lastBlock, header.lastBlock);
    EXPECT_EQ(decoded.firstLeaf, header.firstLeaf);
    EXPECT_EQ(decoded.lastLeaf, header.lastLeaf);
    EXPECT_EQ(decoded.freeList, header.freeList);
    EXPECT_EQ(decoded.height, header.height);
    EXPECT_EQ(decoded.checksum, header.checksum);
    EXPECT_EQ(headerchecksum(file.bytes.data()), decoded.checksum);
}

TEST(TreeHeaderTest, AnyChangedByteBreaksTheChecksum) {
    TreeFile file(512, 3);
    file.header(3, 1, 2, 0, 2);
    for (int offset = 0; offset < kHeaderBytes; ++offset) {
        std::vector<uint8_t> bytes(file.bytes.begin(), file.bytes.begin() + kHeaderBytes);
        bytes[size_t(offset)] ^= 0x10;
        const bool matches = headerchecksum(bytes.data()) == decodeheader(bytes.data()).checksum;
        EXPECT_FALSE(matches) << "a change at byte " << offset << " goes unnoticed";
    }
}

// ---- trees and handles ----

TEST_F(TreeTest, NewFileIsOneBlockAndReadsAsEmpty) {
    CbtHandle* h = cbtcreate(name.c_str(), nullptr, 0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(fileSize(), 512);
    const std::vector<uint8_t> header = block(0);
    EXPECT_EQ(GetU16(&header[0]), 512);
    EXPECT_EQ(GetU16(&header[24]), 512);  // the checksum of an empty tree is its block size
    for (size_t i = 2; i < 24; ++i) EXPECT_EQ(header[i], 0) << i;
    int32_t rp;
    EXPECT_EQ(find(h, "a", &rp), -3);
    EXPECT_EQ(cbtlast(h, &rp), -2);
    EXPECT_EQ(cbtnext(h, &rp), -3);
    EXPECT_EQ(cbtclose(h), 1);

    EXPECT_EQ(cbtcreate(dir.file("big.idx").c_str(), nullptr, 1024), nullptr);
    EXPECT_EQ(cbterrno, 13);
    h = cbtcreate(dir.file("small.idx").c_str(), nullptr, 20);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(tree(h)->blockSize, 33);
    EXPECT_EQ(insert(h, "abcdef", 1), -1);  // no key of 6 bytes fits a 33-byte node
    EXPECT_EQ(insert(h, "abcde", 1), 1);
    EXPECT_EQ(insert(h, "bcdef", 2), 1);
    EXPECT_EQ(cbtclose(h), 1);
}

TEST_F(TreeTest, OpenRefusals) {
    EXPECT_EQ(cbtopen(dir.file("missing.idx").c_str(), nullptr), nullptr);
    EXPECT_EQ(cbterrno, 2);
    EXPECT_EQ(cbterrloc, 2);

    TreeFile big(1024, 0);  // a file whose blocks do not fit the pool's buffers
    big.save(name);
    EXPECT_EQ(cbtopen(name.c_str(), nullptr), nullptr);
    EXPECT_EQ(cbterrno, 13);

    CbtHandle* h = create();
    EXPECT_EQ(cbtcreate(name.c_str(), nullptr, 512), nullptr);  // open: never truncated
    EXPECT_EQ(cbterrno, 1);
    EXPECT_EQ(insert(h, "still here", 1), 1);
    EXPECT_EQ(cbtclose(h), 1);
    EXPECT_EQ(cbtclose(h), -1);
    EXPECT_EQ(cbterrno, 15);
    EXPECT_EQ(cbterrloc, 10);
}

TEST_F(TreeTest, HandlesOnOneFileShareTheTree) {
    CbtHandle* a = create();
    CbtHandle* b = cbtopen(name.c_str(), nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(insert(a, "shared", 7), 1);
    int32_t rp = 0;
    EXPECT_EQ(find(b, "SHARED", &rp), 2);  // before any flush
    EXPECT_EQ(rp, 7);
    EXPECT_EQ(cbtclose(a), 1);
    EXPECT_EQ(find(b, "shared", &rp), 2);
    EXPECT_EQ(cbtclose(b), 1);
}

// ---- the bytes of a leaf ----

TEST_F(TreeTest, EqualKeysShareOneStoredCopy) {
    CbtHandle* h = create();
    ASSERT_EQ(insert(h, "ab", 1), 1);
    ASSERT_EQ(insert(h, "cde", 3), 1);
    ASSERT_EQ(insert(h, "AB", 2), 1);  // equal to ab: no new key bytes
    check(h);
    const int32_t leaf = tree(h)->root;
    std::vector<uint8_t> d = block(leaf);
    const Node n{d.data(), 512};
    EXPECT_EQ(n.count(), 3);
    EXPECT_EQ(n.keyStart(), 507);
    EXPECT_EQ(n.keyOffset(0), 507);
    EXPECT_EQ(n.keyOffset(1), 507);
    EXPECT_EQ(n.keyLength(1), 2);
    EXPECT_EQ(n.keyOffset(2), 509);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&d[507]), 5), "abcde");

    int32_t rp = 2;
    EXPECT_EQ(cbtfindexact(h, "AB", 2, &rp), 2);
    EXPECT_EQ(keyAt(h), "ab");  // the copy stored first

    ASSERT_EQ(remove(h, "ab", 1), 1);  // the other entry still uses the bytes
    check(h);
    std::vector<uint8_t> after = block(leaf);
    EXPECT_EQ((Node{after.data(), 512}.keyStart()), 507);
    ASSERT_EQ(remove(h, "ab", 2), 1);
    check(h);
    after = block(leaf);
    EXPECT_EQ((Node{after.data(), 512}.keyStart()), 509);
    EXPECT_EQ((Node{after.data(), 512}.count()), 1);
}

TEST_F(TreeTest, ManyEqualKeysCostOnlyTheirEntries) {
    CbtHandle* h = create();
    const std::string k(30, 'x');
    for (int rp = 10; rp > 0; --rp) ASSERT_EQ(insert(h, k, rp), 1);
    check(h);
    std::vector<uint8_t> d = block(tree(h)->root);
    EXPECT_EQ(usedbytes(Node{d.data(), 512}), 16 + 10 * 8 + 30);
    int32_t rp = 0;
    EXPECT_EQ(find(h, k, &rp), 2);
    EXPECT_EQ(rp, 1);  // the first of the equal keys
}

TEST_F(TreeTest, DuplicateRules) {
    CbtHandle* h = create();
    ASSERT_EQ(insert(h, "key", 1), 1);
    EXPECT_EQ(insert(h, "KEY", 1), -1);
    EXPECT_EQ(cbterrno, 18);
    EXPECT_EQ(insert(h, "key", 2, 0), -1);
    EXPECT_EQ(cbterrno, 17);
    EXPECT_EQ(cbterrloc, 21);
    EXPECT_EQ(insert(h, "key", 2, 1), 1);
    EXPECT_EQ(check(h).entries.size(), 2u);
}

TEST_F(TreeTest, DuplicatesAreRefusedAcrossLeafBoundaries) {
    // ("m", 5) is the first entry of the second leaf; ("m", 1) belongs at the end of the first.
    TreeFile t(512, 3);
    t.leaf(1, 0, 2, {{"a", 1}, {"b", 2}});
    t.leaf(2, 1, 0, {{"m", 5}, {"z", 6}});
    t.node(3, 1, 0, 0, {{"m", 5, 2}});
    t.header(3, 1, 2, 0, 2);
    CbtHandle* h = open(t);
    EXPECT_EQ(insert(h, "M", 1, 0), -1);
    EXPECT_EQ(cbterrno, 17);
    EXPECT_EQ(insert(h, "M", 1, 1), 1);
}

TEST_F(TreeTest, LongestKey) {
    CbtHandle* h = create();
    const std::string longest(484, 'L');
    EXPECT_EQ(insert(h, longest, 1), 1);
    EXPECT_EQ(insert(h, "x", 1, 0), 1);
    EXPECT_EQ(insert(h, "x", 2, 0), -1);  // leaves kind 17 behind
    const std::string tooLong(485, 'L');
    EXPECT_EQ(insert(h, tooLong, 2), -1);
    EXPECT_EQ(cbterrno, 17);  // unchanged
    EXPECT_EQ(cbterrloc, 21);
    EXPECT_EQ(cbtreplace(h, "x", 1, 1, tooLong.data(), uint16_t(tooLong.size()), 1, 1), -1);
    EXPECT_EQ(cbterrno, 17);
    for (int i = 0; i < 6; ++i) ASSERT_EQ(insert(h, std::string(484, char('a' + i)), i), 1);
    EXPECT_EQ(check(h).entries.size(), 8u);
}

// ---- insertion shapes ----

TEST_F(TreeTest, LeafOfTwentyByteKeysHoldsSeventeen) {
    CbtHandle* h = create();
    for (int i = 0; i < 17; ++i) ASSERT_EQ(insert(h, key("k", i, 20), i), 1);
    EXPECT_EQ(tree(h)->height, 1);
    check(h);
    std::vector<uint8_t> d = block(tree(h)->root);
    EXPECT_EQ(usedbytes(Node{d.data(), 512}), 16 + 17 * 28);

    // The eighteenth splits the root leaf: the tree grows a level and the root has two children.
    ASSERT_EQ(insert(h, key("k", 17, 20), 17), 1);
    EXPECT_EQ(tree(h)->height, 2);
    const CbtCheckResult r = check(h);
    EXPECT_EQ(r.leaves, 2);
    EXPECT_EQ(r.branches, 1);
    d = block(tree(h)->root);
    EXPECT_EQ((Node{d.data(), 512}.count()), 1);
}

// A full first leaf and a second leaf with room, under one root.
TreeFile fullThenRoom() {
    TreeFile t(512, 3);
    t.leaf(1, 0, 2, keys("k", 17, 20));
    t.leaf(2, 1, 0, keys("m", 2, 20, 100));
    t.node(3, 1, 0, 0, {{key("m", 0, 20), 100, 2}});
    t.header(3, 1, 2, 0, 2);
    return t;
}

TEST_F(TreeTest, FullLeafShiftsIntoItsRightNeighbour) {
    CbtHandle* h = open(fullThenRoom());
    CbtHandle* watcher = cbtopen(name.c_str(), nullptr);
    int32_t rp;
    ASSERT_EQ(find(watcher, key("k", 16, 20), &rp), 2);

    ASSERT_EQ(insert(h, key("k", 5, 20) + "x", 50), 1);
    EXPECT_EQ(tree(h)->lastBlock, 3);  // no split
    EXPECT_EQ(tree(h)->height, 2);
    const CbtCheckResult r = check(h);
    EXPECT_EQ(r.leaves, 2);
    // The last entry moved right; the parent's separator was made again from it.
    std::vector<uint8_t> root = block(3);
    Node p{root.data(), 512};
    ASSERT_EQ(p.count(), 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.key(0)), p.keyLength(0)), key("k", 16, 20));
    std::vector<uint8_t> second = block(2);
    EXPECT_EQ((Node{second.data(), 512}.count()), 3);
    // The cursor on the moved entry followed it.
    EXPECT_EQ(cbtcurrent(watcher, &rp), 1);
    EXPECT_EQ(rp, 17);
    EXPECT_EQ(keyAt(watcher), key("k", 16, 20));
}

TEST_F(TreeTest, FullLeafShiftsIntoItsLeftNeighbourAndCursorsFollow) {
    TreeFile t(512, 3);
    t.leaf(1, 0, 2, keys("a", 2, 20));
    t.leaf(2, 1, 0, keys("k", 17, 20, 10));
    t.node(3, 1, 0, 0, {{key("k", 0, 20), 10, 2}});
    t.header(3, 1, 2, 0, 2);
    CbtHandle* h = open(t);
    CbtHandle* watcher = cbtopen(name.c_str(), nullptr);
    int32_t rp;
    ASSERT_EQ(find(watcher, key("k", 0, 20), &rp), 2);
    ASSERT_EQ(cbtmark(watcher), 1);
    ASSERT_EQ(cbtnext(watcher, &rp), 1);  // on k01

    ASSERT_EQ(insert(h, key("k", 10, 20) + "x", 50), 1);
    EXPECT_EQ(tree(h)->lastBlock, 3);
    const CbtCheckResult r = check(h);
    ASSERT_EQ(r.entries.size(), 20u);
    std::vector<uint8_t> first = block(1);
    EXPECT_EQ((Node{first.data(), 512}.count()), 3);  // k00 went left
    EXPECT_EQ(keyAt(watcher), key("k", 1, 20));
    EXPECT_EQ(cbtrestore(watcher, &rp), 1);
    EXPECT_EQ(rp, 10);
    EXPECT_EQ(keyAt(watcher), key("k", 0, 20));
}

TEST_F(TreeTest, RepairThatShiftsABranchTwiceKeepsEveryPointer) {
    // Separators made by one repair are shifted into the left neighbour twice over; the second
    // shift must not take another node's pointer from the parent.
    std::ifstream in(std::string(CBT_TESTDATA) + "/double_shift_inserts.txt");
    ASSERT_TRUE(in);
    CbtHandle* h = create();
    size_t count = 0;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string hex;
        int32_t rp;
        int duplicates;
        fields >> hex >> rp >> duplicates;
        std::string k;
        for (size_t i = 0; i + 1 < hex.size(); i += 2) k += char(std::stoi(hex.substr(i, 2), nullptr, 16));
        ASSERT_EQ(insert(h, k, rp, duplicates), 1) << "line " << count;
        ++count;
    }
    EXPECT_EQ(check(h).entries.size(), count);
}

// ---- deletion shapes ----

// Two leaves under one root, the first with one entry more than `kept` of width `width`.
TreeFile twoLeaves(int kept, size_t width, const std::string& seam = "") {
    TreeFile t(512, 3);
    std::vector<E> left = keys("a", kept + 1, width);
    std::vector<E> right = keys("b", kept, width, 100);
    if (!seam.empty()) {
        left.back().key = seam;
        right.front().key = seam;
    }
    t.leaf(1, 0, 2, left);
    t.leaf(2, 1, 0, right);
    t.node(3, 1, 0, 0, {{right.front().key, right.front().recordPointer, 2}});
    t.header(3, 1, 2, 0, 2);
    return t;
}

TEST_F(TreeTest, LeavesMergeOnlyBelowTheFillThreshold) {
    // Eight 15-byte keys: 16 + 64 + 120 = 200 used bytes; merged 184 + 184 + 16 = 384 >= 372.
    CbtHandle* h = open(twoLeaves(8, 15));
    ASSERT_EQ(remove(h, key("a", 0, 15), 1), 1);
    EXPECT_EQ(tree(h)->height, 2);
    EXPECT_EQ(check(h).leaves, 2);
    EXPECT_EQ(cbtclose(h), 1);

    // Two 59-byte keys: 16 + 16 + 118 = 150; merged 134 + 134 + 16 = 284 < 372.
    h = open(twoLeaves(2, 59));
    CbtHandle* watcher = cbtopen(name.c_str(), nullptr);
    int32_t rp;
    ASSERT_EQ(find(watcher, key("b", 1, 59), &rp), 2);
    ASSERT_EQ(remove(h, key("a", 0, 59), 1), 1);
    EXPECT_EQ(tree(h)->height, 1);  // the root lost its second child and gave way
    EXPECT_EQ(tree(h)->root, 1);
    EXPECT_EQ(tree(h)->freeList, 3);  // the old root, then the merged-away leaf
    const CbtCheckResult r = check(h);
    EXPECT_EQ(r.freeBlocks, 2);
    EXPECT_EQ(r.entries.size(), 4u);
    EXPECT_EQ(keyAt(watcher), key("b", 1, 59));
    EXPECT_EQ(cbtcurrent(watcher, &rp), 1);
    EXPECT_EQ(rp, 101);
}

TEST_F(TreeTest, MergedLeafStoresTheSeamKeyOnce) {
    CbtHandle* h = open(twoLeaves(2, 59, "az" + std::string(57, 'z')));
    ASSERT_EQ(remove(h, key("a", 0, 59), 1), 1);
    check(h);
    std::vector<uint8_t> d = block(1);
    Node n{d.data(), 512};
    ASSERT_EQ(n.count(), 4);
    EXPECT_EQ(n.keyOffset(1), n.keyOffset(2));
    EXPECT_EQ(usedbytes(n), 16 + 4 * 8 + 3 * 59);
}

TEST_F(TreeTest, RootGivesWayToItsLastChild) {
    TreeFile t(512, 3);
    t.leaf(1, 0, 2, keys("a", 16, 20));
    t.leaf(2, 1, 0, {{"z", 9}});
    t.node(3, 1, 0, 0, {{"z", 9, 2}});
    t.header(3, 1, 2, 0, 2);
    CbtHandle* h = open(t);
    ASSERT_EQ(remove(h, "z", 9), 1);
    EXPECT_EQ(tree(h)->height, 1);
    EXPECT_EQ(tree(h)->root, 1);
    EXPECT_EQ(tree(h)->lastLeaf, 1);
    EXPECT_EQ(check(h).freeBlocks, 2);
}

TEST_F(TreeTest, DeletingTheOnlyEntryEmptiesTheTree) {
    CbtHandle* h = create();
    ASSERT_EQ(insert(h, "only", 4), 1);
    int32_t rp;
    ASSERT_EQ(find(h, "only", &rp), 2);
    EXPECT_EQ(remove(h, "only", 5), -1);  // another record pointer is another entry
    EXPECT_EQ(cbterrno, 21);
    ASSERT_EQ(remove(h, "only", 4), 1);
    EXPECT_EQ(cbtcurrent(h, &rp), -3);
    const CbtTree* t = tree(h);
    EXPECT_EQ(t->root, 0);
    EXPECT_EQ(t->firstLeaf, 0);
    EXPECT_EQ(t->lastLeaf, 0);
    EXPECT_EQ(t->height, 0);
    EXPECT_EQ(t->freeList, 1);
    check(h);
    // The freed block keeps its entry; only child0 and the free chain changed.
    std::vector<uint8_t> d = block(1);
    Node n{d.data(), 512};
    EXPECT_EQ(n.child0(), 0);
    EXPECT_EQ(n.count(), 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(n.key(0)), 4), "only");
    EXPECT_EQ(remove(h, "only", 4), -1);
    EXPECT_EQ(cbterrno, 19);

    // The freed block is taken again before the file grows.
    const off_t size = fileSize();
    ASSERT_EQ(insert(h, "again", 1), 1);
    EXPECT_EQ(tree(h)->root, 1);
    EXPECT_EQ(tree(h)->freeList, 0);
    check(h);
    EXPECT_EQ(fileSize(), size);
    // A split takes two new blocks (the right leaf and a new root); they reach the file at the
    // next flush, before the header that counts them.
    ASSERT_EQ(insert(h, std::string(484, 'b'), 1), 1);
    EXPECT_EQ(tree(h)->lastBlock, 3);
    EXPECT_EQ(fileSize(), size);
    ASSERT_EQ(cbtflush(h), 1);
    EXPECT_EQ(fileSize(), size + 512 * 2);
    check(h);
}

// ---- cursors, searches, reserved entries ----

TEST_F(TreeTest, CursorsFollowDeletesByOtherHandles) {
    TreeFile t(512, 3);
    t.leaf(1, 0, 2, {{"a", 1}, {"b", 2}, {"c", 3}});
    t.leaf(2, 1, 0, {{"d", 4}, {"e", 5}});
    t.node(3, 1, 0, 0, {{"d", 4, 2}});
    t.header(3, 1, 2, 0, 2);
    CbtHandle* h = open(t);
    CbtHandle* watcher = cbtopen(name.c_str(), nullptr);
    int32_t rp;
    ASSERT_EQ(find(watcher, "c", &rp), 2);  // the last entry of its leaf
    ASSERT_EQ(remove(h, "b", 2), 1);
    EXPECT_EQ(keyAt(watcher), "c");
    ASSERT_EQ(remove(h, "c", 3), 1);
    EXPECT_EQ(keyAt(watcher), "d");  // the entry that followed
    ASSERT_EQ(remove(h, "e", 5), 1);
    ASSERT_EQ(remove(h, "d", 4), 1);  // the last entry of the last leaf
    EXPECT_EQ(cbtcurrent(watcher, &rp), -3);
    EXPECT_EQ(cbtprev(watcher, &rp), 1);
    EXPECT_EQ(keyAt(watcher), "a");
}

TEST_F(TreeTest, ReplaceInOneLeafLeavesOtherCursorsInPlace) {
    CbtHandle* h = create();
    for (const char* k : {"a", "c", "e", "g"}) ASSERT_EQ(insert(h, k, 1), 1);
    CbtHandle* watcher = cbtopen(name.c_str(), nullptr);
    int32_t rp;
    ASSERT_EQ(find(watcher, "e", &rp), 2);
    EXPECT_EQ(cbtreplace(h, "a", 1, 1, "A", 1, 1, 1), 1);  // old = new: nothing happens
    ASSERT_EQ(cbtreplace(h, "a", 1, 1, "f", 1, 1, 1), 1);
    EXPECT_EQ(keyAt(watcher), "e");
    EXPECT_EQ(cbtreplace(h, "zz", 2, 1, "y", 1, 1, 1), -1);
    EXPECT_EQ(cbterrno, 21);
    EXPECT_EQ(cbtreplace(h, "c", 1, 1, "e", 1, 1, 1), -1);
    EXPECT_EQ(cbterrno, 18);
    const CbtCheckResult r = check(h);
    ASSERT_EQ(r.entries.size(), 4u);
    EXPECT_EQ(r.entries[2].key, "f");
}

TEST_F(TreeTest, FindAndPositioning) {
    CbtHandle* h = create();
    for (const char* k : {"b", "d", "f"}) ASSERT_EQ(insert(h, k, k[0]), 1);
    int32_t rp = 0;
    EXPECT_EQ(find(h, "d", &rp), 2);
    EXPECT_EQ(rp, 'd');
    EXPECT_EQ(find(h, "c", &rp), 3);
    EXPECT_EQ(keyAt(h), "d");
    EXPECT_EQ(find(h, "g", &rp), -3);
    EXPECT_EQ(cbtprev(h, &rp), 1);
    EXPECT_EQ(rp, 'f');

    char buffer[4] = {'x', 'x', 'x', 'x'};
    ASSERT_EQ(find(h, "b", &rp), 2);
    EXPECT_EQ(cbtgetkey(h, buffer, 1), 1);  // exactly as long: no terminator
    EXPECT_EQ(buffer[1], 'x');
    EXPECT_EQ(cbtgetkey(h, buffer, 3), 1);
    EXPECT_EQ(buffer[1], '\0');

    CbtHandle* fresh = cbtopen(name.c_str(), nullptr);
    EXPECT_EQ(cbtrestore(fresh, &rp), -1);
    EXPECT_EQ(cbterrno, 22);
    EXPECT_EQ(cbterrloc, 50);
    EXPECT_EQ(cbtmark(fresh), 1);  // before the first entry
    EXPECT_EQ(cbtnext(fresh, &rp), 1);
    EXPECT_EQ(rp, 'b');
    EXPECT_EQ(cbtrestore(fresh, &rp), -2);
    EXPECT_EQ(cbtprev(fresh, &rp), -2);
    EXPECT_EQ(cbtnext(fresh, &rp), 1);
    EXPECT_EQ(rp, 'b');
}

TEST_F(TreeTest, ReservedEntriesAreSkippedBySearchesAndLast) {
    CbtHandle* h = create();
    const std::string reserved = "\xFE" "free";
    ASSERT_EQ(insert(h, "a", 1), 1);
    ASSERT_EQ(insert(h, "b", 2), 1);
    ASSERT_EQ(insert(h, reserved, 3), 1);
    int32_t rp = 0;
    EXPECT_EQ(find(h, "c", &rp), -3);  // its insertion point is a reserved entry
    EXPECT_EQ(find(h, reserved, &rp), -3);  // even a reserved entry with an equal key
    rp = 3;
    EXPECT_EQ(cbtfindexact(h, reserved.data(), uint16_t(reserved.size()), &rp), 2);
    EXPECT_EQ(cbtlast(h, &rp), 1);
    EXPECT_EQ(rp, 2);
    EXPECT_EQ(cbtnext(h, &rp), 1);  // walking still reaches it
    EXPECT_EQ(rp, 3);
    EXPECT_EQ(cbtnext(h, &rp), -3);
    EXPECT_EQ(cbtprev(h, &rp), 1);  // from after the last: the last ordinary entry
    EXPECT_EQ(rp, 2);
}

TEST_F(TreeTest, TermDropsAHandleWhoseFileCannotBeWritten) {
    CbtHandle* h = create();
    ASSERT_EQ(insert(h, "dirty", 1), 1);
    ASSERT_EQ(unlink(name.c_str()), 0);
    EXPECT_EQ(cbtclose(h), -1);
    EXPECT_EQ(cbterrno, 10);
    EXPECT_EQ(cbtterm(), -1);  // returns: the handle is given up, not retried for ever
    EXPECT_EQ(cbterrno, 10);
    EXPECT_EQ(cbtblocksize(), 0);
    EXPECT_EQ(cbtinit(5, 512), 1);
    EXPECT_EQ(cbtclose(h), -1);
    EXPECT_EQ(cbterrno, 15);
}


TEST_F(TreeTest, AnAbandonedChangeIsDroppedAndTheFileReadAsItIsOnDisk) {
    CbtHandle* h = create();
    ASSERT_EQ(insert(h, "kept", 1), 1);
    ASSERT_EQ(cbtflush(h), 1);
    CbtHandle* other = cbtopen(name.c_str(), nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(insert(h, "dropped", 2), 1);
    EXPECT_EQ(cbtabandon(h), 1);  // the other handle still holds the tree and its change
    int32_t rp;
    EXPECT_EQ(find(other, "dropped", &rp), 2);
    EXPECT_EQ(cbtabandon(other), 1);
    EXPECT_EQ(cbtclose(h), -1);  // both handles are gone
    h = cbtopen(name.c_str(), nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(find(h, "kept", &rp), 2);
    EXPECT_NE(find(h, "dropped", &rp), 2);
    check(h);
    EXPECT_EQ(cbtclose(h), 1);
}

// ---- many entries at once ----

// Every entry of the tree in order, walked with a fresh cursor.
std::vector<E> walkAll(CbtHandle* h) {
    std::vector<E> out;
    int32_t rp;
    uint8_t first = 0;
    int r = cbtfind(h, &first, 0, &rp);
    while (r == 2 || r == 3 || r == 1) {
        uint16_t length = 0;
        cbtkeylen(h, &length);
        std::string k(length, '\0');
        cbtgetkey(h, k.data(), length);
        out.push_back({k, rp});
        r = cbtnext(h, &rp);
    }
    return out;
}

// Trees of every height, with free blocks, take sorted batches that fall before, between and
// after their entries (equal keys with other record pointers among them); the result passes the
// checker, holds exactly the merged entries, and cursors and marks stay on their entries.
TEST_F(TreeTest, SortedBatchesMergeIntoAValidTree) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        std::srand(seed);
        CbtHandle* h = create();
        CbtHandle* other = cbtopen(name.c_str(), nullptr);
        ASSERT_NE(other, nullptr);
        std::vector<E> model;
        const int existing = int(seed - 1) * 150;
        for (int i = 0; i < existing; ++i) {
            E e{key("m", std::rand() % 400, 5 + std::rand() % 30), i + 1};
            if (insert(h, e.key, e.recordPointer) == 1) model.push_back(e);
        }
        for (size_t i = 0; i < model.size() / 3; ++i) {  // deletes leave free blocks
            ASSERT_EQ(remove(h, model[i].key, model[i].recordPointer), 1);
        }
        model.erase(model.begin(), model.begin() + long(model.size() / 3));
        const auto order = [](const E& a, const E& b) {
            const int c = cbtcompare(reinterpret_cast<const uint8_t*>(a.key.data()),
                                     uint16_t(a.key.size()),
                                     reinterpret_cast<const uint8_t*>(b.key.data()),
                                     uint16_t(b.key.size()));
            return c != 0 ? c < 0 : a.recordPointer < b.recordPointer;
        };
        std::sort(model.begin(), model.end(), order);
        int32_t rp;
        if (!model.empty()) {
            const E& at = model[model.size() / 2];
            rp = at.recordPointer;
            ASSERT_EQ(cbtfindexact(other, at.key.data(), uint16_t(at.key.size()), &rp), 2);
            ASSERT_EQ(cbtmark(other), 1);
            ASSERT_EQ(cbtnext(other, &rp), model.size() / 2 + 1 < model.size() ? 1 : -3);
        }

        std::vector<E> batch;
        for (int i = 0; i < 700; ++i) {
            const int n = std::rand() % 500;
            batch.push_back({key(n % 3 == 0 ? "M" : "x", n, 5 + std::rand() % 40), 10000 + i});
        }
        std::sort(batch.begin(), batch.end(), order);
        std::vector<CbtBulkEntry> entries;
        for (const E& e : batch) {
            entries.push_back({reinterpret_cast<const uint8_t*>(e.key.data()),
                               uint16_t(e.key.size()), e.recordPointer});
        }
        ASSERT_EQ(cbtinsertsorted(h, entries.data(), int32_t(entries.size())), 1) << cbterrno;
        check(h);
        std::vector<E> merged = model;
        merged.insert(merged.end(), batch.begin(), batch.end());
        std::stable_sort(merged.begin(), merged.end(), order);
        std::vector<E> got = walkAll(h);
        ASSERT_EQ(got.size(), merged.size());
        for (size_t i = 0; i < got.size(); ++i) {
            // Keys that compare equal share the bytes stored first: compare without case.
            EXPECT_FALSE(order(got[i], merged[i]) || order(merged[i], got[i])) << i;
        }
        if (!model.empty()) {
            const size_t next = model.size() / 2 + 1;
            if (next < model.size()) {
                ASSERT_EQ(cbtcurrent(other, &rp), 1);
                EXPECT_EQ(rp, model[next].recordPointer);
            }
            ASSERT_EQ(cbtrestore(other, &rp), 1);
            EXPECT_EQ(rp, model[model.size() / 2].recordPointer);
        }
        // Inserts and deletes go on as in any tree.
        ASSERT_EQ(insert(h, key("x", 1, 12), 99999), 1);
        ASSERT_EQ(remove(h, batch[0].key, batch[0].recordPointer), 1);
        check(h);
        ASSERT_EQ(cbtclose(other), 1);
        ASSERT_EQ(cbtclose(h), 1);
        std::remove(name.c_str());
    }
}

TEST_F(TreeTest, BatchesOutOfOrderOrWithPresentEntriesChangeNothing) {
    CbtHandle* h = create();
    ASSERT_EQ(insert(h, "b", 2), 1);
    const uint8_t* a = reinterpret_cast<const uint8_t*>("a");
    const uint8_t* b = reinterpret_cast<const uint8_t*>("b");
    const uint8_t* c = reinterpret_cast<const uint8_t*>("c");
    const std::vector<std::vector<CbtBulkEntry>> refused = {
        {{c, 1, 1}, {a, 1, 1}},  // out of order
        {{a, 1, 1}, {a, 1, 1}},  // the same entry twice
        {{a, 1, 1}, {b, 1, 2}},  // already present
    };
    ASSERT_EQ(cbtflush(h), 1);
    const std::vector<uint8_t> before = block(1);
    for (const auto& batch : refused) {
        EXPECT_EQ(cbtinsertsorted(h, batch.data(), int32_t(batch.size())), -1);
        EXPECT_EQ(cbterrno, 18);
        EXPECT_EQ(cbtop, 25);
    }
    ASSERT_EQ(cbtflush(h), 1);
    EXPECT_EQ(block(1), before);
    EXPECT_EQ(walkAll(h).size(), 1u);
}
}  // namespace
