// Changes that do not end: the process dies before `isamflush`, or the change fails or is
// abandoned. The database comes back as it was before the change, passing the checker.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "testsupport/file_size_limit.h"
#include "isamcheck.h"
#include "isamtest.h"

namespace {

using Values = std::vector<std::string>;

class IsamJournal : public IsamTest {
protected:
    void SetUp() override {
        IsamDatabase* db = nullptr;
        ASSERT_NO_FATAL_FAILURE(createabc(&db));
        ASSERT_EQ(isamclose(db), 1);
        before_ = readbytes(file("addr.DB"));
    }

    // Every record through Primary, first fields.
    Values names(IsamDatabase* db) {
        IsamIndex* primary = isamgetindex(db, "Primary");
        Values found;
        int result = 1;
        for (int r = isamfirst(db, primary); r == 1; r = isamnext(db, primary)) {
            found.push_back(readcurrent(db, primary, &result).at(0));
        }
        return found;
    }

    // The database as the next open finds it, after `change` ran on it in a process that died
    // before flushing.
    Values afterDying(const std::function<void(IsamDatabase*)>& change) {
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

    std::string before_;
};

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
        [](IsamDatabase* db) {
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

TEST_F(IsamJournal, AnAbandonedChangeIsUndoneWhenTheDatabaseCloses) {
    IsamDatabase* db = isamopen(file("addr").c_str());
    ASSERT_NE(db, nullptr);
    Fields f({"d", "4"});
    ASSERT_EQ(isamadd(db, nullptr, f.list()), 1);
    isamabandon(db);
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
        EXPECT_EQ(isamflush(db), -1);
        EXPECT_EQ(isamclose(db), -1);
        db = isamopen(file("addr").c_str());
        ASSERT_NE(db, nullptr);
        EXPECT_NE(isamerrno, 0);
        EXPECT_EQ(isamreadonly(db), EFBIG);
        EXPECT_EQ(isamgetindex(db, "Primary"), nullptr);
        EXPECT_EQ(isamadd(db, nullptr, f.list()), -1);
        EXPECT_EQ(readbytes(file("addr.DB")), before_);
        EXPECT_EQ(isamclose(db), 1);
        EXPECT_TRUE(std::filesystem::exists(file("addr.qvj")));
    }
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
    IsamDatabase* db = isamcreate(file("addr").c_str(), 512, fields);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(isamerrno, 0);
    EXPECT_EQ(isamclose(db), 1);
    EXPECT_TRUE(isamcheck(file("addr").c_str()).ok());
}

}  // namespace
