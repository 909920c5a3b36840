/*
 * Tests CreateDatabaseFiles against real files in a temporary folder. Each test builds a layout of
 * controls and creates the database, then either reopens it through the ISAM layer to check the
 * field list, the "Primary" index and the bitmap store, or checks what was reported.
 */
#include "database_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "engine/cbt/cbt.h"
#include "engine/isam/isam.h"
#include "testsupport/temp_dir.h"
#include "form_fields.h"

namespace {

using Names = std::vector<std::string>;

// Copies a null-terminated list of names; a null list gives an empty one.
Names List(const char* const* names) {
    Names out;
    for (; names != nullptr && *names != nullptr; ++names) out.push_back(*names);
    return out;
}

// Builds a layout record of the given class and text with its style set; the control id is
// whatever MakeLayoutRecord assigns.
LayoutRecord Control(const char* className, const char* text, uint32_t style) {
    LayoutRecord record = MakeLayoutRecord(className, text);
    record.style = style;
    return record;
}

class DatabaseFilesTest : public ::testing::Test {
protected:
    // Ends the ISAM layer after each test, but only while cbtblocksize() reports a nonzero size.
    void TearDown() override {
        if (cbtblocksize() != 0) isamterm();
    }
    std::string path(const char* name) const { return dir_.file(name); }

    TempDir dir_;
};

TEST_F(DatabaseFilesTest, FieldsInRecordOrderAndPrimaryOnTheFirst) {
    Layout layout;
    layout.controls = {
        Control("static", "Name:", 0x50000000),
        Control("edit", "Last name", 0x50810000),
        Control("button", "Address block", 0x50000007),  // a group box is no field
        Control("edit", "A very long field name", 0x50810000),
        Control("Button", "Member", 0x50010003),
    };
    // Of the five controls, only the two edits and the "Member" button become fields. Spaces
    // become underscores, and the long name is cut to 14 bytes, giving "A_very_long_fi".
    const DatabaseFilesResult result = CreateDatabaseFiles(path("friends.qv"), layout);
    ASSERT_TRUE(result.ok);
    EXPECT_FALSE(result.hasBitmapStore);
    EXPECT_FALSE(std::filesystem::exists(path("friends.qvn")));

    IsamDatabase* db = isamopen(path("friends.qv").c_str());
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(List(isamfieldnames(db)), (Names{"Last_name", "A_very_long_fi", "Member"}));
    IsamIndex* primary = isamgetindex(db, "Primary");
    ASSERT_NE(primary, nullptr);
    EXPECT_EQ(List(isamindexfields(db, primary)), (Names{"Last_name"}));
    // There are two names: "Primary" and the physical index that the ISAM layer also lists.
    EXPECT_EQ(List(isamindexnames(db)).size(), 2u);  // with the "Physical Index"
    isamclose(db);
}

TEST_F(DatabaseFilesTest, FieldsFollowTheirControlIdsOnceRearranged) {
    // Saved again after the fields swapped places: the records are in position order, the ids
    // are those of the first save.
    Layout layout;
    layout.controls = {Control("edit", "Town", 0x50810000), Control("edit", "Name", 0x50810000)};
    // The record order is Town then Name, but the ids are 101 and 100. The fields follow the ids,
    // so Name comes first and gets "Primary".
    layout.controls[0].controlId = 101;
    layout.controls[1].controlId = 100;
    ASSERT_TRUE(CreateDatabaseFiles(path("moved.qv"), layout).ok);
    IsamDatabase* db = isamopen(path("moved.qv").c_str());
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(List(isamfieldnames(db)), (Names{"Name", "Town"}));
    EXPECT_EQ(List(isamindexfields(db, isamgetindex(db, "Primary"))), (Names{"Name"}));
    isamclose(db);
}

TEST_F(DatabaseFilesTest, BitmapFieldGetsAnEmptyStore) {
    Layout layout;
    layout.controls = {Control("edit", "Name", 0x50810000), Control("bitmap", "Photo", 0x50010000)};
    // An existing store with content must come back empty, with size 0.
    std::ofstream(path("pets.qvn")) << "an old store";
    const DatabaseFilesResult result = CreateDatabaseFiles(path("pets.qv"), layout);
    ASSERT_TRUE(result.ok);
    EXPECT_TRUE(result.hasBitmapStore);
    EXPECT_EQ(std::filesystem::file_size(path("pets.qvn")), 0u);
}

TEST_F(DatabaseFilesTest, StoreThatCannotBeMadeIsReported) {
    Layout layout;
    layout.controls = {Control("Bitmap", "Photo", 0x50010000)};
    // A folder with the store's name makes opening the store for writing fail.
    ASSERT_TRUE(std::filesystem::create_directory(path("cats.qvn")));
    const DatabaseFilesResult result = CreateDatabaseFiles(path("cats.qv"), layout);
    EXPECT_FALSE(result.ok);
    // 4 is the message number the test expects for a store that cannot be written; the text
    // carries the store's full path.
    EXPECT_EQ(result.message, 4);
    EXPECT_EQ(result.text, "Can't write the file " + path("cats.qvn"));
}

TEST_F(DatabaseFilesTest, NoFieldsTooManyFieldsOrADatabaseInUseFail) {
    Layout labels;
    labels.controls = {Control("static", "Just a label", 0x50000000)};
    EXPECT_FALSE(CreateDatabaseFiles(path("labels.qv"), labels).ok);
    // A layout without fields leaves no data file behind.
    EXPECT_FALSE(std::filesystem::exists(path("labels.DB")));

    Layout many;
    // Counting i from 0 to 99 gives 100 fields, one over the limit; dropping the last one leaves
    // 99, which succeeds.
    for (size_t i = 0; i <= kMaxDatabaseFields; ++i) {
        many.controls.push_back(Control("edit", ("F" + std::to_string(i)).c_str(), 0x50810000));
    }
    EXPECT_FALSE(CreateDatabaseFiles(path("many.qv"), many).ok);
    many.controls.pop_back();
    EXPECT_TRUE(CreateDatabaseFiles(path("many.qv"), many).ok);

    // The database is open: the ISAM layer refuses, and nothing is reported here.
    IsamDatabase* open = isamopen(path("many.qv").c_str());
    ASSERT_NE(open, nullptr);
    // While the database is open, creating it again fails inside the ISAM layer. The result
    // carries message 0, and isamerrno is left at 3.
    const DatabaseFilesResult again = CreateDatabaseFiles(path("many.qv"), many);
    EXPECT_FALSE(again.ok);
    EXPECT_EQ(again.message, 0);
    EXPECT_EQ(isamerrno, 3);
    isamclose(open);
}

}  // namespace
