// Counting the records of an index and the place of its current record, in every position the
// index can stand in, against the place known from the walk that put it there; the index stands
// where it stood afterwards.
#include "record_count.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/isam/isam.h"
#include "testsupport/temp_dir.h"

namespace {

class RecordCountTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* fields[] = {"Name", "City", nullptr};
        db_ = isamcreate(dir_.file("towns.qv").c_str(), 512, fields);
        ASSERT_NE(db_, nullptr);
        const char* key[] = {"Name", nullptr};
        ASSERT_EQ(isamdefineindex(db_, "Primary", key), 1);
        primary_ = isamgetindex(db_, "Primary");
        physical_ = isamgetindex(db_, "Physical Index");
        ASSERT_NE(primary_, nullptr);
    }
    void TearDown() override {
        isamclose(db_);
        isamterm();
    }
    void AddNamed(int n) {
        // Stored in an order unlike the index's, so that the two walks differ.
        for (int i = 0; i < n; ++i) {
            const std::string name = "n" + std::to_string((i * 37) % 1000 + 1000);
            const char* record[] = {name.c_str(), "x", nullptr};
            ASSERT_EQ(isamadd(db_, nullptr, record), 1);
        }
    }
    std::string CurrentName(IsamIndex* idx) {
        char buffer[64];
        const char* fields[3] = {};
        if (isamread(db_, idx, fields, buffer, sizeof buffer) != 1) return "";
        return fields[0];
    }

    TempDir dir_;
    IsamDatabase* db_ = nullptr;
    IsamIndex* primary_ = nullptr;
    IsamIndex* physical_ = nullptr;
};

TEST_F(RecordCountTest, AnEmptyIndexHoldsNoRecordsAndNoPlace) {
    EXPECT_EQ(CountRecords(db_, primary_), 0);
    EXPECT_EQ(CountRecords(db_, physical_), 0);
    EXPECT_EQ(PlaceOfCurrent(db_, primary_, 0), 0);
}

TEST_F(RecordCountTest, EveryPlaceOfBothKindsOfIndexAndThePositionKept) {
    constexpr int kRecords = 150;  // several leaves
    AddNamed(kRecords);
    for (IsamIndex* idx : {primary_, physical_}) {
        EXPECT_EQ(CountRecords(db_, idx), kRecords);
        int place = 0;
        for (int r = isamfirst(db_, idx); r == 1; r = isamnext(db_, idx)) {
            ++place;
            const std::string before = CurrentName(idx);
            ASSERT_EQ(PlaceOfCurrent(db_, idx, kRecords), place);
            ASSERT_EQ(CountRecords(db_, idx), kRecords);
            ASSERT_EQ(CurrentName(idx), before) << "the walk moved the index";
        }
        EXPECT_EQ(place, kRecords);
        // Run off the end: no record is current, and none becomes current.
        EXPECT_EQ(PlaceOfCurrent(db_, idx, kRecords), 0);
        EXPECT_EQ(CurrentName(idx), "");
    }
}

}  // namespace
