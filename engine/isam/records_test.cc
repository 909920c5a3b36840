// The record operations and positioning, one entry point and one rule at a time.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "frame.h"
#include "isamcheck.h"
#include "isamtest.h"
#include "keys.h"

namespace {

using Values = std::vector<std::string>;

class IsamRecords : public IsamTest {
protected:
    void SetUp() override {
        const char* names[] = {"Name", "City", nullptr};
        db_ = isamcreate(file("addr").c_str(), 512, names);
        ASSERT_NE(db_, nullptr);
        primary_ = define("Primary", "Name");
        physical_ = isamgetindex(db_, kIsamPhysicalIndex);
    }

    IsamIndex* define(const char* name, const char* field) {
        const char* fields[] = {field, nullptr};
        EXPECT_EQ(isamdefineindex(db_, name, fields), 1);
        return isamgetindex(db_, name);
    }

    void add(const Values& v, IsamIndex* idx = nullptr) {
        Fields fields(v);
        ASSERT_EQ(isamadd(db_, idx, fields.list()), 1) << isamerrno;
    }

    Values read(IsamIndex* idx) {
        int result;
        Values v = readcurrent(db_, idx, &result);
        EXPECT_EQ(result, 1);
        return v;
    }

    int find(IsamIndex* idx, const Values& v) {
        Fields fields(v);
        return isamfind(db_, idx, fields.list());
    }

    std::string data() { return file("addr.DB"); }

    void expectsound() {
        ASSERT_EQ(isamflush(db_), 1);
        IsamCheckResult check = isamcheck(file("addr").c_str());
        for (const std::string& p : check.problems) ADD_FAILURE() << p;
    }

    IsamDatabase* db_ = nullptr;
    IsamIndex* primary_ = nullptr;
    IsamIndex* physical_ = nullptr;
};

TEST_F(IsamRecords, AnEmptyIndexIsAtItsEnds) {
    int16_t length = 9;
    EXPECT_EQ(isamfirst(db_, primary_), -3);
    EXPECT_EQ(isamnext(db_, primary_), -3);
    EXPECT_EQ(isamreclen(db_, primary_, &length), -3);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(isamlast(db_, primary_), -2);
    EXPECT_EQ(isamprev(db_, primary_), -2);
    char buffer[8];
    const char* fields[3];
    EXPECT_EQ(isamread(db_, primary_, fields, buffer, sizeof buffer), -2);
    EXPECT_EQ(isamfirst(db_, physical_), -3);
    EXPECT_EQ(isamnext(db_, physical_), -3);
    EXPECT_EQ(isamerrno, 0);
}

TEST_F(IsamRecords, ThePhysicalIndexOnlyWalksForward) {
    add({"a", "b"});
    Fields fields({"a", "b"});
    struct Call {
        const char* what;
        int result;
    };
    const Call calls[] = {
        {"last", isamlast(db_, physical_)},       {"prev", isamprev(db_, physical_)},
        {"find", isamfind(db_, physical_, fields.list())},
        {"mark", isammark(db_, physical_)},       {"restore", isamrestore(db_, physical_)},
    };
    for (const Call& c : calls) EXPECT_EQ(c.result, -1) << c.what;
    EXPECT_EQ(isamerrno, kIsamErrNotAllowed);
    EXPECT_EQ(isamfirst(db_, physical_), 1);
    EXPECT_EQ(read(physical_), (Values{"a", "b"}));
    EXPECT_EQ(isamnext(db_, physical_), -3);
    EXPECT_EQ(isamnext(db_, physical_), -3);
}

TEST_F(IsamRecords, RestoreNeedsAMarkAndDeleteACurrentRecord) {
    add({"a", "b"});
    EXPECT_EQ(isamrestore(db_, primary_), -1);
    EXPECT_EQ(isamerrno, kIsamErrCbt);
    EXPECT_EQ(isamdelete(db_, primary_), -1);  // defining the index left it on its first record
    EXPECT_EQ(isamerrno, kIsamErrNoCurrent);
    EXPECT_EQ(isamfirst(db_, primary_), 1);
    EXPECT_EQ(isammark(db_, primary_), 1);
    EXPECT_EQ(isamnext(db_, primary_), -3);
    EXPECT_EQ(isamrestore(db_, primary_), 1);
    EXPECT_EQ(read(primary_), (Values{"a", "b"}));
    EXPECT_EQ(isamdelete(db_, physical_), -1);
    EXPECT_EQ(isamerrno, kIsamErrNoCurrent);
}

TEST_F(IsamRecords, ABufferSmallerThanTheRecordCutsItShort) {
    add({"Smith", "Springfield"});
    ASSERT_EQ(isamfirst(db_, primary_), 1);
    struct Case {
        uint16_t size;
        std::vector<const char*> fields;
    };
    const Case cases[] = {
        {40, {"Smith", "Springfield"}},
        {18, {"Smith", "Springfield"}},  // the application's size: the record's length
        {8, {"Smith", "S"}},
        {6, {"Smith", nullptr}},
        {3, {"Sm", nullptr}},
        {1, {nullptr, nullptr}},
    };
    for (const Case& c : cases) {
        char buffer[40];
        const char* fields[3] = {"x", "x", "x"};
        ASSERT_EQ(isamread(db_, primary_, fields, buffer, c.size), 1);
        for (int i = 0; i < 2; ++i) {
            if (c.fields[size_t(i)] == nullptr) {
                EXPECT_EQ(fields[i], nullptr) << c.size;
            } else {
                EXPECT_STREQ(fields[i], c.fields[size_t(i)]) << c.size;
            }
        }
        EXPECT_EQ(fields[2], nullptr);
    }
    const char* fields[3];
    EXPECT_EQ(isamread(db_, primary_, fields, nullptr, 0), 1);
    EXPECT_EQ(fields[0], nullptr);
}

TEST_F(IsamRecords, FindMatchesKeysAndThenWholeRecords) {
    for (const Values& v : std::vector<Values>{{"Anna", "a"}, {"Bob", "x"}, {"bob", "y"},
                                               {"Carl", "c"}, {"", "empty"}}) {
        add(v);
    }
    struct Case {
        Values searched;
        int result;
        Values current;  // empty when the index is at an end
    };
    const Case cases[] = {
        {{"BOB", "Y"}, 2, {"bob", "y"}},
        {{"bob", "x"}, 2, {"Bob", "x"}},
        {{"Bob", "z"}, 3, {"Carl", "c"}},  // both Bobs read, neither equal
        {{"Bo", "x"}, 3, {"Bob", "x"}},    // absent key: the next greater record
        {{"", "empty"}, 2, {"", "empty"}},
        {{"Carl", "q"}, -3, {}},           // the key's records were the last
        {{"Zed", "x"}, -3, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(find(primary_, c.searched), c.result) << c.searched[0] << "/" << c.searched[1];
        if (!c.current.empty()) {
            EXPECT_EQ(read(primary_), c.current);
        }
    }
    EXPECT_EQ(isamfirst(db_, primary_), 1);
    EXPECT_EQ(read(primary_), (Values{"", "empty"}));  // an empty key field sorts first
}

TEST_F(IsamRecords, OfRecordsDifferingOnlyInCaseTheFirstInTheIndexIsFound) {
    add({"abc", "x"});
    add({"ABC", "X"});
    EXPECT_EQ(find(primary_, {"Abc", "x"}), 2);
    EXPECT_EQ(read(primary_), (Values{"abc", "x"}));
    EXPECT_EQ(isamnext(db_, primary_), 1);
    EXPECT_EQ(read(primary_), (Values{"ABC", "X"}));
}

TEST_F(IsamRecords, TheLastRecordDeletedThroughItsIndexLeavesItAfterTheLast) {
    add({"a", "1"});
    add({"b", "2"});
    ASSERT_EQ(isamlast(db_, primary_), 1);
    ASSERT_EQ(isamdelete(db_, primary_), 1);
    EXPECT_EQ(primary_->state, -3);
    EXPECT_EQ(isamprev(db_, primary_), 1);
    EXPECT_EQ(read(primary_), (Values{"a", "1"}));
    expectsound();
}

TEST_F(IsamRecords, DeletingMovesTheIndexToTheNextRecordAndThePhysicalIndexOn) {
    add({"a", "1"});
    add({"b", "2"});
    add({"c", "3"});
    ASSERT_EQ(isamfirst(db_, physical_), 1);
    ASSERT_EQ(isamfirst(db_, primary_), 1);
    ASSERT_EQ(isamdelete(db_, primary_), 1);
    EXPECT_EQ(read(primary_), (Values{"b", "2"}));
    EXPECT_EQ(read(physical_), (Values{"b", "2"}));
    ASSERT_EQ(isamnext(db_, primary_), 1);
    ASSERT_EQ(isamdelete(db_, primary_), 1);
    EXPECT_EQ(primary_->state, -3);
    EXPECT_EQ(physical_->state, -3);  // it moved on from "b" past the deleted "c"
    expectsound();
}

TEST_F(IsamRecords, ShorterRecordsStayAndGiveTheirTailBackLongerOnesMove) {
    add({"aaaa", "bbbb"});  // body 10
    add({"z", "z"});
    ASSERT_EQ(isamfirst(db_, primary_), 1);
    struct Case {
        Values values;
        int16_t word;    // the length word left at offset 14
        int16_t after;   // the length word after the record, 0 when it moved
    };
    const Case cases[] = {
        {{"aaa", "bbbb"}, 10, 4},   // 1 shorter: slack
        {{"aaaa", "bb"}, 10, 4},    // 2 shorter: slack
        {{"a", "bbbb"}, 7, -1},     // 3 shorter: a free block of 1 follows
        {{"a", "b"}, 4, -1},        // 3 shorter again: the tail is freed on its own
        {{"a", "bbbbbbbb"}, -4, 0}, // longer: moved, the old block is freed
    };
    for (const Case& c : cases) {
        Fields fields(c.values);
        ASSERT_EQ(isamupdate(db_, primary_, fields.list()), 1) << isamerrno;
        std::vector<DataBlock> blocks = readblocks(data());
        ASSERT_FALSE(blocks.empty());
        EXPECT_EQ(blocks[0].offset, 14);
        EXPECT_EQ(blocks[0].word, c.word) << c.values[0] << c.values[1];
        if (c.after != 0) {
            EXPECT_EQ(blocks[1].word, c.after);
        }
        EXPECT_EQ(read(primary_), c.values);
        EXPECT_EQ(read(physical_), c.values);
    }
    // The moved record was appended; the Physical Index stands on its new place.
    EXPECT_EQ(physical_->recaddr, readblocks(data()).back().offset);
    EXPECT_NE(physical_->recaddr, 14);
    expectsound();
}

TEST_F(IsamRecords, UpdateNeedsACurrentRecord) {
    Fields fields({"a", "b"});
    EXPECT_EQ(isamupdate(db_, primary_, fields.list()), -3);  // left by defining the index
    EXPECT_EQ(isamerrno, 0);
    EXPECT_EQ(isamupdate(db_, physical_, fields.list()), -3);  // defining walked it to the end
}

TEST_F(IsamRecords, RecordsThatCannotBeStoredAreRefusedBeforeWriting) {
    add({"a", "b"});
    std::string before = readbytes(data());
    struct Case {
        Values values;
        int error;
    };
    const Case cases[] = {
        {{"x", std::string(32766, 'n')}, kIsamErrFile},      // body 32769
        {{std::string(484, 'k'), "b"}, kIsamErrKeyTooLong},  // key 486: over the cbt limit
        {{std::string(483, 'k'), "b"}, kIsamErrKeyTooLong},  // key 485
    };
    for (const Case& c : cases) {
        Fields fields(c.values);
        EXPECT_EQ(isamadd(db_, nullptr, fields.list()), -1);
        EXPECT_EQ(isamerrno, c.error);
        ASSERT_EQ(isamfirst(db_, primary_), 1);
        EXPECT_EQ(isamupdate(db_, primary_, fields.list()), -1);
        EXPECT_EQ(isamerrno, c.error);
        EXPECT_EQ(readbytes(data()), before);
    }
    // A search key longer than the key buffer is refused and moves nothing.
    EXPECT_EQ(find(primary_, {std::string(600, 'k'), ""}), -1);
    EXPECT_EQ(isamerrno, kIsamErrKeyTooLong);
    EXPECT_EQ(read(primary_), (Values{"a", "b"}));
    add({std::string(482, 'k'), "b"});  // a key of 484 bytes is accepted
    // A body of 32767 bytes too, where no index refuses its key.
    ASSERT_EQ(isamclearindexes(db_, 512, 1), 1);
    add({std::string(32765, 'n'), ""});
    EXPECT_EQ(readblocks(data()).back().word, 32767);
}

TEST_F(IsamRecords, AddPositionsOnlyTheIndexItIsGiven) {
    add({"m", "1"});
    ASSERT_EQ(isamfirst(db_, primary_), 1);
    add({"a", "2"});
    EXPECT_EQ(read(primary_), (Values{"m", "1"}));
    add({"z", "3"}, primary_);
    EXPECT_EQ(read(primary_), (Values{"z", "3"}));
    add({"q", "4"}, physical_);
    EXPECT_EQ(read(physical_), (Values{"q", "4"}));
    EXPECT_EQ(isamnext(db_, physical_), -3);
}

// Free-space entries can fill the end of a leaf that is not the last one; the last record of the
// index before them is still found.
TEST_F(IsamRecords, LastPassesOverFreeSpaceEntriesOfAnEarlierLeaf) {
    for (int i = 0; i < 200; ++i) add({"k" + std::to_string(1000 + i), "c"});
    ASSERT_EQ(isamfirst(db_, physical_), 1);
    for (int i = 0; i < 200; i += 2) {
        ASSERT_EQ(isamdelete(db_, physical_), 1);  // every other record, from the first
        if (i < 198) {
            ASSERT_EQ(isamnext(db_, physical_), 1);
        }
    }
    // The layout the rule is for: searching past the index lands on a free-space entry, and
    // the entry before it is one too.
    CbtHandle* probe = cbtopen(db_->indexpath, isamcompare);
    ASSERT_NE(probe, nullptr);
    uint8_t beyond = uint8_t(primary_->number + 1);
    int32_t value;
    ASSERT_EQ(cbtfind(probe, &beyond, 1, &value), 3);
    ASSERT_EQ(cbtprev(probe, &value), 1);
    uint8_t first;
    ASSERT_EQ(cbtgetkey(probe, &first, 1), 1);
    EXPECT_GE(first, kFreeByPosition);
    ASSERT_EQ(cbtclose(probe), 1);

    EXPECT_EQ(isamlast(db_, primary_), 1);
    EXPECT_EQ(read(primary_), (Values{"k1199", "c"}));
    ASSERT_EQ(isamnext(db_, primary_), -3);
    EXPECT_EQ(isamprev(db_, primary_), 1);
    EXPECT_EQ(read(primary_), (Values{"k1199", "c"}));
    expectsound();
}

TEST_F(IsamRecords, FlushWritesFreeSpaceEntriesWithThePhysicalIndexAlone) {
    ASSERT_EQ(isamclearindexes(db_, 512, 1), 1);
    physical_ = isamgetindex(db_, kIsamPhysicalIndex);
    add({"a", "1"});
    add({"b", "2"});
    ASSERT_EQ(isamfirst(db_, physical_), 1);
    ASSERT_EQ(isamdelete(db_, physical_), 1);
    ASSERT_EQ(isamflush(db_), 1);
    IsamCheckResult check = isamcheck(file("addr").c_str());
    EXPECT_TRUE(check.ok());
    EXPECT_EQ(check.freeblocks, 1);
    EXPECT_TRUE(check.untracked.empty());
}

TEST_F(IsamRecords, IndexesOnAnUpdatedRecordStayOnIt) {
    IsamIndex* city = define("City", "City");
    add({"a", "3"});
    add({"b", "1"});
    add({"c", "2"});
    ASSERT_EQ(find(city, {"a", "3"}), 2);
    ASSERT_EQ(find(primary_, {"a", "3"}), 2);
    Fields changed({"a", "0"});
    ASSERT_EQ(isamupdate(db_, primary_, changed.list()), 1);
    EXPECT_EQ(read(city), (Values{"a", "0"}));
    EXPECT_EQ(read(primary_), (Values{"a", "0"}));
    EXPECT_EQ(isamnext(db_, city), 1);
    EXPECT_EQ(read(city), (Values{"b", "1"}));
}

TEST_F(IsamRecords, AnIndexBeforeItsFirstRecordStaysThereWhenAnotherRecordIsDeleted) {
    IsamIndex* city = define("City", "City");
    add({"a", "1"});
    add({"b", "2"});
    add({"c", "3"});
    ASSERT_EQ(isamfirst(db_, city), 1);
    ASSERT_EQ(isamprev(db_, city), -2);  // its cursor is on the last record key of Primary
    ASSERT_EQ(isamfirst(db_, primary_), 1);
    ASSERT_EQ(isamdelete(db_, primary_), 1);
    EXPECT_EQ(city->state, -2);
    EXPECT_EQ(isamnext(db_, city), 1);
    EXPECT_EQ(read(city), (Values{"b", "2"}));
}

TEST_F(IsamRecords, MarkAndRestoreAnswerWhereTheCursorReallyIs) {
    IsamIndex* city = define("City", "City");
    add({"a", "1"});
    add({"b", "2"});
    ASSERT_EQ(isamlast(db_, primary_), 1);
    ASSERT_EQ(isamnext(db_, primary_), -3);  // its cursor is on the first record key of City
    EXPECT_EQ(isammark(db_, primary_), 1);
    int result;
    readcurrent(db_, primary_, &result);
    EXPECT_EQ(result, -3);
    ASSERT_EQ(isamlast(db_, primary_), 1);
    EXPECT_EQ(isammark(db_, primary_), 1);
    // The marked record goes; the mark follows to the next entry, which is City's.
    ASSERT_EQ(find(city, {"b", "2"}), 2);
    ASSERT_EQ(isamdelete(db_, city), 1);
    EXPECT_EQ(isamrestore(db_, primary_), -3);
    readcurrent(db_, primary_, &result);
    EXPECT_EQ(result, -3);
    EXPECT_EQ(isamprev(db_, primary_), 1);
    EXPECT_EQ(read(primary_), (Values{"a", "1"}));
}

// Opened without its index file, a database can add records but gives no space back.
// A data file taken away while the database is open: every writing operation fails before it
// writes anything, and the database takes changes again once the file is back.
TEST_F(IsamRecords, WritesToADataFileTakenAwayFailBeforeWriting) {
    add({"a", "1"});
    ASSERT_EQ(isamflush(db_), 1);
    const std::string kept = data() + ".kept";
    struct Case {
        const char* what;
        void (*takeaway)(const std::string& path);
        int16_t addError;  // update and delete report 10 in both cases
    };
    const Case cases[] = {
        {"deleted", [](const std::string& path) { unlink(path.c_str()); }, kIsamErrFile},
        {"replaced by a directory",
         [](const std::string& path) {
             unlink(path.c_str());
             ASSERT_EQ(mkdir(path.c_str(), 0777), 0);
         },
         kIsamErrNotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(isamfirst(db_, primary_), 1);
        ASSERT_EQ(link(data().c_str(), kept.c_str()), 0);
        const std::string before = readbytes(kept);
        c.takeaway(data());
        Fields f({"b", "2"});
        EXPECT_EQ(isamadd(db_, nullptr, f.list()), -1);
        EXPECT_EQ(isamerrno, c.addError);
        EXPECT_EQ(isamupdate(db_, primary_, f.list()), -1);
        EXPECT_EQ(isamerrno, kIsamErrNotFound);
        EXPECT_EQ(isamdelete(db_, primary_), -1);
        EXPECT_EQ(isamerrno, kIsamErrNotFound);
        EXPECT_EQ(readbytes(kept), before);
        std::filesystem::remove_all(data());
        ASSERT_EQ(rename(kept.c_str(), data().c_str()), 0);
        add({"c", "3"});  // no change was left failed
        ASSERT_EQ(isamflush(db_), 1);
    }
    expectsound();
}

TEST_F(IsamRecords, WithoutTheIndexFileNothingIsFreed) {
    add({"aaaa", "b"});
    ASSERT_EQ(isamclose(db_), 1);
    unlink(file("addr.IDX").c_str());
    db_ = isamopen(file("addr").c_str());
    ASSERT_NE(db_, nullptr);
    EXPECT_EQ(isamerrno, kIsamErrCorrupt);
    physical_ = isamgetindex(db_, kIsamPhysicalIndex);
    ASSERT_EQ(isamfirst(db_, physical_), 1);
    std::string before = readbytes(data());
    for (const Values& v : std::vector<Values>{{"aaaaaaaa", "b"}, {"a", "b"}}) {
        Fields fields(v);
        EXPECT_EQ(isamupdate(db_, physical_, fields.list()), -1);
        EXPECT_EQ(isamerrno, kIsamErrCbt);
        EXPECT_EQ(readbytes(data()), before);
    }
    EXPECT_EQ(isamdelete(db_, physical_), -1);
    EXPECT_EQ(isamerrno, kIsamErrCbt);
    EXPECT_EQ(readbytes(data()), before);
    Fields slack({"aaa", "b"});  // 1 shorter: no space to give back
    EXPECT_EQ(isamupdate(db_, physical_, slack.list()), 1);
    EXPECT_EQ(read(physical_), (Values{"aaa", "b"}));
    add({"new", "x"});
    EXPECT_EQ(readblocks(data()).size(), 2u);
}

}  // namespace
