// Creating, opening, closing and rebuilding databases, and defining and listing indexes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/cbt/check.h"
#include "testsupport/read_only_path.h"
#include "frame.h"
#include "isamcheck.h"
#include "isamtest.h"
#include "keys.h"

namespace {

using Names = std::vector<std::string>;

Names list(const char* const* names) {
    Names out;
    // Walks a null-terminated array of C strings up to its first null entry; a null array gives an
    // empty list, so the tests can compare whatever the engine returns as plain vectors.
    for (; names != nullptr && *names != nullptr; ++names) out.push_back(*names);
    return out;
}

class IsamDatabases : public IsamTest {
protected:
    // Every test database has the two fields Name and City and 512-byte index blocks; the name
    // "addr" becomes the files addr.DB and addr.IDX that the tests read directly.
    IsamDatabase* create(const std::string& name = "addr") {
        const char* fields[] = {"Name", "City", nullptr};
        return isamcreate(file(name).c_str(), 512, fields);
    }
    // The vector is taken by value, so appending the null terminator the engine needs does not
    // alter the caller's braced list, and data() stays valid for the whole call.
    int define(IsamDatabase* db, const char* name, std::vector<const char*> fields) {
        fields.push_back(nullptr);
        return isamdefineindex(db, name, fields.data());
    }
};

TEST_F(IsamDatabases, CreateWritesTheHeaderAndAnIndexFileWithThePhysicalIndexOnly) {
    IsamDatabase* db = create();
    ASSERT_NE(db, nullptr);
    // The header is the whole data file while no records exist, so the first record's offset
    // equals the header's 14 bytes.
    EXPECT_EQ(readbytes(file("addr.DB")), std::string("\x0A\x00\x02\x00Name\0City\0", 14));
    EXPECT_EQ(db->firstrec, 14);
    EXPECT_EQ(isamfieldcount(db), 2);
    EXPECT_EQ(list(isamfieldnames(db)), (Names{"Name", "City"}));
    EXPECT_EQ(list(isamindexnames(db)), (Names{"Physical Index"}));
    ASSERT_EQ(isamclose(db), 1);
    // Checking after close shows the new index file holds one definition entry, for the physical
    // index only.
    CbtCheckResult tree = cbtcheck(file("addr.IDX").c_str(), isamcompare);
    EXPECT_TRUE(tree.ok());
    ASSERT_EQ(tree.entries.size(), 1u);
    EXPECT_EQ(tree.entries[0].key, std::string("\0Physical Index\0", 16));
    EXPECT_EQ(tree.entries[0].recordPointer, 0);
}

TEST_F(IsamDatabases, DefiningIndexesTakesTheDatabasesSpellingAndFreeNumbers) {
    IsamDatabase* db = create();
    const char* fields[] = {"name", nullptr};
    ASSERT_EQ(isamdefineindex(db, "Primary", fields), 1);
    EXPECT_EQ(fields[0], db->fieldnames[0]);  // the caller's list now points at "Name"
    // Field names match without regard to case ("CITY", "name"), and so do index names in
    // isamgetindex.
    ASSERT_EQ(define(db, "City", {"CITY", "name"}), 1);
    // Numbers go to the lowest free one from 1 up: Primary takes 1 and City 2; the physical
    // index's fields are all the database's fields in order.
    EXPECT_EQ(isamgetindex(db, "primary")->number, 1);
    IsamIndex* city = isamgetindex(db, "CITY");
    ASSERT_NE(city, nullptr);
    EXPECT_EQ(city->number, 2);
    EXPECT_EQ(list(isamindexfields(db, city)), (Names{"City", "Name"}));
    EXPECT_EQ(list(isamindexfields(db, isamgetindex(db, kIsamPhysicalIndex))),
              (Names{"Name", "City"}));
    EXPECT_EQ(list(isamindexnames(db)), (Names{"City", "Primary", "Physical Index"}));
    // Clearing with leave to overwrite drops every defined index but the physical one, so the next
    // definition takes number 1 again.
    ASSERT_EQ(isamclearindexes(db, 512, 1), 1);
    EXPECT_EQ(list(isamindexnames(db)), (Names{"Physical Index"}));
    ASSERT_EQ(define(db, "City", {"City"}), 1);
    EXPECT_EQ(isamgetindex(db, "City")->number, 1);
}

TEST_F(IsamDatabases, IndexDefinitionsThatAreRefused) {
    IsamDatabase* db = create();
    ASSERT_EQ(define(db, "Primary", {"Name"}), 1);
    struct Case {
        const char* name;
        std::vector<const char*> fields;
        int error;
    };
    // One byte longer than the 472-character name accepted at the end of this test, so the two
    // cases pin the key-length limit exactly.
    std::string longname(473, 'i');
    const Case cases[] = {
        {"physical index", {"Name"}, kIsamErrDuplicateIndex},
        {"PRIMARY", {"City"}, kIsamErrDuplicateIndex},
        {"Other", {"City", "Street"}, kIsamErrUnknownField},
        {longname.c_str(), {"Name", "City"}, kIsamErrKeyTooLong},  // 485 bytes: over the cbt limit
    };
    for (const Case& c : cases) {
        // Each refused definition returns -1 and sets isamerrno; the `<< c.name` tells which case
        // failed.
        EXPECT_EQ(define(db, c.name, c.fields), -1) << c.name;
        EXPECT_EQ(isamerrno, c.error) << c.name;
    }
    // Refused definitions leave nothing behind: only the earlier Primary remains beside the
    // physical index.
    EXPECT_EQ(list(isamindexnames(db)), (Names{"Primary", "Physical Index"}));
    std::string fits(472, 'i');  // 484 bytes
    EXPECT_EQ(define(db, fits.c_str(), {"Name", "City"}), 1);
}

TEST_F(IsamDatabases, OneHundredAndTwentySevenIndexesAtMost) {
    IsamDatabase* db = create();
    // 127 defined indexes plus the physical one give the 128 that are read back after reopening.
    for (int i = 1; i <= 127; ++i) {
        ASSERT_EQ(define(db, ("i" + std::to_string(i)).c_str(), {"Name"}), 1) << i;
    }
    EXPECT_EQ(define(db, "one more", {"Name"}), -1);
    EXPECT_EQ(isamerrno, kIsamErrTooManyIndexes);
    // Index numbers that differ in a letter's case bit (65 and 97) keep their keys apart.
    Fields f({"a", "b"});
    // One record puts a key of that record into all 128 indexes.
    ASSERT_EQ(isamadd(db, nullptr, f.list()), 1);
    ASSERT_EQ(isamclose(db), 1);
    // Reopening reads every definition back from the index file.
    db = isamopen(file("addr").c_str());
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(db->nindexes, 128);
    for (IsamIndex* i = db->indexes; i != nullptr; i = i->next) {
        ASSERT_EQ(isamfirst(db, i), 1) << i->name;
        // With one record, the first step lands on it and the next returns -3 in every index, so
        // no index sees another index's key.
        ASSERT_EQ(isamnext(db, i), -3) << i->name;
    }
    EXPECT_TRUE(isamcheck(file("addr").c_str()).ok());
}

TEST_F(IsamDatabases, IndexesAreBuiltOverExistingRecords) {
    IsamDatabase* db = create();
    // The records are added in the order c, a, b, so the order of Primary below comes from its
    // keys and not from the order of insertion.
    for (const char* name : {"c", "a", "b"}) {
        Fields f({name, "x"});
        ASSERT_EQ(isamadd(db, nullptr, f.list()), 1);
    }
    // The index is defined inside a hold; after release the data descriptor is closed (-1), yet
    // the new index stays usable.
    ASSERT_EQ(isamhold(db), 1);
    ASSERT_EQ(define(db, "Primary", {"Name"}), 1);
    ASSERT_EQ(isamflush(db), 1);
    ASSERT_EQ(isamrelease(db), 1);
    EXPECT_EQ(db->datafd, -1);
    IsamIndex* primary = isamgetindex(db, "Primary");
    EXPECT_EQ(primary->state, 1);  // on its first record
    int result;
    // Primary was built over the three existing records and starts on "a", the smallest Name.
    EXPECT_EQ(readcurrent(db, primary, &result), (Names{"a", "x"}));
    // Building Primary does not move the physical index, which stays at state -3.
    EXPECT_EQ(isamgetindex(db, kIsamPhysicalIndex)->state, -3);
    EXPECT_TRUE(isamcheck(file("addr").c_str()).ok());
}

TEST_F(IsamDatabases, RebuildingKeepsEveryIndexAndTracksEveryFreeBlock) {
    IsamDatabase* db = create();
    for (const char* name : {"c", "a", "d", "b"}) {
        // "a" and "b" get city "y", while "c" and "d" get "x", so Place orders the records
        // differently from Primary.
        Fields f({name, name[0] < 'c' ? "y" : "x"});
        ASSERT_EQ(isamadd(db, nullptr, f.list()), 1);
    }
    IsamIndex* physical = isamgetindex(db, kIsamPhysicalIndex);
    ASSERT_EQ(isamfirst(db, physical), 1);
    // The physical index starts at the first record written, "c", so deleting it frees the first
    // block of the data file.
    ASSERT_EQ(isamdelete(db, physical), 1);  // "c": a free block at the start
    // Clearing leaves that block untracked; the indexes are made again over the records.
    ASSERT_EQ(isamclearindexes(db, 512, 1), 1);
    ASSERT_EQ(define(db, "Primary", {"Name"}), 1);
    ASSERT_EQ(define(db, "Place", {"City", "Name"}), 1);
    ASSERT_EQ(isamflush(db), 1);
    // After clearing and defining again, the check finds that one freed block with no entry
    // tracking it.
    EXPECT_EQ(isamcheck(file("addr").c_str()).untracked.size(), 1u);
    // The record keys of the index file, in its order, as (key, record offset).
    auto recordkeys = [&] {
        std::vector<std::pair<std::string, int32_t>> keys;
        for (const CbtCheckEntry& e : cbtcheck(file("addr.IDX").c_str(), isamcompare).entries) {
            const uint8_t kind = uint8_t(e.key[0]);
            // Kind 0 marks definition keys, as the key of the physical index in the first test
            // shows; kinds from kFreeByPosition up are skipped too, leaving the keys that point at
            // records.
            if (kind != 0 && kind < kFreeByPosition) keys.emplace_back(e.key, e.recordPointer);
        }
        return keys;
    };
    const auto keys = recordkeys();
    // Three live records (a, d, b) in two defined indexes give six keys; the physical index adds
    // none in this range.
    ASSERT_EQ(keys.size(), 6u);

    // Rebuilding keeps every name and number and the same record keys, and it now tracks the
    // untracked free block.
    ASSERT_EQ(isamrebuildindexes(db), 1);
    ASSERT_EQ(isamflush(db), 1);
    EXPECT_EQ(list(isamindexnames(db)), (Names{"Primary", "Place", "Physical Index"}));
    EXPECT_EQ(isamgetindex(db, "Primary")->number, 1);
    EXPECT_EQ(isamgetindex(db, "Place")->number, 2);
    IsamCheckResult check = isamcheck(file("addr").c_str());
    EXPECT_TRUE(check.ok());
    EXPECT_TRUE(check.untracked.empty());
    EXPECT_EQ(recordkeys(), keys);
    EXPECT_EQ(isamclose(db), 1);
}

TEST_F(IsamDatabases, UnknownIndexNamesAndMissingIndexFiles) {
    IsamDatabase* db = create();
    ASSERT_EQ(define(db, "Primary", {"Name"}), 1);
    EXPECT_EQ(isamgetindex(db, "Secondary"), nullptr);
    EXPECT_EQ(isamerrno, kIsamErrUnknownIndex);
    ASSERT_EQ(isamclose(db), 1);
    // With the index file gone, opening still succeeds but reports kIsamErrCorrupt and offers the
    // physical index alone.
    unlink(file("addr.IDX").c_str());
    db = isamopen(file("addr").c_str());
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(isamerrno, kIsamErrCorrupt);
    EXPECT_EQ(list(isamindexnames(db)), (Names{"Physical Index"}));
    EXPECT_EQ(isamgetindex(db, "Primary"), nullptr);
    EXPECT_EQ(isamerrno, kIsamErrCorrupt);
    EXPECT_NE(isamgetindex(db, kIsamPhysicalIndex), nullptr);
    // Defining fails with kIsamErrCbt until clearing writes a new index file; after that the
    // definition succeeds.
    EXPECT_EQ(define(db, "Primary", {"Name"}), -1);
    EXPECT_EQ(isamerrno, kIsamErrCbt);
    ASSERT_EQ(isamclearindexes(db, 512, 1), 1);
    ASSERT_EQ(define(db, "Primary", {"Name"}), 1);
    EXPECT_NE(isamgetindex(db, "Primary"), nullptr);
}

TEST_F(IsamDatabases, ClearingWithoutLeaveToOverwriteClosesTheIndexSide) {
    IsamDatabase* db = create();
    ASSERT_EQ(define(db, "Primary", {"Name"}), 1);
    // Without leave to overwrite, clearing fails and leaves the index side closed: no index, not
    // even the physical one, remains.
    EXPECT_EQ(isamclearindexes(db, 512, 0), -1);
    EXPECT_EQ(isamerrno, kIsamErrOverwrite);
    EXPECT_EQ(db->nindexes, 0);
    EXPECT_EQ(list(isamindexnames(db)), Names{});
    EXPECT_EQ(isamgetindex(db, kIsamPhysicalIndex), nullptr);
    Fields f({"a", "b"});
    // Adding needs the free-space keys in the index file, so it fails while that file is closed.
    EXPECT_EQ(isamadd(db, nullptr, f.list()), -1);  // no space can be looked for
    EXPECT_EQ(isamerrno, kIsamErrCbt);
    // Close reports the error yet still takes the database off the open list.
    EXPECT_EQ(isamclose(db), -1);
    EXPECT_EQ(isamerrno, kIsamErrCbt);
    EXPECT_EQ(openlist, nullptr);
    // Closing and opening again repairs it.
    db = isamopen(file("addr").c_str());
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(isamerrno, 0);
    EXPECT_NE(isamgetindex(db, "Primary"), nullptr);
}

// Clearing replaces the index file whatever became of the index side before.
TEST_F(IsamDatabases, ClearingWithLeaveToOverwriteWorksOnAClosedIndexSide) {
    IsamDatabase* db = create();
    ASSERT_EQ(define(db, "Primary", {"Name"}), 1);
    EXPECT_EQ(isamclearindexes(db, 512, 0), -1);
    EXPECT_EQ(isamerrno, kIsamErrOverwrite);
    // A clear that follows the failed one writes a new index file, and the database then works in
    // full.
    ASSERT_EQ(isamclearindexes(db, 512, 1), 1);
    ASSERT_EQ(define(db, "Primary", {"Name"}), 1);
    Fields f({"a", "b"});
    EXPECT_EQ(isamadd(db, nullptr, f.list()), 1);
    EXPECT_EQ(isamclose(db), 1);
    EXPECT_TRUE(isamcheck(file("addr").c_str()).ok());
}

TEST_F(IsamDatabases, IndexFilesAreCreatedWithBlocksThePoolCanHold) {
    // The pool is set up for 512-byte blocks, so index files with larger blocks are refused,
    // whether created or cleared.
    ASSERT_EQ(isaminit(5, 512), 1);
    const char* fields[] = {"Name", nullptr};
    EXPECT_EQ(isamcreate(file("big").c_str(), 1024, fields), nullptr);
    EXPECT_EQ(isamerrno, kIsamErrBlockSize);
    // The refusal comes before either file is made.
    EXPECT_FALSE(std::filesystem::exists(file("big.DB")));
    EXPECT_FALSE(std::filesystem::exists(file("big.IDX")));
    IsamDatabase* db = isamcreate(file("small").c_str(), 256, fields);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(isamclearindexes(db, 1024, 1), -1);
    EXPECT_EQ(isamerrno, kIsamErrBlockSize);
}

TEST_F(IsamDatabases, ADatabaseIsInUseUnderAnyOfItsNames) {
    IsamDatabase* db = create();
    ASSERT_NE(db, nullptr);
    Fields f({"a", "b"});
    ASSERT_EQ(isamadd(db, nullptr, f.list()), 1);
    // The hard link gives the open data file a second name.
    std::filesystem::create_hard_link(file("addr.DB"), file("other.DB"));
    // Case, an extension and extra dots in the name, and the hard link all reach the open
    // database, so each open is refused as in use.
    for (const char* name : {"addr", "ADDR.QV", "addr.x.y", "other"}) {
        EXPECT_EQ(isamopen(file(name).c_str()), nullptr) << name;
        EXPECT_EQ(isamerrno, kIsamErrInUse) << name;
    }
    // Creating under one of those names is refused too, and the data file keeps its record block.
    EXPECT_EQ(create("ADDR.QV"), nullptr);
    EXPECT_EQ(isamerrno, kIsamErrInUse);
    EXPECT_EQ(readblocks(file("addr.DB")).size(), 1u);  // not emptied
}

TEST_F(IsamDatabases, ExistingFilesAreFoundWithoutRegardToCase) {
    IsamDatabase* db = create("addr");
    Fields f({"a", "b"});
    ASSERT_EQ(isamadd(db, nullptr, f.list()), 1);
    ASSERT_EQ(isamclose(db), 1);
    // Renaming changes only the case of each name, so opening has to find both files without
    // regard to case.
    std::filesystem::rename(file("addr.DB"), file("addr.db"));
    std::filesystem::rename(file("addr.IDX"), file("Addr.Idx"));
    db = isamopen(file("ADDR.QV").c_str());
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(isamerrno, 0);
    // The paths kept are the spellings found on disk, not the spelling passed in.
    EXPECT_EQ(std::string(db->datapath), file("addr.db"));
    EXPECT_EQ(std::string(db->indexpath), file("Addr.Idx"));
    // Clearing writes over the same file instead of making a second file spelled ADDR.IDX.
    ASSERT_EQ(isamclearindexes(db, 512, 1), 1);  // the same index file, replaced
    EXPECT_EQ(std::string(db->indexpath), file("Addr.Idx"));
    EXPECT_FALSE(std::filesystem::exists(file("ADDR.IDX")));
}

TEST_F(IsamDatabases, OpenFailuresLeaveNothingOpen) {
    EXPECT_EQ(isamopen(file("missing").c_str()), nullptr);
    EXPECT_EQ(isamerrno, kIsamErrNotFound);
    // A name ending in a slash has no file part and gets kIsamErrName; neither failure leaves a
    // database on the open list.
    EXPECT_EQ(isamopen(file("dir/").c_str()), nullptr);
    EXPECT_EQ(isamerrno, kIsamErrName);
    EXPECT_EQ(openlist, nullptr);
    const char* fields[] = {"Name", nullptr};
    // A missing directory makes the create fail with kIsamErrFile.
    EXPECT_EQ(isamcreate(file("no/such/dir/addr").c_str(), 512, fields), nullptr);
    EXPECT_EQ(isamerrno, kIsamErrFile);
}

TEST_F(IsamDatabases, CloseWritesEverythingOut) {
    IsamDatabase* db = create();
    ASSERT_EQ(define(db, "Primary", {"Name"}), 1);
    // Fifty records are added with no flush, so only close can write them out.
    for (int i = 0; i < 50; ++i) {
        Fields f({"n" + std::to_string(i), "c"});
        ASSERT_EQ(isamadd(db, nullptr, f.list()), 1);
    }
    ASSERT_EQ(isamclose(db), 1);
    IsamCheckResult check = isamcheck(file("addr").c_str());
    EXPECT_TRUE(check.ok());
    // The two indexes checked are Primary and the physical index.
    EXPECT_EQ(check.records, 50);
    EXPECT_EQ(check.indexes, 2);
}

TEST_F(IsamDatabases, AReadOnlyDatabaseIsReadButNeverWritten) {
    IsamDatabase* db = nullptr;
    createabc(&db);
    // isamreadonly gives 0 for a writable database and an errno value for a read-only one.
    EXPECT_EQ(isamreadonly(db), 0);
    ASSERT_EQ(isamclose(db), 1);
    const std::string data = readbytes(file("addr.DB"));
    const std::string index = readbytes(file("addr.IDX"));

    // The whole directory is made read-only; the test is skipped where that cannot be arranged.
    ReadOnlyPath readOnly(file(""));
    if (!readOnly.unavailable().empty()) GTEST_SKIP() << readOnly.unavailable();
    db = isamopen(file("addr").c_str());
    ASSERT_NE(db, nullptr) << isamerrmsg(isamerrno);
    EXPECT_EQ(isamerrno, 0);
    EXPECT_TRUE(isamreadonly(db) == EROFS || isamreadonly(db) == EACCES) << isamreadonly(db);
    // Browsing and searching by every index.
    IsamIndex* primary = isamgetindex(db, "Primary");
    ASSERT_NE(primary, nullptr);
    EXPECT_EQ(isamlast(db, primary), 1);
    const char* key[] = {"b", "2", nullptr};
    EXPECT_EQ(isamfind(db, primary, key), 2);
    char buffer[64];
    const char* fields[3] = {};
    ASSERT_EQ(isamread(db, primary, fields, buffer, sizeof buffer), 1);
    EXPECT_STREQ(fields[0], "b");
    EXPECT_EQ(isamhold(db), 1);
    EXPECT_EQ(isamfirst(db, isamgetindex(db, "Physical Index")), 1);
    EXPECT_EQ(isamrelease(db), 1);
    // Every change is refused before it touches a file.
    Fields record({"d", "4"});
    const char* keyFields[] = {"City", nullptr};
    // Each change is tried in turn and must fail with kIsamErrNotAllowed.
    const std::vector<std::pair<const char*, std::function<int()>>> changes = {
        {"add", [&] { return isamadd(db, primary, record.list()); }},
        {"update", [&] { return isamupdate(db, primary, record.list()); }},
        {"delete", [&] { return isamdelete(db, primary); }},
        {"define", [&] { return isamdefineindex(db, "ByCity", keyFields); }},
        {"clear", [&] { return isamclearindexes(db, 512, 1); }},
        {"rebuild", [&] { return isamrebuildindexes(db); }},
    };
    for (const auto& [what, change] : changes) {
        EXPECT_EQ(change(), -1) << what;
        EXPECT_EQ(isamerrno, kIsamErrNotAllowed) << what;
    }
    // The refused define leaves just the two existing indexes.
    EXPECT_EQ(list(isamindexnames(db)).size(), 2u);
    EXPECT_EQ(isamflush(db), 1);
    EXPECT_EQ(isamclose(db), 1);
    // Flush and close on a read-only database succeed, and both files are left byte for byte as
    // they were.
    EXPECT_EQ(readbytes(file("addr.DB")), data);
    EXPECT_EQ(readbytes(file("addr.IDX")), index);
}

TEST_F(IsamDatabases, AnIndexFileThatRefusesWritingMakesTheDatabaseReadOnly) {
    IsamDatabase* db = nullptr;
    createabc(&db);
    ASSERT_EQ(isamclose(db), 1);
    // Only the index file is made read-only, yet the whole database counts as read-only while its
    // indexes stay readable.
    ReadOnlyPath readOnly(file("addr.IDX"));
    if (!readOnly.unavailable().empty()) GTEST_SKIP() << readOnly.unavailable();
    db = isamopen(file("addr").c_str());
    ASSERT_NE(db, nullptr);
    EXPECT_TRUE(isamreadonly(db) == EROFS || isamreadonly(db) == EACCES) << isamreadonly(db);
    EXPECT_NE(isamgetindex(db, "Primary"), nullptr);
    EXPECT_EQ(isamclose(db), 1);
}

}  // namespace
