/*
 * Builds data files from raw bytes and checks header reading and writing, holds, record reads and
 * writes, and the Physical Index walk against the bytes on disk, the error numbers and the hold
 * count. `make` writes the file and points the fixture's single descriptor at it. `readheader`
 * allocates `fieldnames` and `namesblock` afresh on each call, so tests that loop over cases free
 * and null them before the next case; otherwise TearDown would free them twice. Record reads and
 * writes take a hold first and release it afterwards, as the layer expects.
 */
#include "datafile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "frame.h"
#include "isamtest.h"

namespace {

// A data file with the fields "Name" and "City" (names area 10 bytes, records from 14).
std::string header() { return word16(10) + word16(2) + std::string("Name\0City\0", 10); }

// The length word equals the body size, so the block has no slack: record("a\0b\0") is 6 bytes, 04
// 00 then the four body bytes.
std::string record(const std::string& body) { return word16(int(body.size())) + body; }

std::string freeblock(int size) { return word16(-size) + std::string(size_t(size), '?'); }

// A database descriptor over a data file written by the test; no index file is involved.
class IsamDataFile : public IsamTest {
protected:
    // `datapath` points into `path_`'s storage, so the name that holds look up stays valid only
    // until the next `make` rewrites `path_`.
    IsamDatabase* make(const std::string& bytes) {
        path_ = file("data.DB");
        writebytes(path_, bytes);
        db_.datapath = path_.data();
        return &db_;
    }
    // `closedata` frees the cache and closes the file; the header arrays are freed here because
    // `readheader` allocated them.
    void TearDown() override {
        db_.datapath = nullptr;  // owned by the test
        delete[] db_.fieldnames;
        delete[] db_.namesblock;
        closedata(&db_);
        IsamTest::TearDown();
    }
    // The offsets of the records the Physical Index walks over.
    std::vector<int32_t> walk() {
        IsamIndex physical;
        std::vector<int32_t> offsets;
        // The loop stops on any result other than 1, so a walk that ends with -1 also fails the
        // state checks below.
        for (int r = physfirst(&db_, &physical); r == 1; r = physnext(&db_, &physical)) {
            offsets.push_back(physical.recaddr);
            EXPECT_EQ(physical.state, kIsamOnRecord);
        }
        EXPECT_EQ(physical.state, kIsamAfterLast);
        EXPECT_EQ(physical.recaddr, 0);
        // `walkresult` releases the hold that `physfirst` or `physnext` took, so a finished walk
        // must leave no hold behind.
        EXPECT_EQ(db_.holdcount, 0);
        return offsets;
    }

    std::string path_;
    IsamDatabase db_;
};

// The names area is 10 bytes ("Name" and "City", 5 each with their NULs) and the count is 2,
// giving the leading bytes 0A 00 02 00.
TEST_F(IsamDataFile, HeaderIsWrittenByteByByte) {
    std::string path = file("new.DB");
    writebytes(path, "");
    int fd = openretry(path.c_str());
    ASSERT_GE(fd, 0);
    const char* names[] = {"Name", "City", nullptr};
    ASSERT_EQ(writeheader(fd, names), 1);
    close(fd);
    EXPECT_EQ(readbytes(path), std::string("\x0A\x00\x02\x00Name\0City\0", 14));
}

// Each name takes 40001 bytes with its NUL; 80002 is more than the u16 length word can hold
// (65535), so `writeheader` refuses before it writes anything and the file stays empty.
TEST_F(IsamDataFile, HeaderThatCannotBeCountedIsNotWritten) {
    std::string path = file("new.DB");
    writebytes(path, "");
    int fd = openretry(path.c_str());
    std::string name(40000, 'n');
    const char* names[] = {name.c_str(), name.c_str(), nullptr};  // 80002 bytes of names
    EXPECT_EQ(writeheader(fd, names), -1);
    EXPECT_EQ(isamerrno, kIsamErrFile);
    close(fd);
    EXPECT_EQ(readbytes(path), "");
}

// `firstrec` is 4 + 10 = 14; entry 2 is null because `splitfields` nulls entry n; `datafd` is -1
// again because `readheader` releases its own hold.
TEST_F(IsamDataFile, HeaderIsReadIntoTheDescriptor) {
    IsamDatabase* db = make(header() + record(std::string("a\0b\0", 4)));
    ASSERT_EQ(readheader(db), 1);
    EXPECT_EQ(db->nfields, 2);
    EXPECT_EQ(db->firstrec, 14);
    EXPECT_STREQ(db->fieldnames[0], "Name");
    EXPECT_STREQ(db->fieldnames[1], "City");
    EXPECT_EQ(db->fieldnames[2], nullptr);
    EXPECT_EQ(db->datafd, -1);
}

// In the first two cases `readdata` gets fewer bytes than asked for. With a count of 3,
// `splitfields` leaves name 2 null. With length 9, "City" ends at namesblock + 9, which the bounds
// check rejects. A count of -1 is refused outright.
TEST_F(IsamDataFile, DamagedHeadersAreReadErrors) {
    const std::string cases[] = {
        std::string("\x0A\x00", 2),                                // counts cut short
        word16(10) + word16(2) + std::string("Name\0Ci", 7),       // names cut short
        word16(10) + word16(3) + std::string("Name\0City\0", 10),  // fewer names than counted
        word16(9) + word16(2) + std::string("Name\0City", 9),      // last name without NUL
        word16(0) + word16(-1),                                    // negative count
    };
    for (const std::string& bytes : cases) {
        IsamDatabase* db = make(bytes);
        isamerrno = 0;
        EXPECT_EQ(readheader(db), -1);
        EXPECT_EQ(isamerrno, kIsamErrFile);
        EXPECT_EQ(db->datafd, -1);
        // `readheader` may have allocated these even though it failed.
        delete[] db_.fieldnames;
        delete[] db_.namesblock;
        db_.fieldnames = nullptr;
        db_.namesblock = nullptr;
    }
}

TEST_F(IsamDataFile, HoldsNestAndTheFileStaysOpenUntilClosed) {
    IsamDatabase* db = make(header());
    uint64_t opens = isamstats.fileOpens;
    ASSERT_EQ(holddata(db), 1);
    int fd = db->datafd;
    ASSERT_GE(fd, 0);
    // A nested hold only counts; it neither looks the file up again nor changes the descriptor.
    ASSERT_EQ(holddata(db), 1);
    EXPECT_EQ(db->datafd, fd);
    EXPECT_EQ(db->holdcount, 2);
    ASSERT_EQ(releasedata(db), 1);
    EXPECT_EQ(db->datafd, fd);
    ASSERT_EQ(releasedata(db), 1);
    EXPECT_EQ(db->datafd, -1);  // not held, but still open
    EXPECT_EQ(db->data.fd, fd);
    ASSERT_EQ(holddata(db), 1);
    EXPECT_EQ(db->datafd, fd);
    // The second outermost hold finds the same file by name and opens nothing.
    EXPECT_EQ(isamstats.fileOpens, opens + 1);  // one open for every hold
    ASSERT_EQ(releasedata(db), 1);
    // Releasing with no hold left returns 1 and leaves the count at 0.
    EXPECT_EQ(releasedata(db), 1);  // never below 0
    EXPECT_EQ(db->holdcount, 0);
    EXPECT_EQ(closedata(db), 1);
    EXPECT_EQ(db->data.fd, -1);
}

// Behind the held descriptor the file is deleted, replaced or made unwritable. The outermost hold
// sees it as an open by name would, and nothing is ever written to the file that lost its name:
// a second name (a hard link) keeps that one in sight.
TEST_F(IsamDataFile, TheOutermostHoldLooksTheFileUpByName) {
    // A hard link to the original keeps that inode reachable after the change, so its bytes can be
    // compared afterwards.
    const std::string kept = file("kept.DB");
    struct Case {
        const char* what;
        void (*change)(const std::string& path);
        int hold;  // the outermost hold's result
    } cases[] = {
        {"deleted", [](const std::string& path) { unlink(path.c_str()); }, -1},
        {"replaced by a directory",
         [](const std::string& path) {
             unlink(path.c_str());
             ASSERT_EQ(mkdir(path.c_str(), 0777), 0);
         },
         -1},
        {"replaced by another file",
         [](const std::string& path) {
             unlink(path.c_str());
             writebytes(path, header() + record(std::string("n\0e\0", 4)));
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IsamDatabase* db = make(header() + record(std::string("o\0d\0", 4)));
        ASSERT_EQ(readheader(db), 1);
        ASSERT_EQ(holddata(db), 1);
        // Reading through the cache loads the old record's page, so the next check shows whether
        // the hold emptied the cache.
        ASSERT_NE(readrecord(db, 14), nullptr);  // the old record is cached
        freerecord();
        ASSERT_EQ(releasedata(db), 1);
        ASSERT_EQ(link(path_.c_str(), kept.c_str()), 0);
        const std::string before = readbytes(kept);
        c.change(path_);

        isamerrno = 0;
        EXPECT_EQ(holddata(db), c.hold);
        if (c.hold == -1) {
            EXPECT_EQ(isamerrno, kIsamErrNotFound);
            EXPECT_EQ(db->holdcount, 0);
        } else {
            RecordArea* area = readrecord(db, 14);
            ASSERT_NE(area, nullptr);
            EXPECT_STREQ(area->fields[0], "n");  // the new file, not the cached old one
            freerecord();
            const char* values[] = {"w", "x"};
            // "w\0x\0" has a body size of 4, so a length word of 4 carries no slack.
            EXPECT_EQ(writerecord(db, 14, 4, 2, values), 1);
            releasedata(db);
            EXPECT_EQ(readbytes(path_).substr(14), record(std::string("w\0x\0", 4)));
        }
        // Whatever happened to the name, the old inode must not have been written.
        EXPECT_EQ(readbytes(kept), before);
        closedata(db);
        delete[] db_.fieldnames;
        delete[] db_.namesblock;
        db_.fieldnames = nullptr;
        db_.namesblock = nullptr;
        unlink(kept.c_str());
        // `remove_all` clears either a file or the directory that one case leaves at the name.
        std::filesystem::remove_all(path_);
    }
}

TEST_F(IsamDataFile, ChangesBehindTheCacheAreSeenAtTheNextOutermostHold) {
    IsamDatabase* db = make(header() + record(std::string("a\0b\0", 4)));
    ASSERT_EQ(readheader(db), 1);
    ASSERT_EQ(holddata(db), 1);
    ASSERT_NE(readrecord(db, 14), nullptr);
    freerecord();
    ASSERT_EQ(releasedata(db), 1);
    // Offset 16 is the first body byte of the record at 14 (its length word fills 14 and 15).
    patchbytes(path_, 16, "z");  // the same size, within the same clock tick
    ASSERT_EQ(holddata(db), 1);
    RecordArea* area = readrecord(db, 14);
    ASSERT_NE(area, nullptr);
    // "z" rather than the cached "a" shows that the outermost hold emptied the cache, although the
    // file's size did not change.
    EXPECT_STREQ(area->fields[0], "z");
    freerecord();
    releasedata(db);
}

TEST_F(IsamDataFile, HoldOfAMissingFileIsNotFound) {
    IsamDatabase* db = make(header());
    unlink(path_.c_str());
    uint64_t opens = isamstats.fileOpens;
    EXPECT_EQ(holddata(db), -1);
    // A hold that finds no file opens nothing, so the open count does not rise.
    EXPECT_EQ(isamstats.fileOpens, opens);
    EXPECT_EQ(isamerrno, kIsamErrNotFound);
    EXPECT_EQ(db->holdcount, 0);
}

TEST_F(IsamDataFile, RecordsAreSplitIntoFields) {
    struct Case {
        std::string body;
        std::vector<const char*> fields;  // null where no field is filled
    };
    // When the values run out before field 1, that field stays null. With no NUL at all, "abc"
    // ends at the NUL that `readrecord` appends after the body.
    const Case cases[] = {
        {std::string("ab\0cd\0", 6), {"ab", "cd"}},
        {std::string("ab\0\0", 4), {"ab", ""}},
        {std::string("\0\0", 2), {"", ""}},
        {std::string("ab\0cd\0zz", 8), {"ab", "cd"}},  // slack is not looked at
        {std::string("ab\0", 3), {"ab", nullptr}},      // a short record
        {std::string("abc", 3), {"abc", nullptr}},      // no NUL at all
    };
    for (const Case& c : cases) {
        IsamDatabase* db = make(header() + record(c.body));
        ASSERT_EQ(readheader(db), 1);
        ASSERT_EQ(holddata(db), 1);
        RecordArea* area = readrecord(db, 14);
        ASSERT_NE(area, nullptr);
        // `length` is the whole body from the length word, slack included (8 in the slack case).
        EXPECT_EQ(area->length, int16_t(c.body.size()));
        for (size_t i = 0; i < 2; ++i) {
            if (c.fields[i] == nullptr) {
                EXPECT_EQ(area->fields[i], nullptr);
            } else {
                EXPECT_STREQ(area->fields[i], c.fields[i]);
            }
        }
        EXPECT_EQ(area->fields[2], nullptr);
        freerecord();
        releasedata(db);
        delete[] db_.fieldnames;
        delete[] db_.namesblock;
    }
    // Nulled only after the loop, because each case frees the arrays before the next `readheader`
    // replaces them; TearDown then finds nothing to free twice.
    db_.fieldnames = nullptr;
    db_.namesblock = nullptr;
}

TEST_F(IsamDataFile, OnlyWholeRecordBlocksAreRead) {
    // Layout: the record at 14 (6 bytes), a free block at 20 (6 bytes), and at 26 a word of 40
    // with only 9 bytes after it, so the file is 37 bytes long.
    IsamDatabase* db = make(header() + record(std::string("a\0b\0", 4)) + freeblock(4) +
                            word16(40) + "cut short");
    ASSERT_EQ(readheader(db), 1);
    ASSERT_EQ(holddata(db), 1);
    int16_t length;
    EXPECT_EQ(recordlength(db, 14, &length), 1);
    EXPECT_EQ(length, 4);
    // Offset 20 holds a negative word, and 26 would need bytes up to 68. Offsets 4, 0 and -5 lie
    // before `firstrec`, and the length word at 100000 cannot be read.
    for (int32_t offset : {20, 26, 4, 0, 100000, -5}) {
        isamerrno = 0;
        EXPECT_EQ(recordlength(db, offset, &length), -1) << offset;
        EXPECT_EQ(isamerrno, kIsamErrFile);
        EXPECT_EQ(readrecord(db, offset), nullptr) << offset;
    }
    releasedata(db);
}

TEST_F(IsamDataFile, WrittenRecordsAndFreeBlocksReadBack) {
    // The file is 25 bytes: the header, then a free block whose 9 body bytes are all '?'.
    IsamDatabase* db = make(header() + freeblock(9));
    ASSERT_EQ(readheader(db), 1);
    ASSERT_EQ(holddata(db), 1);
    const char* values[] = {"ab", "cde"};
    ASSERT_EQ(bodysize(2, values), 7);
    // A length word 2 above the body: the slack bytes keep what the file held.
    ASSERT_EQ(writerecord(db, 14, 9, 2, values), 1);
    releasedata(db);
    std::string bytes = readbytes(path_);
    EXPECT_EQ(bytes.substr(14), word16(9) + std::string("ab\0cde\0??", 9));
    ASSERT_EQ(holddata(db), 1);
    // After the record has been overwritten, `markfree` rewrites only the length word, to -9.
    ASSERT_EQ(markfree(db, 14, 9), 1);
    EXPECT_TRUE(freeblockat(db, 14, 9));
    // A size of 8 does not match the word -9. At 16 the word is the bytes "ab", and 16 + 2 + 9 =
    // 27 would run past the 25-byte end.
    EXPECT_FALSE(freeblockat(db, 14, 8));
    EXPECT_FALSE(freeblockat(db, 16, 9));
    releasedata(db);
}

TEST_F(IsamDataFile, PhysicalWalkSkipsFreeBlocks) {
    make(header() + freeblock(3) + record(std::string("a\0b\0", 4)) + freeblock(1) +
         freeblock(5) + freeblock(32767) + record(std::string("c\0d\0", 4)) + freeblock(2));
    ASSERT_EQ(readheader(&db_), 1);
    // The free block at 14 takes 5 bytes, so the first record is at 19. After it come the record
    // (6), the free blocks of 1 (3 bytes), 5 (7 bytes) and 32767 (32769 bytes), putting the second
    // record at 32804; the trailing free block is skipped to the end.
    EXPECT_EQ(walk(), (std::vector<int32_t>{19, 25 + 3 + 7 + 32769}));
}

TEST_F(IsamDataFile, EmptyDatabaseWalksToTheEndAtOnce) {
    // The first block would start at 14, but 14 + 2 is past the 14-byte end, so `physfirst`
    // reports the end at once.
    make(header());
    ASSERT_EQ(readheader(&db_), 1);
    EXPECT_EQ(walk(), std::vector<int32_t>{});
    IsamIndex physical;
    physical.state = kIsamAfterLast;
    unlink(path_.c_str());  // a walk at its end does not read
    // `physnext` returns at the AfterLast state before it takes a hold, so a deleted file is never
    // looked up.
    EXPECT_EQ(physnext(&db_, &physical), kIsamAfterLast);
}

TEST_F(IsamDataFile, WalksEndAtImpossibleLengths) {
    const std::string a = record(std::string("a\0b\0", 4));
    struct Case {
        std::string blocks;
        size_t records;
    };
    // A length word of -32768 has a magnitude of 32768 and runs past the end. The cut-short blocks
    // and the half word fail the end checks in `walk`, and a leading word of 0 leaves no records
    // at all.
    const Case cases[] = {
        {a + word16(0) + a, 1},                    // a length word 0 ends the data
        {word16(0) + a, 0},
        {a + record(std::string("x\0y\0", 4)).substr(0, 5), 1},  // a record cut short
        {a + freeblock(10).substr(0, 6) , 1},      // a free block cut short
        {a + "\x05", 1},                           // half a length word
        {a + word16(-32768) + a, 1},               // a free block past the end
    };
    for (const Case& c : cases) {
        make(header() + c.blocks);
        ASSERT_EQ(readheader(&db_), 1);
        EXPECT_EQ(walk().size(), c.records);
        delete[] db_.fieldnames;
        delete[] db_.namesblock;
        db_.fieldnames = nullptr;
        db_.namesblock = nullptr;
    }
}

TEST_F(IsamDataFile, NextFromACurrentBlockWithLengthZeroEndsTheWalk) {
    make(header() + record(std::string("a\0b\0", 4)) + record(std::string("c\0d\0", 4)));
    ASSERT_EQ(readheader(&db_), 1);
    IsamIndex physical;
    ASSERT_EQ(physfirst(&db_, &physical), 1);
    // The current block's length word becomes 0 after `physfirst` has released its hold; the next
    // outermost hold sees the change even though a whole record follows at 20.
    patchbytes(path_, 14, word16(0));
    EXPECT_EQ(physnext(&db_, &physical), kIsamAfterLast);
}

}  // namespace
