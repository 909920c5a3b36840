/*
 * Tests the process-wide frame of the ISAM layer: the error-message table, the one-time start and
 * its refusal of a second call, the pool and key buffer that a first create makes on its own,
 * `isamterm` closing every open database so that a new start can follow, the identity checks on
 * database and index handles, and the exit hook that writes out what a process leaves open. Most
 * tests run in the `IsamTest` fixture and build paths with its `file` helper. The exit test runs
 * its writer in a child process and checks the files from the parent.
 */
#include "frame.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "isamcheck.h"
#include "isamtest.h"

namespace {

// Numbers outside the table give one shared text, both just past its ends (-1 and 23) and at the
// extremes of a 16-bit value.
TEST(IsamMessages, EntriesAcrossTheTableAndOutsideIt) {
    struct Case {
        int number;
        const char* text;
    };
    const Case cases[] = {
        {0, "No Isam error"},
        {1, "Invalid database handle"},
        {3, "Database in use; cannot perform operation"},
        {7, "Error reading or writing file"},
        {11, "Key too long for current buffer size"},
        {12, "Isam index file possibly corrupted"},
        {15, "Cannot rename data base"},
        {19, "Cannot copy database to itself"},
        {21, "Cannot overwrite existing index file"},
        {22, "isaminit already called"},
        {-1, "Unknown isam error number"},
        {23, "Unknown isam error number"},
        {-32768, "Unknown isam error number"},
        {32767, "Unknown isam error number"},
    };
    // Streaming the number into the failure message names the case that failed.
    for (const Case& c : cases) EXPECT_STREQ(isamerrmsg(c.number), c.text) << c.number;
}

using IsamFrame = IsamTest;

// A second `isaminit` is refused even with other parameters, and the pool keeps the first call's
// six buffers of 1024 bytes.
TEST_F(IsamFrame, SecondInitFailsAndChangesNothing) {
    ASSERT_EQ(isaminit(6, 1024), 1);
    EXPECT_EQ(isamerrno, 0);
    EXPECT_EQ(isaminit(5, 512), -1);
    EXPECT_EQ(isamerrno, kIsamErrInitialised);
    EXPECT_EQ(cbtblocksize(), 1024);
    EXPECT_EQ(cbtbuffers(), 6);
}

// No `isaminit` runs first: the block size is 0 until `isamcreate` makes a pool of 8192 blocks of
// 512 bytes. The key buffer takes that block size, and the layer then counts as started.
TEST_F(IsamFrame, OpenSetsUpALargePoolOf512ByteBlocksAndTheKeyBuffer) {
    const char* fields[] = {"Name", nullptr};
    ASSERT_EQ(cbtblocksize(), 0);
    IsamDatabase* db = isamcreate(file("addr.qv").c_str(), 512, fields);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(cbtblocksize(), 512);
    EXPECT_EQ(cbtbuffers(), 8192);
    EXPECT_EQ(keybuf.capacity, 512);
    EXPECT_EQ(isaminit(5, 512), -1);
    EXPECT_EQ(isamerrno, kIsamErrInitialised);
}

// After `isamterm` the open list, the key buffer and the pool are all gone, and the new start's
// key buffer follows the new 1024-byte blocks rather than the old 512.
TEST_F(IsamFrame, TermClosesEveryDatabaseAndCanBeFollowedByAnotherStart) {
    const char* fields[] = {"Name", nullptr};
    ASSERT_NE(isamcreate(file("a").c_str(), 512, fields), nullptr);
    ASSERT_NE(isamcreate(file("b").c_str(), 512, fields), nullptr);
    EXPECT_EQ(isamterm(), 1);
    EXPECT_EQ(isamerrno, 0);
    EXPECT_EQ(openlist, nullptr);
    EXPECT_EQ(keybuf.data, nullptr);
    EXPECT_EQ(cbtblocksize(), 0);
    // The layer starts again, with a key buffer of the new pool's block size.
    ASSERT_EQ(isaminit(4, 1024), 1);
    IsamDatabase* db = isamopen(file("a").c_str());
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(keybuf.capacity, 1024);
}

TEST_F(IsamFrame, TermReportsTheFirstFailedCloseAndStillClosesAll) {
    const char* fields[] = {"Name", nullptr};
    IsamDatabase* a = isamcreate(file("a").c_str(), 512, fields);
    ASSERT_NE(isamcreate(file("b").c_str(), 512, fields), nullptr);
    // Refused to overwrite, `a` is left with its index side closed: closing it fails.
    ASSERT_EQ(isamclearindexes(a, 512, 0), -1);
    // The close of `a` fails, so `isamterm` returns -1 with the cbt-level error, but it still
    // empties the open list and drops the pool, so `b` is closed too.
    EXPECT_EQ(isamterm(), -1);
    EXPECT_EQ(isamerrno, kIsamErrCbt);
    EXPECT_EQ(openlist, nullptr);
    EXPECT_EQ(cbtblocksize(), 0);
}

// With no pool made yet, `isamterm` fails at the cbt level.
TEST_F(IsamFrame, TermWithoutAPoolReportsTheCbtLevel) {
    EXPECT_EQ(isamterm(), -1);
    EXPECT_EQ(isamerrno, kIsamErrCbt);
}

TEST_F(IsamFrame, HandlesAreCheckedByIdentity) {
    const char* fields[] = {"Name", nullptr};
    IsamDatabase* a = isamcreate(file("a").c_str(), 512, fields);
    IsamDatabase* b = isamcreate(file("b").c_str(), 512, fields);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // `physicalb` is a valid index of `b`, so each refusal below comes from its not belonging to
    // `a`.
    IsamIndex* physicalb = isamgetindex(b, kIsamPhysicalIndex);
    ASSERT_NE(physicalb, nullptr);
    Fields record({"x"});
    // Set to 7 beforehand so that a refused `isamreclen` can be seen to leave it untouched.
    int16_t length = 7;

    // An index of another database: error 2, nothing moves or changes.
    struct IndexCall {
        const char* what;
        int (*call)(IsamDatabase*, IsamIndex*);
    };
    const IndexCall calls[] = {
        {"first", isamfirst},     {"last", isamlast},       {"next", isamnext},
        {"prev", isamprev},       {"delete", isamdelete},   {"mark", isammark},
        {"restore", isamrestore},
    };
    for (const IndexCall& c : calls) {
        EXPECT_EQ(c.call(a, physicalb), -1) << c.what;
        EXPECT_EQ(isamerrno, kIsamErrIndexHandle) << c.what;
    }
    EXPECT_EQ(isamfind(a, physicalb, record.list()), -1);
    EXPECT_EQ(isamupdate(a, physicalb, record.list()), -1);
    EXPECT_EQ(isamreclen(a, physicalb, &length), -1);
    EXPECT_EQ(length, 7);
    EXPECT_EQ(isamindexfields(a, physicalb), nullptr);
    EXPECT_EQ(isamerrno, kIsamErrIndexHandle);
    // Adding through another database's index is refused before anything is written.
    EXPECT_EQ(isamadd(a, physicalb, record.list()), -1);
    EXPECT_EQ(isamerrno, kIsamErrIndexHandle);
    // An empty data file shows that no record block was written before the handle check failed.
    EXPECT_EQ(readblocks(file("a.DB")).size(), 0u);

    // A closed database: error 1 everywhere.
    ASSERT_EQ(isamclose(b), 1);
    // The pointer `b` now names no open database: the check goes by identity, so every call below
    // refuses it instead of using it.
    EXPECT_EQ(isamclose(b), -1);
    EXPECT_EQ(isamerrno, kIsamErrDatabaseHandle);
    EXPECT_EQ(isamfieldcount(b), -1);
    EXPECT_EQ(isamfieldnames(b), nullptr);
    EXPECT_EQ(isamindexnames(b), nullptr);
    EXPECT_EQ(isamgetindex(b, kIsamPhysicalIndex), nullptr);
    EXPECT_EQ(isamflush(b), -1);
    EXPECT_EQ(isamadd(b, nullptr, record.list()), -1);
    EXPECT_EQ(isamclearindexes(b, 512, 1), -1);
    EXPECT_EQ(isamhold(b), -1);
    EXPECT_EQ(isamrelease(b), -1);
    EXPECT_EQ(isamerrno, kIsamErrDatabaseHandle);
    const char* names[] = {"Name", nullptr};
    EXPECT_EQ(isamdefineindex(b, "Primary", names), -1);
    EXPECT_EQ(isamerrno, kIsamErrDatabaseHandle);
}

// Creates a database, adds a record and exits without closing anything.
void addandexit(const std::string& name) {
    const char* fields[] = {"Name", nullptr};
    IsamDatabase* db = isamcreate(name.c_str(), 512, fields);
    const char* primary[] = {"Name", nullptr};
    Fields record({"Smith"});
    bool added = db != nullptr && isamdefineindex(db, "Primary", primary) == 1 &&
                 isamadd(db, nullptr, record.list()) == 1;
    // Nothing is closed before exiting, so the files are complete only if the exit hook closes and
    // writes out the database.
    std::exit(added ? 0 : 1);
}

// The exit hook: what a process leaves open at a normal exit is closed and written out.
TEST_F(IsamFrame, TermRunsAtNormalExit) {
    std::string name = file("addr");
    // The child process runs `addandexit`, and the parent then checks the files it left.
    EXPECT_EXIT(addandexit(name), ::testing::ExitedWithCode(0), "");
    IsamCheckResult check = isamcheck(name.c_str());
    EXPECT_TRUE(check.ok()) << check.problems.front();
    EXPECT_EQ(check.records, 1);
    // Two indexes are counted, `Primary` among them, and the one added record is found.
    EXPECT_EQ(check.indexes, 2);
}

}  // namespace
