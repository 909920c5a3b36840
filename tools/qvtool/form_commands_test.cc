/*
 * Tests form new, form show and create through the qvtool fixture. They check the layout form new
 * writes for the People form, the option lists it refuses, the --force rules of form new and
 * create, the ordering of fields by id at create, and the messages for missing and short
 * definitions.
 */
#include <gtest/gtest.h>

#include "app/model/definitions/form_fields.h"
#include "app/model/definitions/layout_file.h"
#include "qvtool_test_util.h"

namespace {

using FormTest = QvtoolTest;

TEST_F(FormTest, NewLaysOutTopToBottomAndNumbersAsAFirstSave) {
    MakePeople();
    Layout layout;
    ASSERT_TRUE(ReadLayoutFile(Path("people.qv"), &layout).ok());
    EXPECT_EQ(layout.header.title, "People");
    EXPECT_NE(layout.header.font.size, kFontBlockSize);  // the default form font
    struct Expected {
        std::string className;
        std::string text;
        std::string fieldName;
        uint32_t style;
        uint16_t id;
    };
    // Each edit and bitmap field has its label on its left, on its row; a check box carries its
    // own text.
    const std::vector<Expected> expected = {
        {"static", "Members", "Members", 0x50000000, 65535},
        {"edit", "First name", "First_name", 0x50810000, 100},
        {"static", "First name:", "First_name:", 0x50000000, 65533},
        {"edit", "Last name", "Last_name", 0x50810000, 101},
        {"static", "Last name:", "Last_name:", 0x50000000, 65531},
        {"edit", "City", "City", 0x50810000, 102},
        {"static", "City:", "City:", 0x50000000, 65529},
        {"button", "Member", "Member", 0x50010003, 103},
        {"static", "Photo:", "Photo:", 0x50000000, 65527},
        {"Bitmap", "Photo", "Photo", 0x50010000, 104},
    };
    // Fields take ids 100 to 104 in reading order and other statics count down by 2 from 65535. An
    // edit's label, 3 pixels lower, follows its edit, while the bitmap's label, on its row and to
    // its left, comes first.
    ASSERT_EQ(layout.controls.size(), expected.size());
    const LayoutRecord* previousField = nullptr;
    for (size_t i = 0; i < expected.size(); ++i) {
        const LayoutRecord& c = layout.controls[i];
        EXPECT_EQ(c.className, expected[i].className);
        EXPECT_EQ(c.text, expected[i].text);
        EXPECT_EQ(c.fieldName, expected[i].fieldName);
        EXPECT_EQ(c.style, expected[i].style) << i;
        EXPECT_EQ(c.controlId, expected[i].id) << i;
        // A label ends in ':'; Photo's field is the next record, every other label's field the one
        // before.
        if (c.text.back() == ':') {
            const LayoutRecord& field = c.text == "Photo:" ? layout.controls[i + 1]
                                                           : layout.controls[i - 1];
            // The label ends left of its field, and its top lies within the field's height.
            EXPECT_LT(c.x + c.width, field.x) << c.text;
            EXPECT_LT(c.y, field.y + field.height) << c.text;
            EXPECT_GE(c.y, field.y) << c.text;
        } else if (c.controlId < 65000) {
            if (previousField != nullptr) {
                EXPECT_GE(c.y, previousField->y + previousField->height);
                EXPECT_EQ(c.x, previousField->x);  // one column
            }
            previousField = &c;
        }
    }
    const std::string shown = Ok({"form", "show", Path("people.qv")});
    EXPECT_NE(shown.find("title     People\n"), std::string::npos);
    // The id column shows the control id, 103 for the check box.
    EXPECT_NE(shown.find("   103  button  0x50010003"), std::string::npos) << shown;
    EXPECT_NE(shown.find("65535  static"), std::string::npos);
    EXPECT_NE(shown.find("First name:"), std::string::npos);
}

TEST_F(FormTest, NewRefusesWhatNoSaveWouldWriteAndWritesNothing) {
    const std::string path = Path("f.qv");
    std::vector<std::string> tooMany = {"form", "new", path};
    // 106 labels, one past the 105-control limit, two arguments each.
    for (int i = 0; i < 106; ++i) tooMany.insert(tooMany.end(), {"--label", "x"});
    // Refused in turn: no field, City and city, names sharing their first 14 bytes, an empty name,
    // and too many controls.
    const std::vector<std::vector<std::string>> refused = {
        {"form", "new", path, "--label", "Only a label"},
        {"form", "new", path, "--edit", "City", "--check", "city"},
        {"form", "new", path, "--edit", "A rather long name 1", "--edit", "A rather long name 2"},
        {"form", "new", path, "--edit", ""},
        tooMany,
    };
    for (const auto& args : refused) {
        Outcome outcome = Run(args);
        EXPECT_ONE_LINE_FAILURE(outcome, "form new");
        // args[4] tells which case wrote a file.
        EXPECT_FALSE(std::filesystem::exists(path)) << args[4];
    }
    EXPECT_EQ(Run(refused[0]).err,
              "qvtool form new: Could not save the layout. No data fields exist.\n");
}

TEST_F(FormTest, NewKeepsAnExistingFileUnlessForced) {
    MakePeople();
    const auto before = Snapshot();
    // The upper-case name still finds people.qv; the snapshot shows nothing changed.
    Outcome outcome = Run({"form", "new", Path("PEOPLE.QV"), "--edit", "Other"});
    EXPECT_ONE_LINE_FAILURE(outcome, "form new");
    EXPECT_EQ(Snapshot(), before);
    Ok({"form", "new", Path("people.qv"), "--edit", "Other", "--force"});
    EXPECT_NE(ReadBytes(Path("people.qv")), before.at("people.qv"));
}

// A definition whose controls were moved after its first save: the records are in reading order,
// the ids in the order of that save. The database's fields follow the ids.
TEST_F(FormTest, CreateOrdersTheFieldsByTheirIds) {
    Layout layout;
    // Written in y order Town, Name, Zip, with ids 101, 100, 102.
    for (auto [text, id, y] :
         {std::tuple{"Town", 101, 10}, std::tuple{"Name", 100, 50}, std::tuple{"Zip", 102, 90}}) {
        LayoutRecord record = MakeLayoutRecord("edit", text);
        record.controlId = static_cast<uint16_t>(id);
        record.y = static_cast<int16_t>(y);
        layout.controls.push_back(record);
    }
    ASSERT_TRUE(WriteLayoutFile(Path("moved.qv"), layout).ok());
    Ok({"create", Path("moved.qv")});
    const std::string info = Ok({"info", Path("moved")});
    // info lists the fields by id, Name first, and Name keys the primary index.
    EXPECT_NE(info.find("  0  Name  (text)\n  1  Town  (text)\n  2  Zip  (text)\n"),
              std::string::npos)
        << info;
    EXPECT_NE(info.find("Primary: Name\n"), std::string::npos);
    // No bitmap field, so no picture store.
    EXPECT_FALSE(std::filesystem::exists(Path("moved.qvn")));

    // Ids that no save gives are refused.
    layout.controls[0].controlId = 0;
    ASSERT_TRUE(WriteLayoutFile(Path("bad.qv"), layout).ok());
    Outcome outcome = Run({"create", Path("bad.qv")});
    EXPECT_ONE_LINE_FAILURE(outcome, "create");
    EXPECT_FALSE(std::filesystem::exists(Path("bad.DB")));
}

TEST_F(FormTest, CreateKeepsAnExistingDatabaseUnlessForced) {
    const std::string db = MakePeople();
    AddPeople(db);
    const auto before = Snapshot();
    Outcome outcome = Run({"create", db + ".qv"});
    EXPECT_ONE_LINE_FAILURE(outcome, "create");
    EXPECT_EQ(Snapshot(), before);
    // The .db name with --force replaces the filled database with an empty one.
    Ok({"create", db + ".db", "--force"});
    EXPECT_EQ(Rows(Ok({"list", db})).size(), 0u);
}

TEST_F(FormTest, MissingOrShortDefinitionsFailWithTheirMessage) {
    // 100 zero bytes, too short for a definition.
    WriteBytes(Path("short.qv"), std::string(100, '\0'));
    const std::string missing = "Error 2 opening " + Path("none.qv") + ".";
    const std::string shortFile = "Can't read the file '" + Path("short.qv") + "'";
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"form", "show", Path("none.qv")}, "qvtool form show: " + missing},
        {{"form", "show", Path("short.qv")}, "qvtool form show: " + shortFile},
        {{"create", Path("none.qv")}, "qvtool create: " + missing},
        {{"create", Path("short.qv")}, "qvtool create: " + shortFile},
    };
    for (const auto& [args, line] : cases) {
        Outcome outcome = Run(args);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.err, line + "\n");
    }
    // A definition that cannot be read leaves no data file.
    EXPECT_FALSE(std::filesystem::exists(Path("short.DB")));
}

}  // namespace
