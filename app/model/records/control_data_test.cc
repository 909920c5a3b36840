// The record buffer against a real database: the FieldList it hands over always has one string
// per field of the database, and a read replaces the blocks only when a record is current.
#include "control_data.h"

#include <gtest/gtest.h>

#include "engine/cbt/cbt.h"
#include "engine/isam/isam.h"
#include "testsupport/temp_dir.h"

namespace {

// Each test gets a fresh three-field database in its own directory, with a Primary index on Name;
// TearDown closes it and calls isamterm.
class ControlDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* fields[] = {"Name", "Member", "Note", nullptr};
        db_ = isamcreate(dir_.file("people.qv").c_str(), 512, fields);
        ASSERT_NE(db_, nullptr);
        const char* key[] = {"Name", nullptr};
        ASSERT_EQ(isamdefineindex(db_, "Primary", key), 1);
        primary_ = isamgetindex(db_, "Primary");
        ASSERT_NE(primary_, nullptr);
    }
    void TearDown() override {
        isamclose(db_);
        isamterm();
    }
    void Add(std::vector<const char*> record) {
        ASSERT_EQ(isamadd(db_, nullptr, record.data()), 1);
    }

    TempDir dir_;
    IsamDatabase* db_ = nullptr;
    IsamIndex* primary_ = nullptr;
};

TEST_F(ControlDataTest, FieldSlotsAreTheIdsOfFields) {
    // Ids 100 to 199 map to slots 0 to 99; anything outside that range is -1.
    EXPECT_EQ(FieldSlot(100), 0);
    EXPECT_EQ(FieldSlot(199), 99);
    EXPECT_EQ(FieldSlot(99), -1);
    EXPECT_EQ(FieldSlot(200), -1);
    EXPECT_EQ(FieldSlot(65535), -1);
}

TEST_F(ControlDataTest, LockGivesExactlyOneStringPerDatabaseField) {
    ControlData data;
    data.blocks[0] = "Ann";
    data.blocks[1] = "\x01";
    // Only two of the three database fields are held.
    data.count = 2;  // a form that lost its third field
    // The third block was never set, so it is passed as "", and the list has 3 strings plus a
    // null, 4 entries.
    LockControlData(&data, isamfieldcount(db_));
    ASSERT_EQ(data.fields.size(), 4u);
    EXPECT_STREQ(data.fields[0], "Ann");
    EXPECT_STREQ(data.fields[1], "\x01");
    EXPECT_STREQ(data.fields[2], "");
    EXPECT_EQ(data.fields[3], nullptr);
    // The database accepts the list, which shows it has one string for each field.
    EXPECT_EQ(isamadd(db_, primary_, data.fields.data()), 1);
    UnlockControlData(&data);
    EXPECT_TRUE(data.fields.empty());
}

TEST_F(ControlDataTest, ReadCurrentFillsEverySlotOfTheRecord) {
    Add({"Bob", "", "likes tea", nullptr});
    // Added after Bob, but the Primary index puts Ann first.
    Add({"Ann", "\x01", "", nullptr});
    ControlData data;
    // The count comes from the database's three fields.
    PrepareForRead(db_, &data);
    EXPECT_EQ(data.count, 3);
    ASSERT_EQ(isamfirst(db_, primary_), 1);
    ASSERT_EQ(ReadCurrent(db_, primary_, &data), 1);
    EXPECT_EQ(data.blocks[0], "Ann");
    EXPECT_EQ(data.blocks[1], "\x01");
    EXPECT_EQ(data.blocks[2], "");
    ASSERT_EQ(isamnext(db_, primary_), 1);
    ASSERT_EQ(ReadCurrent(db_, primary_, &data), 1);
    EXPECT_EQ(data.blocks[0], "Bob");
    EXPECT_EQ(data.blocks[1], "");
    EXPECT_EQ(data.blocks[2], "likes tea");
}

TEST_F(ControlDataTest, ReadWithoutACurrentRecordKeepsTheSlots) {
    Add({"Ann", "", "", nullptr});
    ControlData data;
    data.count = 3;
    data.blocks = {"Zed", "", "typed"};
    const char* key[] = {"Zed", "", "typed", nullptr};
    // The key names no stored record, so afterwards no record is current.
    ASSERT_EQ(isamfind(db_, primary_, key), -3);
    // The typed values in the slots survive the failed read.
    EXPECT_NE(ReadCurrent(db_, primary_, &data), 1);
    EXPECT_EQ(data.blocks[0], "Zed");
    EXPECT_EQ(data.blocks[2], "typed");
}

}  // namespace
