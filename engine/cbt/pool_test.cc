#include "pool.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "testsupport/file_size_limit.h"
#include "testsupport/read_only_path.h"
#include "testsupport/temp_dir.h"

namespace {

constexpr uint16_t kBlock = 64;

// Block k of a test file is filled with the byte 'a' + k, except that block 0 starts with the
// block size, as every pooled file does.
std::vector<uint8_t> patternBlock(int k, uint16_t size = kBlock) {
    std::vector<uint8_t> bytes(size, static_cast<uint8_t>('a' + k));
    if (k == 0) {
        bytes[0] = static_cast<uint8_t>(size & 0xFF);
        bytes[1] = static_cast<uint8_t>(size >> 8);
    }
    return bytes;
}

void writeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

void makeFile(const std::string& name, int blocks, uint16_t size = kBlock) {
    std::vector<uint8_t> bytes;
    for (int k = 0; k < blocks; k++) {
        std::vector<uint8_t> block = patternBlock(k, size);
        bytes.insert(bytes.end(), block.begin(), block.end());
    }
    writeFile(name, bytes);
}

std::vector<uint8_t> readFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Block k as it lies in the file now, read behind the pool's back.
std::vector<uint8_t> onDisk(const std::string& name, int k, uint16_t size = kBlock) {
    std::vector<uint8_t> all = readFile(name);
    size_t start = static_cast<size_t>(k) * size;
    if (all.size() < start + size) return {};
    return std::vector<uint8_t>(all.begin() + static_cast<long>(start),
                                all.begin() + static_cast<long>(start + size));
}

std::vector<uint8_t> bytesAt(const uint8_t* data, uint16_t size = kBlock) {
    return std::vector<uint8_t>(data, data + size);
}

// A pool of `buffers` buffers and one registered file of 8 pattern blocks.
class PoolTest : public ::testing::Test {
protected:
    void open(int buffers) {
        makeFile(name, 8);
        pool = poolcreate(kBlock, buffers);
        ASSERT_NE(pool, nullptr);
        file = poolattach(name.c_str(), pool);
        ASSERT_NE(file, nullptr);
    }
    void TearDown() override {
        if (file != nullptr) pooldetach(file);
        if (pool != nullptr) pooldestroy(pool);
        poolpurge();
    }
    // Pins and releases a block: it is then cached and most recently used.
    void visit(int32_t block) {
        uint8_t* data = poolget(file, block);
        ASSERT_NE(data, nullptr) << "block " << block;
        ASSERT_EQ(poolrelease(file, data), 1);
    }
    // Whether getting the block needed a read of the file.
    bool readsFile(int32_t block) {
        uint64_t before = poolstats.blockReads;
        visit(block);
        return poolstats.blockReads != before;
    }

    TempDir dir;
    std::string name = dir.file("blocks.idx");
    BufferPool* pool = nullptr;
    PoolFile* file = nullptr;
};

TEST_F(PoolTest, GetReadsTheBlockAndHitsAfterwards) {
    open(3);
    uint8_t* data = poolget(file, 3);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(bytesAt(data), patternBlock(3));
    EXPECT_EQ(poolrelease(file, data), 1);
    EXPECT_FALSE(readsFile(3));
    EXPECT_TRUE(readsFile(4));
}

TEST_F(PoolTest, EveryBufferPinnedRefusesNewBlocksButStillHitsCachedOnes) {
    open(2);
    uint8_t* one = poolget(file, 1);
    uint8_t* two = poolget(file, 2);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);

    EXPECT_EQ(poolget(file, 3), nullptr);
    EXPECT_EQ(poolerrno, 3);
    EXPECT_EQ(poolnew(file, 9), nullptr);
    EXPECT_EQ(poolerrno, 3);

    EXPECT_EQ(poolget(file, 1), one);
    EXPECT_EQ(poolerrno, 0);
    EXPECT_EQ(poolrelease(file, one), 1);
    EXPECT_EQ(poolrelease(file, one), 1);
    EXPECT_EQ(poolrelease(file, two), 1);
    EXPECT_NE(poolget(file, 3), nullptr);
}

TEST_F(PoolTest, SameBlockPinnedTwiceNeedsTwoReleases) {
    open(1);
    uint8_t* first = poolget(file, 5);
    uint8_t* second = poolget(file, 5);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);

    EXPECT_EQ(poolrelease(file, first), 1);
    EXPECT_EQ(poolget(file, 6), nullptr);
    EXPECT_EQ(poolerrno, 3);

    EXPECT_EQ(poolrelease(file, second), 1);
    uint8_t* other = poolget(file, 6);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(bytesAt(other), patternBlock(6));
    EXPECT_EQ(poolrelease(file, other), 1);
}

TEST_F(PoolTest, WriteNowReachesTheFileAtOnce) {
    open(2);
    uint8_t* data = poolget(file, 2);
    ASSERT_NE(data, nullptr);
    data[10] = 'X';
    EXPECT_EQ(poolput(file, data, 1), 1);
    EXPECT_EQ(onDisk(name, 2)[10], 'X');
    // Now clean: replacing it writes nothing.
    uint64_t writes = poolstats.blockWrites;
    visit(3);
    visit(4);
    EXPECT_EQ(poolstats.blockWrites, writes);
}

// A block put back with the write-now flag 0 stays in memory until one of these pushes it out.
struct WriteBackCase {
    const char* what;
    void (*push)(BufferPool*& pool, PoolFile*& file);
};

class WriteBackTest : public PoolTest, public ::testing::WithParamInterface<WriteBackCase> {};

TEST_P(WriteBackTest, DirtyBlockReachesTheFileOnlyWhenPushedOut) {
    open(2);
    uint8_t* data = poolget(file, 2);
    ASSERT_NE(data, nullptr);
    data[10] = 'X';
    ASSERT_EQ(poolput(file, data, 0), 1);
    visit(3);  // one more buffer in use: the dirty one is not yet a victim
    EXPECT_EQ(onDisk(name, 2), patternBlock(2));

    GetParam().push(pool, file);
    std::vector<uint8_t> expected = patternBlock(2);
    expected[10] = 'X';
    EXPECT_EQ(onDisk(name, 2), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Pool, WriteBackTest,
    ::testing::Values(
        WriteBackCase{"victim",
                      [](BufferPool*&, PoolFile*& file) {
                          uint8_t* other = poolget(file, 4);
                          ASSERT_NE(other, nullptr);
                          ASSERT_EQ(poolrelease(file, other), 1);
                      }},
        WriteBackCase{"flush",
                      [](BufferPool*&, PoolFile*& file) { ASSERT_EQ(poolflush(file), 1); }},
        WriteBackCase{"detach",
                      [](BufferPool*&, PoolFile*& file) {
                          ASSERT_EQ(pooldetach(file), 1);
                          file = nullptr;
                      }},
        WriteBackCase{"destroy",
                      [](BufferPool*& pool, PoolFile*&) {
                          ASSERT_EQ(pooldestroy(pool), 1);
                          pool = nullptr;
                      }}),
    [](const ::testing::TestParamInfo<WriteBackCase>& info) {
        return std::string(info.param.what);
    });

TEST_F(PoolTest, FreshBuffersAreUsedBeforeCachedBlocks) {
    open(3);
    visit(1);
    visit(2);
    visit(3);  // the last fresh buffer
    EXPECT_FALSE(readsFile(1));
    EXPECT_FALSE(readsFile(2));
    ASSERT_EQ(pooladd(pool, 1), 1);
    visit(4);  // goes into the added buffer
    EXPECT_FALSE(readsFile(1));
    EXPECT_FALSE(readsFile(2));
    EXPECT_FALSE(readsFile(3));
}

TEST_F(PoolTest, LeastRecentlyTouchedUnpinnedBufferIsReplaced) {
    open(3);
    visit(1);
    visit(2);
    visit(3);
    visit(1);  // order now 2, 3, 1
    uint8_t* pinned = poolget(file, 2);
    ASSERT_NE(pinned, nullptr);  // 2 is pinned and skipped: 3 is the victim
    visit(4);
    EXPECT_FALSE(readsFile(1));
    EXPECT_FALSE(readsFile(2));
    EXPECT_TRUE(readsFile(3));
    ASSERT_EQ(poolrelease(file, pinned), 1);
}

TEST_F(PoolTest, PutAndReleaseTouchTheBuffer) {
    open(2);
    uint8_t* one = poolget(file, 1);
    visit(2);
    ASSERT_EQ(poolrelease(file, one), 1);  // 1 is now the most recently used
    visit(3);
    EXPECT_FALSE(readsFile(1));
    EXPECT_TRUE(readsFile(2));
}

TEST_F(PoolTest, ReadBeyondTheEndFailsAndLeavesTheBufferEmpty) {
    open(2);
    uint8_t* pinned = poolget(file, 1);
    visit(2);
    EXPECT_EQ(poolget(file, 8), nullptr);
    EXPECT_EQ(poolerrno, 4);
    EXPECT_EQ(poolget(file, -1), nullptr);
    EXPECT_EQ(poolerrno, 4);
    EXPECT_TRUE(readsFile(2));  // its buffer was taken for the failed read
    ASSERT_EQ(poolrelease(file, pinned), 1);
}

TEST_F(PoolTest, NewGivesAZeroedBlockWithoutReading) {
    open(2);
    uint64_t reads = poolstats.blockReads;
    uint8_t* data = poolnew(file, 8);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(bytesAt(data), std::vector<uint8_t>(kBlock, 0));
    EXPECT_EQ(poolstats.blockReads, reads);
    data[0] = 'N';
    ASSERT_EQ(poolput(file, data, 1), 1);
    EXPECT_EQ(readFile(name).size(), 9u * kBlock);
    EXPECT_EQ(onDisk(name, 8)[0], 'N');
}

TEST_F(PoolTest, NewDropsAnOlderUnpinnedCopy) {
    open(3);
    uint8_t* stale = poolget(file, 2);
    ASSERT_NE(stale, nullptr);
    stale[5] = 'S';
    ASSERT_EQ(poolput(file, stale, 0), 1);
    uint8_t* fresh = poolnew(file, 2);
    ASSERT_NE(fresh, nullptr);
    fresh[5] = 'F';
    ASSERT_EQ(poolput(file, fresh, 1), 1);
    for (int32_t k = 3; k < 8; k++) visit(k);  // every buffer replaced, dirty ones written
    ASSERT_EQ(poolflush(file), 1);
    EXPECT_EQ(onDisk(name, 2)[5], 'F');
}

TEST_F(PoolTest, TheMostRecentCopyOfABlockWins) {
    open(3);
    uint8_t* older = poolget(file, 2);
    ASSERT_NE(older, nullptr);
    uint8_t* newer = poolnew(file, 2);  // the older copy is pinned and stays
    ASSERT_NE(newer, nullptr);
    ASSERT_NE(newer, older);
    ASSERT_EQ(poolrelease(file, older), 1);
    newer[0] = 'N';
    ASSERT_EQ(poolput(file, newer, 1), 1);
    uint8_t* got = poolget(file, 2);
    EXPECT_EQ(got, newer);
    ASSERT_EQ(poolrelease(file, got), 1);
}

TEST_F(PoolTest, AttachRefusesUnusableFiles) {
    BufferPool* small = poolcreate(kBlock, 1);
    ASSERT_NE(small, nullptr);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;  // empty: no file at all
        int16_t error;
    } cases[] = {
        {"missing", {}, 4},
        {"one byte", {0x10}, 4},
        {"block size above the pool's", {0x41, 0x00, 0, 0}, 7},
        {"size word with the high bit set", {0xFF, 0xFF, 0, 0}, 7},
    };
    for (const Case& c : cases) {
        std::string path = dir.file(std::string(c.what) + ".idx");
        if (!c.bytes.empty()) writeFile(path, c.bytes);
        poolerrno = 0;
        EXPECT_EQ(poolattach(path.c_str(), small), nullptr) << c.what;
        EXPECT_EQ(poolerrno, c.error) << c.what;
    }
    std::filesystem::create_directory(dir.file("directory.idx"));
    EXPECT_EQ(poolattach(dir.file("directory.idx").c_str(), small), nullptr);
    EXPECT_EQ(poolerrno, 4);

    makeFile(dir.file("equal.idx"), 1, kBlock);
    PoolFile* equal = poolattach(dir.file("equal.idx").c_str(), small);
    EXPECT_NE(equal, nullptr);
    EXPECT_EQ(pooldetach(equal), 1);
    EXPECT_EQ(pooldestroy(small), 1);
}

TEST_F(PoolTest, SmallerFileBlocksAreReadWholeAndPaddedWithZeros) {
    open(1);
    std::string smallName = dir.file("small.idx");
    makeFile(smallName, 3, 32);
    visit(3);  // the buffer now holds 64 bytes of 'd'
    PoolFile* small = poolattach(smallName.c_str(), pool);
    ASSERT_NE(small, nullptr);
    uint8_t* data = poolget(small, 2);
    ASSERT_NE(data, nullptr);
    std::vector<uint8_t> expected = patternBlock(2, 32);
    expected.resize(kBlock, 0);
    EXPECT_EQ(bytesAt(data), expected);
    data[0] = 'Z';
    ASSERT_EQ(poolput(small, data, 0), 1);
    ASSERT_EQ(pooldetach(small), 1);
    EXPECT_EQ(readFile(smallName).size(), 96u);
    EXPECT_EQ(onDisk(smallName, 2, 32)[0], 'Z');
}

TEST_F(PoolTest, DetachWithAPinnedBufferFailsAndTheFileIsReadAgainLater) {
    open(3);
    visit(1);
    uint8_t* pinned = poolget(file, 2);
    ASSERT_NE(pinned, nullptr);
    EXPECT_EQ(pooldetach(file), -1);
    // The registration is gone all the same.
    EXPECT_EQ(poolrelease(file, pinned), -1);
    EXPECT_EQ(poolerrno, 8);

    // The file changes behind the pool; a new registration must see it.
    std::vector<uint8_t> all = readFile(name);
    all[1 * kBlock] = 'Q';
    all[2 * kBlock] = 'R';
    writeFile(name, all);
    file = poolattach(name.c_str(), pool);
    ASSERT_NE(file, nullptr);
    uint8_t* one = poolget(file, 1);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one[0], 'Q');
    uint8_t* two = poolget(file, 2);
    ASSERT_NE(two, nullptr);
    EXPECT_NE(two, pinned);
    EXPECT_EQ(two[0], 'R');
    ASSERT_EQ(poolrelease(file, one), 1);
    ASSERT_EQ(poolrelease(file, two), 1);

    // What the old holder writes into its buffer never reaches the file.
    pinned[0] = 'W';
    ASSERT_EQ(pooldetach(file), 1);
    file = nullptr;
    ASSERT_EQ(pooldestroy(pool), 1);
    pool = nullptr;
    EXPECT_EQ(onDisk(name, 2)[0], 'R');
}

TEST_F(PoolTest, DropRemovesOnlyUnpinnedBuffers) {
    open(4);
    uint8_t* a = poolget(file, 1);
    uint8_t* b = poolget(file, 2);
    visit(3);
    EXPECT_EQ(pooldrop(pool, 5), 2);
    EXPECT_EQ(pooldrop(pool, 1), 0);
    EXPECT_EQ(poolget(file, 4), nullptr);
    EXPECT_EQ(poolerrno, 3);
    ASSERT_EQ(poolrelease(file, a), 1);
    ASSERT_EQ(poolrelease(file, b), 1);
    EXPECT_EQ(pooldrop(pool, 5), 2);
    EXPECT_EQ(poolget(file, 1), nullptr);
    EXPECT_EQ(poolerrno, 3);
}

TEST_F(PoolTest, DropWritesDirtyBuffersFirst) {
    open(2);
    uint8_t* data = poolget(file, 3);
    data[1] = 'D';
    ASSERT_EQ(poolput(file, data, 0), 1);
    EXPECT_EQ(pooldrop(pool, 2), 2);
    EXPECT_EQ(onDisk(name, 3)[1], 'D');
}

// Replaces the file by a directory of the same name: no one, root included, can open it for
// writing until it is restored.
void makeUnwritable(const std::string& name) {
    std::filesystem::remove(name);
    std::filesystem::create_directory(name);
}

void restore(const std::string& name, int blocks) {
    std::filesystem::remove(name);
    makeFile(name, blocks);
}

TEST_F(PoolTest, FailedWriteBackKeepsTheBufferDirty) {
    open(1);
    uint8_t* data = poolget(file, 3);
    data[7] = 'K';
    ASSERT_EQ(poolput(file, data, 0), 1);
    makeUnwritable(name);

    EXPECT_EQ(poolflush(file), -1);
    EXPECT_EQ(poolerrno, 4);
    EXPECT_EQ(pooldrop(pool, 1), 0);
    EXPECT_EQ(poolget(file, 4), nullptr);  // the only buffer is dirty and cannot be written
    EXPECT_EQ(poolerrno, 3);
    EXPECT_EQ(pooldetach(file), -1);  // refused while the flush fails: still registered
    EXPECT_EQ(poolerrno, 4);

    restore(name, 8);
    EXPECT_EQ(poolflush(file), 1);
    EXPECT_EQ(onDisk(name, 3)[7], 'K');
    EXPECT_EQ(onDisk(name, 3)[6], patternBlock(3)[6]);
}

// Runs of adjacent dirty blocks go out with one call each; when the disk fills in the middle of
// one, the blocks before the full point are written and the rest stay dirty.
TEST_F(PoolTest, AFlushWritesRunsOfAdjacentBlocksUpToAFullDisk) {
    open(8);
    for (int32_t k : {10, 2, 8, 3, 9, 5}) {
        uint8_t* data = k < 8 ? poolget(file, k) : poolnew(file, k);
        ASSERT_NE(data, nullptr) << k;
        data[3] = static_cast<uint8_t>('A' + k);
        ASSERT_EQ(poolput(file, data, 0), 1);
    }
    {
        FileSizeLimit limit(10 * kBlock);  // block 10 does not fit
        EXPECT_EQ(poolflush(file), -1);
        EXPECT_EQ(poolerrno, 4);
    }
    for (int32_t k : {2, 3, 5, 8, 9}) EXPECT_EQ(onDisk(name, k)[3], 'A' + k) << k;
    EXPECT_EQ(onDisk(name, 10), std::vector<uint8_t>{});
    const uint64_t writes = poolstats.blockWrites;
    EXPECT_EQ(poolflush(file), 1);  // block 10 alone was still dirty
    EXPECT_EQ(poolstats.blockWrites, writes + 1);
    EXPECT_EQ(onDisk(name, 10)[3], 'A' + 10);
    EXPECT_EQ(onDisk(name, 4), patternBlock(4));
}

TEST_F(PoolTest, AFileIsOpenedOnceForEveryTransfer) {
    uint64_t opens = poolstats.fileOpens;
    open(2);
    EXPECT_EQ(poolstats.fileOpens, opens + 1);
    for (int32_t k = 1; k < 8; k++) {
        uint8_t* data = poolget(file, k);
        ASSERT_NE(data, nullptr);
        ASSERT_EQ(poolput(file, data, k % 2), 1);
    }
    ASSERT_EQ(poolflush(file), 1);
    EXPECT_EQ(poolstats.fileOpens, opens + 1);
}

// Behind the held descriptor the file loses its name. What the pool writes next goes where an
// open by name would take it, never to the file that lost the name: a hard link keeps that one
// in sight.
TEST_F(PoolTest, WritesFollowTheNameNeverTheOrphan) {
    struct Case {
        const char* what;
        void (*change)(const std::string& name);
        int flush;
    } cases[] = {
        {"deleted", [](const std::string& name) { std::filesystem::remove(name); }, -1},
        {"replaced by a directory", makeUnwritable, -1},
        {"replaced by another file", [](const std::string& name) { restore(name, 8); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open(2);
        std::string kept = dir.file("kept.idx");
        ASSERT_EQ(link(name.c_str(), kept.c_str()), 0);
        visit(4);  // cached from the old file
        uint8_t* data = poolget(file, 3);
        ASSERT_NE(data, nullptr);
        data[7] = 'K';
        ASSERT_EQ(poolput(file, data, 0), 1);
        c.change(name);

        EXPECT_EQ(poolflush(file), c.flush);
        EXPECT_EQ(onDisk(kept, 3), patternBlock(3));
        if (c.flush == 1) {
            EXPECT_EQ(onDisk(name, 3)[7], 'K');
            // What was cached from the old file is read again from the new one.
            std::vector<uint8_t> all = readFile(name);
            all[4 * kBlock] = 'N';
            writeFile(name, all);
            EXPECT_TRUE(readsFile(4));
        } else {
            EXPECT_EQ(poolerrno, 4);
            EXPECT_EQ(pooldetach(file), -1);  // still dirty: the block is not given up
        }
        std::filesystem::remove_all(name);
        restore(name, 8);
        ASSERT_EQ(pooldetach(file), 1);
        ASSERT_EQ(pooldestroy(pool), 1);
        file = nullptr;
        pool = nullptr;
        std::filesystem::remove(kept);
    }
}

TEST_F(PoolTest, FailedWriteNowDropsThePinAndKeepsTheDirtyState) {
    open(2);
    uint8_t* data = poolget(file, 3);
    data[7] = 'K';
    ASSERT_EQ(poolput(file, data, 0), 1);
    data = poolget(file, 3);
    data[8] = 'L';
    makeUnwritable(name);
    EXPECT_EQ(poolput(file, data, 1), -1);
    EXPECT_EQ(poolerrno, 4);
    EXPECT_EQ(poolrelease(file, data), -1);  // the pin is already gone
    EXPECT_EQ(poolerrno, 8);

    restore(name, 8);
    EXPECT_EQ(poolflush(file), 1);  // still dirty: written with both changes
    EXPECT_EQ(onDisk(name, 3)[7], 'K');
    EXPECT_EQ(onDisk(name, 3)[8], 'L');
}

// A file attached for reading only, or one that refuses writing, is held open for reading: its
// blocks are read as any other's, and a write fails without touching the file.
TEST_F(PoolTest, AReadOnlyFileIsReadButNeverWritten) {
    struct Case {
        const char* what;
        bool attachReadOnly;
    } cases[] = {{"attached read-only", true}, {"refusing writing", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        makeFile(name, 8);
        const std::vector<uint8_t> before = readFile(name);
        std::optional<ReadOnlyPath> readOnly;
        if (!c.attachReadOnly) {
            readOnly.emplace(name);
            if (!readOnly->unavailable().empty()) GTEST_SKIP() << readOnly->unavailable();
        }
        BufferPool* own = poolcreate(kBlock, 2);
        ASSERT_NE(own, nullptr);
        PoolFile* held = poolattach(name.c_str(), own, c.attachReadOnly);
        ASSERT_NE(held, nullptr);
        uint8_t* data = poolget(held, 3);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(bytesAt(data), patternBlock(3));
        data[7] = 'K';
        EXPECT_EQ(poolput(held, data, 1), -1);
        EXPECT_EQ(poolerrno, 4);
        data = poolget(held, 4);
        ASSERT_NE(data, nullptr);
        data[7] = 'L';
        EXPECT_EQ(poolput(held, data, 0), 1);  // dirty, for later
        EXPECT_EQ(poolflush(held), -1);
        EXPECT_EQ(poolerrno, 4);
        EXPECT_EQ(readFile(name), before);
        pooldestroy(own);
        pooldetach(held);
        poolpurge();
    }
}

TEST_F(PoolTest, FailedVictimWriteMovesOnToTheNextBuffer) {
    open(2);
    std::string otherName = dir.file("other.idx");
    makeFile(otherName, 4);
    PoolFile* other = poolattach(otherName.c_str(), pool);
    ASSERT_NE(other, nullptr);
    uint8_t* data = poolget(file, 1);
    ASSERT_EQ(poolput(file, data, 0), 1);  // dirty, least recently used
    visit(2);
    makeUnwritable(name);
    uint8_t* got = poolget(other, 3);
    ASSERT_NE(got, nullptr);  // the clean buffer of block 2 was taken instead
    EXPECT_EQ(bytesAt(got), patternBlock(3));
    ASSERT_EQ(poolrelease(other, got), 1);
    restore(name, 8);
    ASSERT_EQ(pooldetach(other), 1);
}

TEST_F(PoolTest, PointersThatAreNotPinnedBuffersOfTheFileAreRefused) {
    open(2);
    std::string otherName = dir.file("other.idx");
    makeFile(otherName, 4);
    PoolFile* other = poolattach(otherName.c_str(), pool);
    ASSERT_NE(other, nullptr);
    uint8_t* data = poolget(file, 1);
    ASSERT_NE(data, nullptr);
    uint8_t local[kBlock] = {};

    uint8_t* wrong[] = {local, data + 1, nullptr};
    for (uint8_t* p : wrong) {
        EXPECT_EQ(poolput(file, p, 0), -1);
        EXPECT_EQ(poolerrno, 8);
        EXPECT_EQ(poolrelease(file, p), -1);
        EXPECT_EQ(poolerrno, 8);
    }
    EXPECT_EQ(poolrelease(other, data), -1);  // another file's buffer
    EXPECT_EQ(poolerrno, 8);

    ASSERT_EQ(poolrelease(file, data), 1);
    EXPECT_EQ(poolrelease(file, data), -1);  // no longer pinned: must not wrap around
    EXPECT_EQ(poolerrno, 8);
    EXPECT_EQ(pooldrop(pool, 2), 2);  // so both buffers can go
    ASSERT_EQ(pooldetach(other), 1);
}

TEST_F(PoolTest, UnregisteredFilesAndDeadPoolsAreRefused) {
    open(1);
    PoolFile* bogus = reinterpret_cast<PoolFile*>(pool);
    EXPECT_EQ(poolget(bogus, 1), nullptr);
    EXPECT_EQ(poolerrno, 8);
    EXPECT_EQ(poolflush(nullptr), -1);
    EXPECT_EQ(poolerrno, 8);
    EXPECT_EQ(pooldetach(nullptr), -1);
    EXPECT_EQ(pooladd(reinterpret_cast<BufferPool*>(file), 1), 0);
    EXPECT_EQ(poolerrno, 1);

    ASSERT_EQ(pooldestroy(pool), 1);
    pool = nullptr;
    EXPECT_EQ(pooldestroy(pool), -1);
    EXPECT_EQ(poolerrno, 1);
    // The file outlives its pool: every use says the pool is gone, even when a new pool takes
    // the old one's place.
    BufferPool* next = poolcreate(kBlock, 1);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(poolget(file, 1), nullptr);
    EXPECT_EQ(poolerrno, 1);
    EXPECT_EQ(poolnew(file, 9), nullptr);
    EXPECT_EQ(poolerrno, 1);
    EXPECT_EQ(poolflush(file), -1);
    EXPECT_EQ(poolerrno, 1);
    EXPECT_EQ(pooldetach(file), 1);
    file = nullptr;
    EXPECT_EQ(pooldestroy(next), 1);
}

TEST_F(PoolTest, DetachedRecordsAreRefusedAndPurgedPastTheDeferredLimit) {
    open(1);
    ASSERT_EQ(pooldetach(file), 1);
    EXPECT_EQ(poolget(file, 1), nullptr);
    EXPECT_EQ(poolerrno, 8);
    pooldefer(file);  // already set aside: must not be held twice
    // More detaches than the pending list holds; the sanitizers catch leaks and double frees.
    for (int i = 0; i < 300; i++) {
        PoolFile* f = poolattach(name.c_str(), pool);
        ASSERT_NE(f, nullptr);
        uint8_t* data = poolget(f, 1);
        ASSERT_NE(data, nullptr);
        ASSERT_EQ(poolput(f, data, 0), 1);
        ASSERT_EQ(pooldetach(f), 1);
    }
    file = nullptr;
    poolpurge();
    poolpurge();
}

TEST(PoolCreate, MakesTheRequestedBuffers) {
    BufferPool* pool = poolcreate(kBlock, 3);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(poolerrno, 0);
    EXPECT_EQ(pooldrop(pool, 10), 3);
    EXPECT_EQ(pooladd(pool, 2), 2);
    EXPECT_EQ(pooldrop(pool, 10), 2);
    EXPECT_EQ(pooldestroy(pool), 1);
}

TEST(BlockTransfer, OffsetsAndLengthsAreChecked) {
    TempDir dir;
    std::string name = dir.file("raw");
    makeFile(name, 2);
    std::vector<uint8_t> before = readFile(name);
    uint8_t buffer[kBlock] = {};
    struct Case {
        int32_t block;
        uint16_t size;
    } refused[] = {
        {-1, kBlock},
        {INT32_MIN, kBlock},
        {2, kBlock},                       // past the end: a short read
        {1, kBlock + 1},                   // partly past the end
        {INT32_MAX / kBlock + 1, kBlock},  // offset above the 32-bit range
        {INT32_MAX, 2},
    };
    for (const Case& c : refused) {
        EXPECT_EQ(readblock(name.c_str(), c.block, c.size, buffer), -1) << c.block;
        if (c.block < 0 || static_cast<int64_t>(c.block) * c.size > INT32_MAX) {
            EXPECT_EQ(writeblock(name.c_str(), c.block, c.size, buffer), -1) << c.block;
        }
    }
    EXPECT_EQ(readFile(name), before);
    EXPECT_EQ(readblock(dir.file("none").c_str(), 0, 2, buffer), -1);
    EXPECT_EQ(writeblock(dir.file("none").c_str(), 0, 2, buffer), -1);
    EXPECT_FALSE(std::filesystem::exists(dir.file("none")));  // never created

    uint64_t reads = poolstats.blockReads, writes = poolstats.blockWrites;
    uint64_t opens = poolstats.fileOpens;
    ASSERT_EQ(readblock(name.c_str(), 1, kBlock, buffer), 1);
    EXPECT_EQ(bytesAt(buffer), patternBlock(1));
    buffer[0] = 'W';
    ASSERT_EQ(writeblock(name.c_str(), 3, kBlock, buffer), 1);  // a gap is filled with zeros
    EXPECT_EQ(readFile(name).size(), 4u * kBlock);
    EXPECT_EQ(onDisk(name, 3)[0], 'W');
    EXPECT_EQ(onDisk(name, 2), std::vector<uint8_t>(kBlock, 0));
    EXPECT_EQ(poolstats.blockReads, reads + 1);
    EXPECT_EQ(poolstats.blockWrites, writes + 1);
    EXPECT_EQ(poolstats.fileOpens, opens + 2);
}

// Random pins, changes, puts, releases, flushes and resizes against a plain copy of the file.
TEST(PoolModel, RandomTrafficKeepsPoolAndFileConsistent) {
    constexpr int kBlocks = 12;
    for (unsigned seed = 1; seed <= 10; seed++) {
        SCOPED_TRACE(seed);
        TempDir dir;
        std::string name = dir.file("model.idx");
        makeFile(name, kBlocks);
        std::vector<std::vector<uint8_t>> model;
        for (int k = 0; k < kBlocks; k++) model.push_back(patternBlock(k));

        BufferPool* pool = poolcreate(kBlock, 3);
        ASSERT_NE(pool, nullptr);
        PoolFile* file = poolattach(name.c_str(), pool);
        ASSERT_NE(file, nullptr);
        std::mt19937 random(seed);
        struct Pin {
            int32_t block;
            uint8_t* data;
        };
        std::vector<Pin> pins;
        int buffers = 3;

        for (int step = 0; step < 2000; step++) {
            int op = static_cast<int>(random() % 10);
            if (op < 4 && pins.size() < 3) {
                int32_t block = 1 + static_cast<int32_t>(random() % (kBlocks - 1));
                uint8_t* data = poolget(file, block);
                if (data == nullptr) {
                    // Only when every buffer is pinned by another block.
                    ASSERT_EQ(poolerrno, 3);
                    std::set<int32_t> pinned;
                    for (const Pin& p : pins) pinned.insert(p.block);
                    ASSERT_EQ(pinned.count(block), 0u);
                    ASSERT_EQ(static_cast<int>(pinned.size()), buffers);
                    continue;
                }
                ASSERT_EQ(bytesAt(data), model[block]) << "block " << block;
                pins.push_back({block, data});
            } else if (op < 8 && !pins.empty()) {
                size_t which = random() % pins.size();
                Pin pin = pins[which];
                pins.erase(pins.begin() + static_cast<long>(which));
                if (op < 7) {
                    size_t at = random() % kBlock;
                    pin.data[at] = static_cast<uint8_t>(random());
                    model[pin.block][at] = pin.data[at];
                    ASSERT_EQ(poolput(file, pin.data, static_cast<int>(random() % 2)), 1);
                } else {
                    ASSERT_EQ(poolrelease(file, pin.data), 1);
                }
            } else if (op == 8) {
                ASSERT_EQ(poolflush(file), 1);
                for (int k = 0; k < kBlocks; k++) ASSERT_EQ(onDisk(name, k), model[k]) << k;
            } else if (random() % 2 == 0 && buffers < 5) {
                buffers += pooladd(pool, 1);
            } else if (buffers > 2) {
                buffers -= pooldrop(pool, 1);
            }
        }
        for (const Pin& p : pins) ASSERT_EQ(poolrelease(file, p.data), 1);
        ASSERT_EQ(pooldestroy(pool), 1);
        for (int k = 0; k < kBlocks; k++) EXPECT_EQ(onDisk(name, k), model[k]) << k;
        // The registration outlived its pool: it can only be detached.
        EXPECT_EQ(poolget(file, 1), nullptr);
        EXPECT_EQ(poolerrno, 1);
        EXPECT_EQ(pooldetach(file), 1);
        poolpurge();
    }
}

}  // namespace
