// Changes that do not end: the process dies before `isamflush`, or the change fails or is
// abandoned. The database comes back as it was before the change, passing the checker.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>

#include "testsupport/file_size_limit.h"
#include "testsupport/png_crc.h"
#include "isamcheck.h"
#include "journal.h"
#include "isamtest.h"
#include "base/little_endian.h"

namespace {

using Values = std::vector<std::string>;

class IsamJournal : public IsamTest {
protected:
    void SetUp() override {
        IsamDatabase* db = nullptr;
        ASSERT_NO_FATAL_FAILURE(createabc(&db));
        ASSERT_EQ(isamclose(db), 1);
        // The data file's bytes after a clean close of a, b and c; tests compare the whole file
        // with them, so an undo must restore every byte, not only the records.
        before_ = readbytes(file("addr.DB"));
    }

    // Every record through Primary, first fields.
    Values names(IsamDatabase* db) {
        IsamIndex* primary = isamgetindex(db, "Primary");
        Values found;
        int result = 1;
        // The loop ends at the first result other than 1 (-3 past the last record, as seen below);
        // `.at(0)` throws when readcurrent returned nothing, which fails the test instead of
        // reading out of range.
        for (int r = isamfirst(db, primary); r == 1; r = isamnext(db, primary)) {
            found.push_back(readcurrent(db, primary, &result).at(0));
        }
        return found;
    }

    // The database as the next open finds it, after `change` ran on it in a process that died
    // before flushing.
    Values afterDying(const std::function<void(IsamDatabase*)>& change) {
        // The child opens, runs the change and leaves through _exit, which skips isamflush,
        // isamclose and every destructor, so the journal and both files stay as a crash would
        // leave them; the parent then opens, which recovers, and the clean close that follows
        // removes the journal because no change runs any more.
        pid_t pid = fork();
        if (pid == 0) {
            IsamDatabase* db = isamopen(file("addr").c_str());
            if (db != nullptr) change(db);
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(std::filesystem::exists(file("addr.qvj")));
        IsamDatabase* db = isamopen(file("addr").c_str());
        EXPECT_NE(db, nullptr);
        EXPECT_EQ(isamerrno, 0);
        Values found = db == nullptr ? Values{} : names(db);
        EXPECT_EQ(isamclose(db), 1);
        EXPECT_FALSE(std::filesystem::exists(file("addr.qvj")));
        EXPECT_TRUE(isamcheck(file("addr").c_str()).ok());
        return found;
    }

    // A journal of the data file as it is now (the index side not loaded), beginning change
    // `number` at `datasize`, after change `ended` ended; with `images` of (change number,
    // offset, bytes) after the header. A checksum is broken on request.
    struct Image {
        uint32_t number;
        uint32_t offset;
        std::string bytes;
        bool brokenChecksum = false;
    };
    std::string journal(uint32_t ended, uint32_t number, uint32_t datasize,
                        const std::vector<Image>& images, bool brokenHeader = false) {
        struct stat data;
        EXPECT_EQ(stat(file("addr.DB").c_str(), &data), 0);
        // 36 header bytes with no directory entries (D is 0xFFFF) plus the 4-byte header checksum
        // at 36, which covers the 28 bytes from 8 to 36.
        std::vector<uint8_t> j(40);
        std::memcpy(j.data(), "QVJ2", 4);
        PutU32(&j[4], ended);
        PutU32(&j[8], number);
        PutU32(&j[12], uint32_t(data.st_dev));
        PutU32(&j[16], uint32_t(uint64_t(data.st_dev) >> 32));
        PutU32(&j[20], uint32_t(data.st_ino));
        PutU32(&j[24], uint32_t(uint64_t(data.st_ino) >> 32));
        PutU32(&j[28], datasize);
        PutU16(&j[32], 512);
        PutU16(&j[34], 0xFFFF);  // the index file was not loaded
        // XOR with 1 makes the stored checksum differ from the computed one, so parsejournal
        // returns 0 and the journal protects nothing.
        PutU32(&j[36], PngCrc32(std::span(j).subspan(8, 28)) ^ (brokenHeader ? 1 : 0));
        for (const Image& image : images) {
            std::vector<uint8_t> h(16);
            PutU32(&h[0], image.number);
            PutU32(&h[4], image.offset);
            PutU32(&h[8], uint32_t(image.bytes.size()));
            std::vector<uint8_t> summed(h.begin(), h.begin() + 12);
            summed.insert(summed.end(), image.bytes.begin(), image.bytes.end());
            // Summed as nextimage checks it: the 12 bytes of number, offset and length, then the
            // image's bytes; a broken checksum ends the images of the change there.
            PutU32(&h[12], PngCrc32(summed) ^ (image.brokenChecksum ? 1 : 0));
            j.insert(j.end(), h.begin(), h.end());
            j.insert(j.end(), image.bytes.begin(), image.bytes.end());
        }
        return std::string(j.begin(), j.end());
    }

    std::string before_;
};

// Each change runs in a process that dies before flushing; the next open must give back a, b and c
// and the very bytes of before_, and each pass starts from the state the pass before restored.
TEST_F(IsamJournal, AChangeThatDidNotEndIsUndoneAtTheNextOpen) {
    const Values abc = {"a", "b", "c"};
    const std::function<void(IsamDatabase*)> changes[] = {
        [](IsamDatabase* db) {
            Fields f({"d", "4"});
            isamadd(db, nullptr, f.list());
        },
        [](IsamDatabase* db) {
            IsamIndex* primary = isamgetindex(db, "Primary");
            isamfirst(db, primary);
            Fields longer({"a", "a much longer city"});
            isamupdate(db, primary, longer.list());
        },
        [](IsamDatabase* db) {
            IsamIndex* primary = isamgetindex(db, "Primary");
            isamlast(db, primary);
            isamdelete(db, primary);
            Fields f({"e", "5"});
            isamadd(db, nullptr, f.list());
        },
        [](IsamDatabase* db) {
            const char* fields[] = {"City", nullptr};
            isamdefineindex(db, "ByCity", fields);
        },
        [](IsamDatabase* db) { isamclearindexes(db, 512, 1); },
        [](IsamDatabase* db) { isamrebuildindexes(db); },
        [](IsamDatabase* db) {
            // Clearing the records cuts the data file; undodata grows it back only over bytes its
            // images hold, so this case needs the images to cover the whole old file.
            isamclearrecords(db, 512);
            const char* fields[] = {"Name", nullptr};
            isamdefineindex(db, "Primary", fields);
        },
    };
    for (const auto& change : changes) {
        EXPECT_EQ(afterDying(change), abc);
        EXPECT_EQ(readbytes(file("addr.DB")), before_);
    }
}

// The journal is not emptied when a change ends: what an ended change journalled, and what
// changes before the interrupted one did, is never undone.
TEST_F(IsamJournal, ChangesThatEndedBeforeTheProcessDiedStay) {
    struct Case {
        const char* what;
        std::function<void(IsamDatabase*)> changes;
        Values names;
    };
    const Case cases[] = {
        {"the last change ended",
         [](IsamDatabase* db) {
             Fields f({"d", "4"});
             isamadd(db, nullptr, f.list());
             isamflush(db);
         },
         {"a", "b", "c", "d"}},
        {"a change without images after one with an image",
         [](IsamDatabase* db) {
             IsamIndex* primary = isamgetindex(db, "Primary");
             isamfirst(db, primary);
             Fields longer({"a", "a much longer city"});
             // The update is flushed and so ends; the add of "e" then writes its own header and
             // images over the earlier change's, and any of those that remain carry the earlier
             // number, which stops the scan: only "e" is undone.
             isamupdate(db, primary, longer.list());  // moves "a", marking its old place free
             isamflush(db);
             Fields f({"e", "5"});
             isamadd(db, nullptr, f.list());
         },
         {"a", "b", "c"}},
        {"a change with fewer images than the one before",
         [](IsamDatabase* db) {
             IsamIndex* primary = isamgetindex(db, "Primary");
             isamfirst(db, primary);
             isamdelete(db, primary);
             isamfirst(db, primary);
             // Both deletes end with the flush, leaving "c"; the add after them is the one undone.
             isamdelete(db, primary);
             isamflush(db);
             Fields f({"e", "5"});
             isamadd(db, nullptr, f.list());
         },
         {"c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(afterDying(c.changes), c.names);
        // Each case starts again from a freshly made database holding a, b and c.
        writebytes(file("addr.DB"), before_);
        IsamDatabase* db = nullptr;
        ASSERT_NO_FATAL_FAILURE(createabc(&db));
        ASSERT_EQ(isamclose(db), 1);
    }
}

TEST_F(IsamJournal, AJournalTellsWhetherAChangeWasLeftUnended) {
    for (bool flushed : {false, true}) {
        SCOPED_TRACE(flushed);
        pid_t pid = fork();
        if (pid == 0) {
            IsamDatabase* db = isamopen(file("addr").c_str());
            Fields f({"d", "4"});
            isamadd(db, nullptr, f.list());
            if (flushed) isamflush(db);
            _exit(0);
        }
        waitpid(pid, nullptr, 0);
        EXPECT_TRUE(std::filesystem::exists(file("addr.qvj")));
        // The flush writes the change's number as the last one ended, so the journal stays on disk
        // but parsejournal finds E equal to C and changeleft is false; without the flush they
        // differ.
        EXPECT_EQ(changeleft(file("addr.DB").c_str()), !flushed);
        IsamDatabase* db = isamopen(file("addr").c_str());
        ASSERT_NE(db, nullptr);
        EXPECT_EQ(isamclose(db), 1);
        EXPECT_FALSE(changeleft(file("addr.DB").c_str()));
    }
}

// Hand-made journals: a change whose header or images do not hold together was cut short before
// it wrote what they would undo. Each carries an image past the old end, which a journal that is
// applied refuses (error 12): the control case shows that the rest is applied.
TEST_F(IsamJournal, ImagesOfAnotherChangeOrCutShortAreNeverApplied) {
    const auto size = uint32_t(before_.size());
    // Four bytes at two before the old end reach two bytes past it, so an applied journal is
    // refused with error 12; an open that succeeds shows that this image was skipped.
    const Image pastTheEnd{7, size - 2, "abcd"};
    struct Case {
        const char* what;
        std::string journal;
        int16_t error;  // of the open; 0 when it opens
    };
    const Case cases[] = {
        {"an applied journal (control)", journal(6, 7, size, {pastTheEnd}), 12},
        {"the change ended", journal(7, 7, size, {pastTheEnd}), 0},
        {"a header cut short", journal(6, 7, size, {pastTheEnd}, true), 0},
        {"an image cut short", journal(6, 7, size, {pastTheEnd}).substr(0, 40 + 16 + 3), 0},
        {"an image of an earlier change", journal(6, 7, size, {{6, size - 2, "abcd"}}), 0},
        {"an image whose checksum fails", journal(6, 7, size, {{7, size - 2, "abcd", true}}), 0},
        {"an image after one of an earlier change",
         journal(6, 7, size, {{6, 14, "xy"}, pastTheEnd}), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writebytes(file("addr.qvj"), c.journal);
        IsamDatabase* db = isamopen(file("addr").c_str());
        EXPECT_EQ(isamerrno, c.error);
        EXPECT_EQ(db != nullptr, c.error == 0);
        if (db != nullptr) {
            EXPECT_EQ(names(db), (Values{"a", "b", "c"}));
            EXPECT_EQ(isamclose(db), 1);
        }
        // In every case, the refused control as well, the data file is left as it was.
        EXPECT_EQ(readbytes(file("addr.DB")), before_);
    }
}

TEST_F(IsamJournal, AJournalOfTheLayoutBeforeChangeNumbersIsUndone) {
    struct stat data;
    ASSERT_EQ(stat(file("addr.DB").c_str(), &data), 0);
    // The old 28-byte header, then an 8-byte image header of offset and length, then its one byte.
    std::vector<uint8_t> journal(28 + 9);
    std::memcpy(journal.data(), "QVJ1", 4);
    PutU32(&journal[4], uint32_t(data.st_dev));
    PutU32(&journal[8], uint32_t(uint64_t(data.st_dev) >> 32));
    PutU32(&journal[12], uint32_t(data.st_ino));
    PutU32(&journal[16], uint32_t(uint64_t(data.st_ino) >> 32));
    PutU32(&journal[20], uint32_t(data.st_size));
    PutU16(&journal[24], 512);
    // A known directory of no entries, so the index file is rebuilt with the Physical Index alone.
    PutU16(&journal[26], 0);  // an empty directory: no index but the Physical Index
    // Record "a" lies at 14: its length word takes bytes 14 and 15 and its first value starts at
    // 16, so the one-byte image puts "q" where "a" was.
    PutU32(&journal[28], 16);  // the name of the first record, "a", was "q"
    PutU32(&journal[32], 1);
    journal[36] = 'q';
    writebytes(file("addr.qvj"), std::string(journal.begin(), journal.end()));
    IsamDatabase* db = isamopen(file("addr").c_str());
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(isamerrno, 0);
    // The old layout has no change numbers, so its journal always counts as running and is
    // applied.
    IsamIndex* physical = isamgetindex(db, "Physical Index");
    int result = 1;
    ASSERT_EQ(isamfirst(db, physical), 1);
    EXPECT_EQ(readcurrent(db, physical, &result).at(0), "q");
    EXPECT_EQ(isamclose(db), 1);
    EXPECT_FALSE(std::filesystem::exists(file("addr.qvj")));
    EXPECT_TRUE(isamcheck(file("addr").c_str()).ok());
}

TEST_F(IsamJournal, AnAbandonedChangeIsUndoneWhenTheDatabaseCloses) {
    IsamDatabase* db = isamopen(file("addr").c_str());
    ASSERT_NE(db, nullptr);
    Fields f({"d", "4"});
    ASSERT_EQ(isamadd(db, nullptr, f.list()), 1);
    isamabandon(db);
    // The abandoned change marks it failed: every later change, the flush and the close refuse,
    // and the close still puts the data file back and removes the journal.
    EXPECT_EQ(isamadd(db, nullptr, f.list()), -1);
    EXPECT_EQ(isamflush(db), -1);
    EXPECT_EQ(isamclose(db), -1);
    EXPECT_EQ(readbytes(file("addr.DB")), before_);
    EXPECT_FALSE(std::filesystem::exists(file("addr.qvj")));
    db = isamopen(file("addr").c_str());
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(names(db), (Values{"a", "b", "c"}));
    EXPECT_EQ(isamclose(db), 1);
}

TEST_F(IsamJournal, AChangeThatCannotBeUndoneWholeOnAFullDiskIsFinishedByTheNextOpen) {
    IsamDatabase* db = isamopen(file("addr").c_str());
    ASSERT_NE(db, nullptr);
    {
        // The data file takes its record, the index file's blocks and the one built aside do
        // not: the records can be put back, their index file cannot be built again.
        FileSizeLimit limit(512);
        Fields f({"d", "4"});
        ASSERT_EQ(isamadd(db, nullptr, f.list()), 1);
        // The flush fails under the limit; the close that follows cannot finish the undo either.
        EXPECT_EQ(isamflush(db), -1);
        EXPECT_EQ(isamclose(db), -1);
        db = isamopen(file("addr").c_str());
        ASSERT_NE(db, nullptr);
        // The reopen puts the records back but cannot build the index file: readonly takes the
        // errno of the failed write, Primary is not loaded, adds are refused and the journal
        // stays.
        EXPECT_NE(isamerrno, 0);
        EXPECT_EQ(isamreadonly(db), EFBIG);
        EXPECT_EQ(isamgetindex(db, "Primary"), nullptr);
        EXPECT_EQ(isamadd(db, nullptr, f.list()), -1);
        EXPECT_EQ(readbytes(file("addr.DB")), before_);
        EXPECT_EQ(isamclose(db), 1);
        EXPECT_TRUE(std::filesystem::exists(file("addr.qvj")));
    }
    // Outside the limit, the next open builds the index file from the kept journal, writes are
    // allowed again and the journal is gone after the close.
    db = isamopen(file("addr").c_str());
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(isamerrno, 0);
    EXPECT_EQ(isamreadonly(db), 0);
    EXPECT_EQ(names(db), (Values{"a", "b", "c"}));
    EXPECT_EQ(isamclose(db), 1);
    EXPECT_FALSE(std::filesystem::exists(file("addr.qvj")));
    EXPECT_TRUE(isamcheck(file("addr").c_str()).ok());
}

TEST_F(IsamJournal, ClearingTheRecordsLeavesTheFieldsAndAnEmptyIndexFile) {
    IsamDatabase* db = isamopen(file("addr").c_str());
    ASSERT_NE(db, nullptr);
    const char* byCity[] = {"City", nullptr};
    ASSERT_EQ(isamdefineindex(db, "ByCity", byCity), 1);
    ASSERT_EQ(isamflush(db), 1);
    ASSERT_EQ(isamclearrecords(db, 512), 1);
    // Clearing the records drops every defined index, Primary and the flushed ByCity alike,
    // leaving only the Physical Index.
    EXPECT_EQ(isamindexnames(db)[0], std::string("Physical Index"));
    EXPECT_EQ(isamindexnames(db)[1], nullptr);
    EXPECT_EQ(isamflush(db), 1);
    Fields f({"d", "4"});
    EXPECT_EQ(isamadd(db, nullptr, f.list()), 1);
    EXPECT_EQ(isamclose(db), 1);
    EXPECT_TRUE(isamcheck(file("addr").c_str()).ok());
    db = isamopen(file("addr").c_str());
    ASSERT_NE(db, nullptr);
    IsamIndex* physical = isamgetindex(db, "Physical Index");
    EXPECT_EQ(isamfirst(db, physical), 1);
    // After the reopen only "d" is left, so the step past the first record returns -3.
    EXPECT_EQ(isamnext(db, physical), -3);  // "d" alone
    EXPECT_EQ(isamclose(db), 1);
}

TEST_F(IsamJournal, ADatabaseMadeAgainDropsTheOldJournal) {
    pid_t pid = fork();
    if (pid == 0) {
        IsamDatabase* db = isamopen(file("addr").c_str());
        Fields f({"d", "4"});
        isamadd(db, nullptr, f.list());
        _exit(0);
    }
    waitpid(pid, nullptr, 0);
    const char* fields[] = {"Name", "City", nullptr};
    // The child left an unended change's journal beside the old files; making the database anew
    // must succeed with no error and leave files that pass the checker.
    IsamDatabase* db = isamcreate(file("addr").c_str(), 512, fields);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(isamerrno, 0);
    EXPECT_EQ(isamclose(db), 1);
    EXPECT_TRUE(isamcheck(file("addr").c_str()).ok());
}

TEST_F(IsamJournal, AJournalReachingPastTheDataFileIsRefusedAndNothingWritten) {
    struct stat data;
    ASSERT_EQ(stat(file("addr.DB").c_str(), &data), 0);
    const auto size = uint32_t(data.st_size);
    struct Case {
        const char* what;
        uint32_t datasize;  // when the change began
        uint32_t offset;    // of the one before-image, 4 bytes
    };
    // The first case's old size exceeds both the file and the one image, which covers only bytes 0
    // to 4; the other two place the image past the old end. undodata refuses all three before it
    // takes hold of the data file.
    const Case cases[] = {
        {"a data file longer than now", size + 4096, 0},
        {"an image just past the old end", size, size - 2},
        {"an image far past the old end", size, 0x60000000},
    };
    for (const Case& c : cases) {
        // An old-layout header of 28 bytes, then an 8-byte image header and its 4 bytes; 0xFFFF
        // means no directory entries follow.
        uint8_t journal[28 + 12] = {'Q', 'V', 'J', '1'};
        PutU32(journal + 4, uint32_t(data.st_dev));
        PutU32(journal + 8, uint32_t(uint64_t(data.st_dev) >> 32));
        PutU32(journal + 12, uint32_t(data.st_ino));
        PutU32(journal + 16, uint32_t(uint64_t(data.st_ino) >> 32));
        PutU32(journal + 20, c.datasize);
        PutU16(journal + 24, 512);
        PutU16(journal + 26, 0xFFFF);  // the index file was not loaded
        PutU32(journal + 28, c.offset);
        PutU32(journal + 32, 4);
        std::memcpy(journal + 36, "abcd", 4);
        writebytes(file("addr.qvj"), std::string(reinterpret_cast<char*>(journal), sizeof journal));
        EXPECT_EQ(isamopen(file("addr").c_str()), nullptr) << c.what;
        EXPECT_EQ(isamerrno, 12) << c.what;
        EXPECT_EQ(readbytes(file("addr.DB")), before_) << c.what;
    }
}

}  // namespace
