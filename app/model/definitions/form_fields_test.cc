/*
 * Tests which controls count as fields, how field, database and title names come from texts, and
 * how SortAndNumberControls orders and numbers records, including a check against a plain
 * adjacent-exchange sort on random forms.
 */
#include "form_fields.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

TEST(FormFields, WhichControlsAreFields) {
    struct Case {
        std::string className;
        uint32_t style;
        bool field;
    };
    // The case of the class name never matters; for buttons only the low four style bits decide,
    // and a name must equal a class as a whole, not merely start with it.
    const std::vector<Case> cases = {
        {"edit", 0x50810000, true},
        {"Edit", 0, true},
        {"EDIT", 0x4, true},
        {"Bitmap", 0x50010000, true},
        {"bitmap", 0, true},
        {"button", 0x50010003, true},   // check box
        {"Button", 0x50010002, true},
        {"button", 0x50000007, false},  // group box
        {"button", 0x00000017, false},  // group box with an own bit above the low four
        {"button", 0x00000008, true},
        {"static", 0x50000000, false},
        {"Static", 0x50000007, false},
        {"", 0, false},
        {"edits", 0, false},
        {"editorial", 0, false},
        // Only the first 9 bytes of a class name are seen, as the record holds them.
        {"buttonxxxYYY", 3, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsFieldControl(c.className, c.style), c.field)
            << "class " << c.className << " style " << std::hex << c.style;
    }
    // Class names equal in their first 9 bytes are the same class.
    EXPECT_TRUE(SameClassName("staticxxxA", "staticxxx"));
}

TEST(FormFields, FieldNames) {
    struct Case {
        std::string text;
        std::string fieldName;
        std::string databaseName;
    };
    // Each text goes through MakeLayoutRecord, so fieldName comes from the stored text, and the
    // database name is then cut to 14 bytes: "Date_of_first_visit" keeps "Date_of_first_".
    const std::vector<Case> cases = {
        {"Name", "Name", "Name"},
        {"Last name", "Last_name", "Last_name"},
        {" a  b ", "_a__b_", "_a__b_"},
        {"", "", ""},
        {"Date of first visit", "Date_of_first_visit", "Date_of_first_"},
        {"Telephone work", "Telephone_work", "Telephone_work"},  // exactly 14
        // A name is cut at a character boundary: ü would take bytes 14 and 15.
        {"Kundennummer \xC3\xBC", "Kundennummer_\xC3\xBC", "Kundennummer_"},
        {"Stra\xC3\x9F" "e", "Stra\xC3\x9F" "e", "Stra\xC3\x9F" "e"},
    };
    for (const Case& c : cases) {
        const LayoutRecord record = MakeLayoutRecord(kEditClass, c.text);
        EXPECT_EQ(record.text, c.text);
        EXPECT_EQ(record.fieldName, c.fieldName) << c.text;
        EXPECT_EQ(DatabaseFieldName(record.fieldName), c.databaseName) << c.text;
    }
}

TEST(FormFields, RecordTextsKeepAt49Bytes) {
    // The text keeps its first 49 bytes, the class name its first 9, and the database name only
    // the first 14 bytes of the underscored text.
    const std::string longText = "A field text that is a good deal longer than forty-nine bytes";
    const LayoutRecord record = MakeLayoutRecord("buttonbutton", longText);
    EXPECT_EQ(record.className, "buttonbut");
    EXPECT_EQ(record.text, longText.substr(0, 49));
    EXPECT_EQ(record.fieldName, FieldNameFromText(longText.substr(0, 49)));
    EXPECT_EQ(DatabaseFieldName(record.fieldName), "A_field_text_t");
}

TEST(FormFields, TitleFromCaption) {
    // In the last case the cut to 49 bytes happens before the search, so the "(" at byte 60 is
    // never reached.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Friends(Database Definition)", "Friends"},
        {"Friends(Printer Definition)", "Friends"},
        {"Friends", "Friends"},
        {"Untitled(Database Definition)", "Untitled"},
        {"Costs (2024)(Database Definition)", "Costs "},
        {"(Database Definition)", ""},
        {std::string(60, 'T') + "(Database Definition)", std::string(49, 'T')},
    };
    for (const auto& [caption, title] : cases) EXPECT_EQ(TitleFromCaption(caption), title);
}

namespace {

// Builds a record as the form would: texts and field name through MakeLayoutRecord, then style,
// position and an id that defaults to 0 so that numbering shows.
LayoutRecord Control(const char* className, uint32_t style, int16_t x, int16_t y,
                     const std::string& text, uint16_t id = 0) {
    LayoutRecord record = MakeLayoutRecord(className, text);
    record.style = style;
    record.x = x;
    record.y = y;
    record.controlId = id;
    return record;
}

std::vector<std::string> Texts(const Layout& layout) {
    std::vector<std::string> texts;
    for (const LayoutRecord& record : layout.controls) texts.push_back(record.text);
    return texts;
}

std::vector<uint16_t> Ids(const Layout& layout) {
    std::vector<uint16_t> ids;
    for (const LayoutRecord& record : layout.controls) ids.push_back(record.controlId);
    return ids;
}

}  // namespace

TEST(SortAndNumberControls, FirstSaveNumbersFieldsInReadingOrder) {
    Layout layout;
    layout.controls = {
        Control(kEditClass, 0, 60, 40, "City"),            // created first, lies lower
        Control(kStaticClass, 0, 8, 40, "City:"),
        Control(kButtonClass, 7, 0, 0, "Group"),           // a group box is not a field
        Control(kEditClass, 0, 60, 10, "Name"),
        Control(kStaticClass, 0, 8, 10, "Name:"),
        Control(kButtonClass, 3, 60, 70, "Paid"),
        Control(kBitmapClass, 0, -20, 70, "Photo"),        // left of the form's edge
    };
    // Sorted by y then x: Group (0,0), Name: (8,10), Name (60,10), City: (8,40), City (60,40),
    // Photo (-20,70), Paid (60,70); the negative x puts Photo before Paid on its row.
    ASSERT_TRUE(SortAndNumberControls(&layout, true));
    EXPECT_EQ(Texts(layout), (std::vector<std::string>{"Group", "Name:", "Name", "City:", "City",
                                                        "Photo", "Paid"}));
    // Non-fields take 65535 minus their sorted position (Group 0, Name: 1, City: 3); the four
    // fields take 100 to 103 in reading order, the check box Paid included.
    EXPECT_EQ(Ids(layout), (std::vector<uint16_t>{65535, 65534, 100, 65532, 101, 102, 103}));

    // A second save of the same window keeps every id, wherever the controls have moved.
    layout.controls[4].y = -5;  // City moved to the top
    Layout again = layout;
    ASSERT_TRUE(SortAndNumberControls(&again, false));
    EXPECT_EQ(again.controls.front().text, "City");
    EXPECT_EQ(again.controls.front().controlId, 101);

    // Numbering the same layout for a first save twice gives the same ids.
    Layout twice = layout;
    // Putting City back at y 40 restores the sorted order, so renumbering reproduces the ids just
    // checked.
    twice.controls[4].y = 40;
    ASSERT_TRUE(SortAndNumberControls(&twice, true));
    EXPECT_EQ(Ids(twice), Ids(layout));
}

TEST(SortAndNumberControls, SamePositionKeepsEnumerationOrder) {
    Layout layout;
    layout.controls = {
        Control(kEditClass, 0, 5, 5, "third", 7),
        Control(kEditClass, 0, 5, 5, "fourth", 8),
        Control(kEditClass, 0, 4, 5, "second", 9),
        Control(kEditClass, 0, 5, -32768, "first", 10),
    };
    ASSERT_TRUE(SortAndNumberControls(&layout, false));
    // The y of -32768 sorts first as a signed value; "second" comes next on x 4 < 5; "third" and
    // "fourth" tie at (5,5) and keep their input order.
    EXPECT_EQ(Texts(layout), (std::vector<std::string>{"first", "second", "third", "fourth"}));
    // Without a first save the ids given by the caller travel with their records.
    EXPECT_EQ(Ids(layout), (std::vector<uint16_t>{10, 9, 7, 8}));  // not numbered
}

TEST(SortAndNumberControls, AFirstSaveNeedsAField) {
    Layout labels;
    labels.controls = {Control(kStaticClass, 0, 0, 0, "A"), Control(kButtonClass, 7, 0, 9, "B")};
    // A static and a group box are not fields, so a first save fails; an empty layout fails the
    // same way.
    EXPECT_FALSE(SortAndNumberControls(&labels, true));
    Layout none;
    EXPECT_FALSE(SortAndNumberControls(&none, true));
    EXPECT_TRUE(SortAndNumberControls(&labels, false));  // a saved definition or printer layout

    Layout checkBox;
    checkBox.controls = {Control(kStaticClass, 0, 0, 0, "A"), Control(kButtonClass, 3, 0, 9, "B")};
    ASSERT_TRUE(SortAndNumberControls(&checkBox, true));
    // The static at (0,0) is at position 0 and gets 65535; the check box, style 3, is the one
    // field and gets 100.
    EXPECT_EQ(Ids(checkBox), (std::vector<uint16_t>{65535, 100}));
}

// The order is that of repeated adjacent exchanges until a pass exchanges nothing.
TEST(SortAndNumberControls, MatchesAdjacentExchangeOnRandomForms) {
    // A fixed seed makes every run check the same 300 forms.
    std::mt19937 random(4);
    for (int round = 0; round < 300; ++round) {
        Layout layout;
        const int count = static_cast<int>(random() % 30);
        const char* classes[] = {kEditClass, kButtonClass, kStaticClass, kBitmapClass};
        for (int i = 0; i < count; ++i) {
            // Few distinct positions, negative ones among them, so that ties are common.
            const auto x = static_cast<int16_t>(static_cast<int>(random() % 5) - 2);
            // y runs from -20000 to 20000 in steps of 10000, within int16, and x from -2 to 2, so
            // only 25 positions exist.
            const auto y = static_cast<int16_t>(static_cast<int>(random() % 5) * 10000 - 20000);
            layout.controls.push_back(
                Control(classes[random() % 4], random() % 16, x, y, std::to_string(i)));
        }
        std::vector<LayoutRecord> model = layout.controls;
        // Swapping only on strictly greater keeps tied records in order, which makes this exchange
        // sort stable like the code under check.
        for (bool exchanged = true; exchanged;) {
            exchanged = false;
            for (size_t i = 0; i + 1 < model.size(); ++i) {
                const LayoutRecord& a = model[i];
                const LayoutRecord& b = model[i + 1];
                if (a.y > b.y || (a.y == b.y && a.x > b.x)) {
                    std::swap(model[i], model[i + 1]);
                    exchanged = true;
                }
            }
        }
        const bool numbered = SortAndNumberControls(&layout, true);
        ASSERT_EQ(layout.controls.size(), model.size());
        uint16_t next = FIRST_FIELD_ID;
        for (size_t k = 0; k < model.size(); ++k) {
            const LayoutRecord& got = layout.controls[k];
            EXPECT_EQ(got.text, model[k].text) << "round " << round << " record " << k;
            if (IsFieldControl(got.className, got.style)) {
                EXPECT_EQ(got.controlId, next++);
            } else {
                EXPECT_EQ(got.controlId, 65535 - k);
            }
        }
        // A first save reports success exactly when at least one field was numbered.
        EXPECT_EQ(numbered, next != FIRST_FIELD_ID);
    }
}
