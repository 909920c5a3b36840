// Data entry driven as a user drives it: a database window opened on its definition, typing
// into its fields, clicking its check box, the Record commands as their accelerators issue them,
// the index dialog through its controls, every question answered by the scripted prompter;
// afterwards the database is checked with the engine's checker and read back record by record.
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <filesystem>
#include <fstream>

#include "app/drawing/picture_files.h"
#include "app/model/bitmaps/dib.h"
#include "app/model/definitions/database_files.h"
#include "app/model/definitions/form_fields.h"
#include "app/model/definitions/layout_file.h"
#include "app/model/records/field_strings.h"
#include "app/model/strings/string_table.h"
#include "app/model/definitions/test_database.h"
#include "app/windows/commands.h"
#include "base/window_styles.h"
#include "engine/isam/isam.h"
#include "engine/isam/isamcheck.h"
#include "testsupport/file_size_limit.h"
#include "testsupport/read_only_path.h"
#include "database_window_test_fixture.h"
#include "index_dialog.h"

namespace {

using Record = std::vector<std::string>;
using Records = std::vector<Record>;
using Names = std::vector<std::string>;

// A checked check box is stored as this one-byte string and an unchecked one as the empty string,
// so Form() and Stored() give comparable records.
constexpr char kChecked[] = "\x01";

Names List(const char* const* names) {
    Names out;
    // Walks a null-terminated array of C strings; a null array gives an empty list.
    for (; names != nullptr && *names != nullptr; ++names) out.push_back(*names);
    return out;
}

LayoutRecord Control(const char* className, const char* text, uint32_t style, int y,
                     uint16_t id) {
    return FormRecord(className, text, style, 80, y, id);
}

class DataEntryTest : public DatabaseWindowTest {
protected:
    // The definition "Contacts" (Name, City, Member and a label) and its empty database in
    // `directory`, then opened.
    void OpenContacts(const std::string& directory = "") {
        // An empty `directory` puts the files in dir_ itself; a subdirectory lets one test make
        // several databases side by side.
        const std::filesystem::path dir = dir_.path() / directory;
        std::filesystem::create_directories(dir);
        definition_ = (dir / "contacts.qv").string();
        // The label's id 65535 lies above the ids of the fields, so BuildDatabaseWindow does not
        // count it when it sets nextControlId. The three fields are found again by FIRST_FIELD_ID
        // + i.
        ASSERT_TRUE(MakeTestDatabase(
            definition_, "Contacts",
            {Control("static", "Name:", 0, 10, 65535),
             Control("edit", "Name", WS_BORDER | WS_TABSTOP, 10, 100),
             Control("edit", "City", WS_BORDER | WS_TABSTOP, 40, 101),
             Control("button", "Member", BS_AUTOCHECKBOX | WS_TABSTOP, 70, 102)}));
        // A failed ASSERT here returns only from this helper, so the calling test goes on and
        // fails at its next check.
        ASSERT_NE(OpenDatabase(definition_), nullptr);
        ASSERT_EQ(Active()->info().kind, DatabaseWindow);
    }

    FormControl* Field(int i) const { return ControlWithId(FIRST_FIELD_ID + i); }
    // qobject_cast gives null when the field's view is not a line edit, so Edit(2) is null and
    // only Box() suits the check box.
    QLineEdit* Edit(int i) const { return qobject_cast<QLineEdit*>(Field(i)->view()); }
    QCheckBox* Box() const { return qobject_cast<QCheckBox*>(Field(2)->view()); }

    // Replaces a field's text by typing.
    void Type(int i, const char* text) {
        QLineEdit* edit = Edit(i);
        // Emptied by select-all and Delete and then typed, so the text reaches the field as key
        // events, the way a user's typing does.
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }
    void TypeRecord(const char* name, const char* city, bool member) {
        Type(0, name);
        Type(1, city);
        // Clicked only when the state differs, because each click on an auto check box toggles it.
        if (Box()->isChecked() != member) QTest::mouseClick(Box(), Qt::LeftButton);
    }
    Record Form() const {
        // Same layout as a record of Stored(), so the form and the stored records compare
        // directly.
        return {Edit(0)->text().toStdString(), Edit(1)->text().toStdString(),
                Box()->isChecked() ? kChecked : ""};
    }
    void Add(const char* name, const char* city, bool member) {
        TypeRecord(name, city, member);
        // Through Shortcut, so nothing is stored when Add is not offered, for instance for an
        // unchanged form.
        Shortcut(cmd::RecordAdd);
    }

    // The definition "Gallery" (Name and a bitmap field Picture) and its empty database, opened.
    void OpenGallery() {
        definition_ = dir_.file("gallery.qv");
        Layout layout;
        layout.header.title = "Gallery";
        layout.header.windowRect = {10, 10, 400, 250};
        layout.header.font = DefaultFontBlock(-13, 7);
        // A "Bitmap" control makes Picture a bitmap field, so this database gets a bitmap store
        // beside its files.
        layout.controls = {Control("edit", "Name", WS_BORDER | WS_TABSTOP, 10, 100),
                           Control("Bitmap", "Picture", WS_BORDER, 40, 101)};
        ASSERT_TRUE(WriteLayoutFile(definition_, layout).ok());
        ASSERT_TRUE(CreateDatabaseFiles(definition_, layout).ok);
        ASSERT_NE(OpenDatabase(definition_), nullptr);
    }

    // Runs the index dialog with `step` working it.
    void WorkIndexDialog(const std::function<void(IndexDialog&)>& step) {
        // Registered before the command, since the dialog is shown and worked while Command runs;
        // the cast assumes that the next dialog is the index dialog.
        prompter_.WorkNextDialog([step](QDialog& d) { step(static_cast<IndexDialog&>(d)); });
        Command(cmd::DefineIndex);
    }

    IsamDatabase* Db() const { return Active()->info().database; }
    // The stored records in stored order, read through the Physical Index.
    Records Stored() const {
        Records out;
        // The Physical Index yields records in stored order, which the tests compare against the
        // order of their Add commands.
        IsamIndex* physical = isamgetindex(Db(), "Physical Index");
        for (int r = isamfirst(Db(), physical); r == 1; r = isamnext(Db(), physical)) {
            // A fresh buffer one byte longer than the largest record body, so any stored record
            // can be read whole.
            std::vector<char> buffer(kIsamMaxRecordBody + 1);
            const char* fields[4] = {};
            EXPECT_EQ(isamread(Db(), physical, fields, buffer.data(), uint16_t(buffer.size())), 1);
            out.push_back({fields[0], fields[1], fields[2]});
        }
        return out;
    }
    void ExpectSound() const {
        // The engine's checker reads the files on disk; on failure the first problem it found is
        // printed.
        const IsamCheckResult check = isamcheck(definition_.c_str());
        EXPECT_TRUE(check.ok()) << (check.problems.empty() ? "" : check.problems[0]);
    }
    std::string LastBox() const {
        // Empty when no box has been shown at all.
        return prompter_.boxes().empty() ? std::string() : prompter_.boxes().back().text;
    }
    size_t Boxes() const { return prompter_.boxes().size(); }

    std::string definition_;
};

TEST_F(DataEntryTest, OpeningShowsAnEmptyNewFormOverPrimary) {
    OpenContacts();
    const ChildInfo& info = Active()->info();
    EXPECT_EQ(Active()->windowTitle(), "Contacts");
    EXPECT_EQ(info.fileName, definition_);
    EXPECT_EQ(info.currentIndex, isamgetindex(Db(), "Primary"));
    EXPECT_EQ(info.recordMode, 1);
    EXPECT_FALSE(info.changed);
    EXPECT_EQ(Form(), (Record{"", "", ""}));  // the Clear posted after opening
    // BuildDatabaseWindow adds automatic horizontal scrolling to every edit, whatever its stored
    // style.
    EXPECT_NE(Field(0)->style() & ES_AUTOHSCROLL, 0u);
    EXPECT_EQ(Field(0)->font(), *info.font);
    // The window was active while it was built, so BuildDatabaseWindow makes its surface the
    // dialog target.
    EXPECT_EQ(appState.dialogTarget, info.formSurface.data());
}

TEST_F(DataEntryTest, TabMovesBetweenTheFieldsInFormOrderAndWraps) {
    OpenContacts();
    Edit(0)->setFocus();
    // The label before Name takes no tab focus, so Tab goes only through the three fields.
    QTest::keyClick(Edit(0), Qt::Key_Tab);
    EXPECT_TRUE(Edit(1)->hasFocus());
    QTest::keyClick(Edit(1), Qt::Key_Tab);
    EXPECT_TRUE(Box()->hasFocus());
    // Tab from the last field wraps to the first, and Backtab from the first wraps to the last.
    QTest::keyClick(Box(), Qt::Key_Tab);
    EXPECT_TRUE(Edit(0)->hasFocus());
    QTest::keyClick(Edit(0), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(Box()->hasFocus());
}

TEST_F(DataEntryTest, AddStoresTheFormAndIsGrayedUntilItChanges) {
    OpenContacts();
    TypeRecord("Ann", "Oslo", true);
    EXPECT_TRUE(Active()->info().changed);
    EXPECT_TRUE(Offered(cmd::RecordAdd));
    Shortcut(cmd::RecordAdd);
    EXPECT_EQ(appState.statusTextId, msg::RecordAdded);
    EXPECT_FALSE(Active()->info().changed);
    EXPECT_EQ(Active()->info().recordMode, 2);
    // Added in record mode 2 with changed cleared: the form now shows the stored record.
    EXPECT_EQ(Stored(), (Records{{"Ann", "Oslo", kChecked}}));
    // Again without an edit: Add is grayed and the accelerator stores nothing.
    EXPECT_FALSE(Offered(cmd::RecordAdd));
    Shortcut(cmd::RecordAdd);
    EXPECT_EQ(Stored().size(), 1u);
    // A form typed equal to the stored record (letters in any case) is no new record either.
    Shortcut(cmd::RecordClear);
    TypeRecord("ANN", "oslo", true);
    EXPECT_TRUE(Active()->info().changed);
    // Asking whether Add is offered is enough to clear changed. The form equals Ann's record when
    // case is ignored, so the next line finds changed false.
    EXPECT_FALSE(Offered(cmd::RecordAdd));
    EXPECT_FALSE(Active()->info().changed);
    // Unchecking the box makes it another record.
    QTest::mouseClick(Box(), Qt::LeftButton);
    EXPECT_TRUE(Offered(cmd::RecordAdd));
    Shortcut(cmd::RecordAdd);
    // The case-different copy is a second record, and Physical order keeps it after Ann's.
    EXPECT_EQ(Stored(), (Records{{"Ann", "Oslo", kChecked}, {"ANN", "oslo", ""}}));
    ExpectSound();
}

TEST_F(DataEntryTest, BrowsingWalksThePrimaryIndexAndStopsAtItsEnds) {
    OpenContacts();
    // An empty database: First and Last have nothing to show.
    Shortcut(cmd::RecordFirst);
    // On an empty database First says "End of file." and Last says "Beginning of file."; both are
    // pinned here as shown.
    EXPECT_EQ(LastBox(), "End of file.");
    EXPECT_EQ(prompter_.boxes().back().caption, " WARNING ");
    Shortcut(cmd::RecordLast);
    EXPECT_EQ(LastBox(), "Beginning of file.");

    // Added as Cid, Ann, Bob, so that browsing by Primary, which gives Ann, Bob, Cid, differs from
    // the stored order.
    Add("Cid", "Rome", false);
    Shortcut(cmd::RecordClear);
    Add("Ann", "Oslo", true);
    Shortcut(cmd::RecordClear);
    Add("Bob", "Kiel", false);
    Shortcut(cmd::RecordFirst);
    EXPECT_EQ(Form(), (Record{"Ann", "Oslo", kChecked}));
    Shortcut(cmd::RecordNext);
    EXPECT_EQ(Form(), (Record{"Bob", "Kiel", ""}));
    Shortcut(cmd::RecordNext);
    EXPECT_EQ(Form(), (Record{"Cid", "Rome", ""}));
    const size_t before = Boxes();
    // Next at the last record adds exactly one warning box and leaves the form on Cid.
    Shortcut(cmd::RecordNext);
    EXPECT_EQ(Boxes(), before + 1);
    EXPECT_EQ(LastBox(), "End of file.");
    EXPECT_EQ(Form(), (Record{"Cid", "Rome", ""}));
    Shortcut(cmd::RecordPrevious);
    EXPECT_EQ(Form(), (Record{"Bob", "Kiel", ""}));
    Shortcut(cmd::RecordLast);
    EXPECT_EQ(Form(), (Record{"Cid", "Rome", ""}));
    Shortcut(cmd::RecordFirst);
    // Previous from the first record warns in the same way and keeps Ann.
    Shortcut(cmd::RecordPrevious);
    EXPECT_EQ(LastBox(), "Beginning of file.");
    EXPECT_EQ(Form(), (Record{"Ann", "Oslo", kChecked}));
    EXPECT_EQ(Active()->info().recordMode, 2);
}

TEST_F(DataEntryTest, AChangedFormIsDiscardedOnlyWhenTheUserAgrees) {
    OpenContacts();
    Add("Ann", "Oslo", false);
    Shortcut(cmd::RecordClear);
    Add("Bob", "Kiel", false);
    Shortcut(cmd::RecordFirst);
    Type(1, "Bergen");
    // Each scripted answer is queued before the command that asks the question.
    prompter_.AnswerNextBox(BoxAnswer::No);
    Shortcut(cmd::RecordNext);
    EXPECT_EQ(LastBox(), "A field has changed. Are you sure you want to discard the changes?");
    EXPECT_EQ(prompter_.boxes().back().buttons, BoxButtons::YesNo);
    // No keeps the edited form on screen, with changed still set.
    EXPECT_EQ(Form(), (Record{"Ann", "Bergen", ""}));
    EXPECT_TRUE(Active()->info().changed);
    prompter_.AnswerNextBox(BoxAnswer::No);
    Shortcut(cmd::RecordClear);
    EXPECT_EQ(Form(), (Record{"Ann", "Bergen", ""}));
    // The current record did not move: Next still goes to Bob.
    prompter_.AnswerNextBox(BoxAnswer::Yes);
    Shortcut(cmd::RecordNext);
    EXPECT_EQ(Form(), (Record{"Bob", "Kiel", ""}));
    EXPECT_FALSE(Active()->info().changed);
    // Every queued answer has been taken, so each of the three commands asked exactly once.
    EXPECT_TRUE(prompter_.scriptUsedUp());
}

TEST_F(DataEntryTest, ModifyReplacesTheRecordShown) {
    OpenContacts();
    Add("Ann", "Oslo", false);
    Shortcut(cmd::RecordClear);
    Add("Bob", "Kiel", false);
    Shortcut(cmd::RecordFirst);
    Shortcut(cmd::RecordNext);
    Type(1, "Bergen");
    QTest::mouseClick(Box(), Qt::LeftButton);
    Shortcut(cmd::RecordModify);
    EXPECT_EQ(appState.statusTextId, msg::RecordModified);
    EXPECT_FALSE(Active()->info().changed);
    // Modify rewrites Bob in place: the stored order keeps Ann first.
    EXPECT_EQ(Stored(), (Records{{"Ann", "Oslo", ""}, {"Bob", "Bergen", kChecked}}));
    ExpectSound();

}

// A form with a name and a picture; the picture is put into the field as pasting would.
TEST_F(DataEntryTest, APictureIsStoredWithItsRecordAndKeptByModify) {
    OpenGallery();
    RgbImage picture;
    picture.width = 2;
    picture.height = 1;
    // Two pixels of three bytes each, for a 2 by 1 picture.
    picture.pixels = {255, 0, 0, 0, 0, 255};
    Type(0, "Sunset");
    Field(1)->setPicture(ImageFromRgb(picture));
    Shortcut(cmd::RecordAdd);
    ASSERT_EQ(appState.statusTextId, msg::RecordAdded);

    IsamIndex* physical = isamgetindex(Db(), "Physical Index");
    char buffer[128];
    const char* fields[3] = {};
    ASSERT_EQ(isamfirst(Db(), physical), 1);
    ASSERT_EQ(isamread(Db(), physical, fields, buffer, sizeof buffer), 1);
    // The bitmap field's stored value is the picture's identifier in the store, which the Modify
    // below must carry over unchanged.
    const std::string identifier = fields[1];
    EXPECT_NE(identifier, "0");

    Shortcut(cmd::RecordClear);
    EXPECT_FALSE(Field(1)->hasPicture());
    Shortcut(cmd::RecordFirst);
    // Clear dropped the picture, so this one comes from the store by way of the record's
    // identifier.
    EXPECT_EQ(RgbFromImage(Field(1)->picture()), picture);  // read back from the bitmap store

    Type(0, "Sunrise");
    Shortcut(cmd::RecordModify);
    ASSERT_EQ(appState.statusTextId, msg::RecordModified);
    ASSERT_EQ(isamfirst(Db(), physical), 1);
    ASSERT_EQ(isamread(Db(), physical, fields, buffer, sizeof buffer), 1);
    EXPECT_STREQ(fields[0], "Sunrise");
    EXPECT_EQ(fields[1], identifier);  // the picture stays the record's
    ExpectSound();
}

TEST_F(DataEntryTest, AChangeThatCannotBeWrittenIsReportedUndoneAndNeverAnnounced) {
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"modify", [&] { Type(0, "Bert"); Shortcut(cmd::RecordModify); }},
        {"delete", [&] { Shortcut(cmd::RecordDelete); }},
        {"add", [&] { Shortcut(cmd::RecordClear); Add("Cid", "Rome", false); }},
    };
    // Each kind of change gets its own subdirectory named after it, and so starts from fresh
    // files.
    for (const auto& [change, make] : changes) {
        SCOPED_TRACE(change);
        OpenContacts(change);
        Add("Ann", "Oslo", true);
        Shortcut(cmd::RecordClear);
        Add("Bob", "Kiel", false);
        const Records before = Stored();
        const size_t boxes = Boxes();
        {
            // The index file's second block, which every change rewrites, lies past the limit;
            // the data file stays below it.
            FileSizeLimit limit(512);
            // Cleared so that the check after the block can tell whether a success was announced.
            SetStatusText(0);
            // The limit holds only within this block and ends at its closing brace.
            make();
        }
        EXPECT_EQ(appState.statusTextId, 0);
        // Four boxes per failed change; only the first three are checked by text.
        ASSERT_EQ(Boxes(), boxes + 4);
        EXPECT_EQ(prompter_.boxes()[boxes].text, "Could not write the change to the database files");
        EXPECT_EQ(prompter_.boxes()[boxes].caption, " ERROR!! ");
        EXPECT_EQ(prompter_.boxes()[boxes + 1].text, "Error from cbt level");
        // The records were put back at once; the index file, which cannot be built again while
        // the limit holds, is built by the next open, and until then the database is only read.
        EXPECT_EQ(prompter_.boxes()[boxes + 2].text, "Could not open the Database");
        EXPECT_EQ(Stored(), before);
        // The index file cannot be rebuilt under the limit, so the window stays on a database that
        // is only read.
        EXPECT_GT(isamreadonly(Db()), 0);

        // Yes answers the discard question for the form that still holds the failed change.
        prompter_.AnswerNextBox(BoxAnswer::Yes);  // leave the changed form
        Active()->close();
        Settle();
        ASSERT_NE(OpenDatabase(definition_), nullptr);
        EXPECT_EQ(Stored(), before);
        ExpectSound();
        // The reopen rebuilt the index file, so the database takes changes again, as the next Add
        // shows.
        EXPECT_EQ(isamreadonly(Db()), 0);
        Add("Cid", "Rome", false);
        EXPECT_EQ(appState.statusTextId, msg::RecordAdded);
        EXPECT_EQ(Stored().size(), 3u);
        // Closed so that the next pass opens its own database as the only window.
        Active()->close();
        Settle();
    }
}

TEST_F(DataEntryTest, ARecordWhosePictureCannotBeStoredIsNotStoredEither) {
    OpenGallery();
    RgbImage picture;
    picture.width = 40;
    picture.height = 40;
    picture.pixels.assign(size_t{40} * 40 * 3, 0);
    // Each byte is i * 7 cut down to a byte, so the pixel values vary across the picture.
    for (size_t i = 0; i < picture.pixels.size(); ++i) picture.pixels[i] = uint8_t(i * 7);
    Type(0, "Sunset");
    Field(1)->setPicture(ImageFromRgb(picture));
    {
        // The record and its keys would fit below the limit, the picture does not.
        FileSizeLimit limit(1024);
        Shortcut(cmd::RecordAdd);
    }
    EXPECT_NE(appState.statusTextId, msg::RecordAdded);
    // The text of kCantWriteFile with the path of the bitmap store.
    EXPECT_EQ(LastBox(), "Can't write the file " + dir_.file("gallery.qvn"));
    // Nothing names the picture that is not there; the form keeps both for the next try.
    EXPECT_TRUE(Stored().empty());
    // The picture is still marked modified and the form stays in record mode 1, so a second Add
    // tries the picture again.
    EXPECT_TRUE(Field(1)->pictureModified());
    EXPECT_EQ(Active()->info().recordMode, 1);

    // Outside the limit the same form is stored, picture and all.
    Shortcut(cmd::RecordAdd);
    EXPECT_EQ(appState.statusTextId, msg::RecordAdded);
    EXPECT_FALSE(Field(1)->pictureModified());
    Shortcut(cmd::RecordClear);
    Shortcut(cmd::RecordFirst);
    ASSERT_TRUE(Field(1)->hasPicture());
    EXPECT_EQ(RgbFromImage(Field(1)->picture()), picture);
    ExpectSound();
}

TEST_F(DataEntryTest, EditsTakeTheirShareOfARecordAndLongValuesAreNamedBeforeStoring) {
    OpenContacts();
    // Name and City share the record with the check box: no record they make is too long.
    const int limit = EditFieldLimit(2, 1, 0, 32767);
    EXPECT_EQ(Edit(0)->maxLength(), limit);
    EXPECT_EQ(Edit(1)->maxLength(), limit);
    // maxLength cuts the 40000 characters down to the limit.
    Edit(1)->insert(QString(40000, 'c'));
    EXPECT_EQ(Edit(1)->text().size(), limit);

    // A name too long for the key of Primary (at most 484 bytes in blocks of 512).
    Edit(1)->clear();
    Edit(0)->insert(QString(600, 'n'));
    // The X typed after the insert makes the Name 601 characters long.
    QTest::keyClick(Edit(0), Qt::Key_X);
    const size_t boxes = Boxes();
    Shortcut(cmd::RecordAdd);
    ASSERT_EQ(Boxes(), boxes + 1);
    EXPECT_EQ(LastBox(), "The field 'Name' is too long for the index 'Primary': its key would "
                         "take 603 bytes, at most 484 fit.");
    EXPECT_TRUE(Stored().empty());
    EXPECT_TRUE(Active()->info().changed);

    // A stored City longer than an edit takes now is shown whole; with a long Name the record
    // would pass the limit, and the box says so.
    const std::string city(32700, 'c');
    const char* record[] = {"Ann", city.c_str(), ""};
    // Added through the engine, past the edit's limit, so the form has to show a City longer than
    // it would take as typed.
    ASSERT_EQ(isamadd(Db(), nullptr, record), 1);
    Shortcut(cmd::RecordClear);
    // Yes answers the discard question for the form that still holds the long Name.
    prompter_.AnswerNextBox(BoxAnswer::Yes);
    Shortcut(cmd::RecordFirst);
    ASSERT_EQ(Form()[1], city);
    // 70 characters of Name on top of City's 32700 take the record past the 32767 limit.
    Type(0, std::string(70, 'n').c_str());
    Shortcut(cmd::RecordModify);
    EXPECT_EQ(LastBox(), "The record is too long: it would take 32773 bytes, at most 32767 fit.");
    // The refused Modify leaves the stored record as it was.
    EXPECT_EQ(Stored(), (Records{{"Ann", city, ""}}));
}

TEST_F(DataEntryTest, ModifyWithoutACurrentRecordFailsAndKeepsTheForm) {
    OpenContacts();
    Add("Ann", "Oslo", false);
    Shortcut(cmd::RecordClear);
    TypeRecord("Zed", "Lima", true);
    // The key sorts after every stored key, so no record is current and the typed form stays on
    // screen.
    Shortcut(cmd::RecordSearch);  // past the last key: nothing is current, the typed form stays
    EXPECT_EQ(Form(), (Record{"Zed", "Lima", kChecked}));
    Type(1, "Quito");
    SetStatusText(0);
    const size_t before = Boxes();
    Shortcut(cmd::RecordModify);
    // No ISAM error: the layer answers that no record is current.
    ASSERT_EQ(Boxes(), before + 1);
    EXPECT_EQ(prompter_.boxes()[before].text, "Could not modify the record");
    EXPECT_EQ(prompter_.boxes()[before].caption, " ERROR!! ");
    EXPECT_EQ(Form(), (Record{"Zed", "Quito", kChecked}));
    EXPECT_TRUE(Active()->info().changed);
    // Nothing was announced: the status text cleared above is still 0.
    EXPECT_EQ(appState.statusTextId, 0);
    EXPECT_EQ(Stored(), (Records{{"Ann", "Oslo", ""}}));
}

TEST_F(DataEntryTest, DeleteRemovesOnlyARecordEqualToTheForm) {
    OpenContacts();
    Add("Ann", "Oslo", false);
    Shortcut(cmd::RecordClear);
    Add("Bob", "Kiel", true);
    Shortcut(cmd::RecordClear);
    Add("Cid", "Rome", false);
    // A form that matches no stored record: nothing goes, the form stays, the user is told.
    Type(1, "Paris");
    SetStatusText(0);
    Shortcut(cmd::RecordDelete);
    EXPECT_EQ(LastBox(), "No stored record matches the form.");
    EXPECT_EQ(appState.statusTextId, 0);
    EXPECT_EQ(Form(), (Record{"Cid", "Paris", ""}));
    EXPECT_EQ(Stored().size(), 3u);

    // Yes answers the discard question for the form with "Paris".
    prompter_.AnswerNextBox(BoxAnswer::Yes);
    Shortcut(cmd::RecordFirst);
    Shortcut(cmd::RecordNext);
    EXPECT_EQ(Form(), (Record{"Bob", "Kiel", kChecked}));
    const size_t before = Boxes();
    Shortcut(cmd::RecordDelete);
    EXPECT_EQ(Boxes(), before);  // an unchanged form is cleared without a question
    EXPECT_EQ(appState.statusTextId, msg::RecordDeleted);
    EXPECT_EQ(Form(), (Record{"", "", ""}));
    EXPECT_EQ(Active()->info().recordMode, 1);
    // Only Bob went; the stored order of the others is unchanged.
    EXPECT_EQ(Stored(), (Records{{"Ann", "Oslo", ""}, {"Cid", "Rome", ""}}));
    ExpectSound();
}

TEST_F(DataEntryTest, SearchShowsTheRecordAtTheKeyOrKeepsTheTypedForm) {
    OpenContacts();
    Add("Ann", "Oslo", false);
    Shortcut(cmd::RecordClear);
    Add("Bob", "Kiel", true);
    Shortcut(cmd::RecordClear);
    Add("Cid", "Rome", false);
    Shortcut(cmd::RecordClear);
    // The key of a stored record with another city: the index stands after Bob, on Cid.
    TypeRecord("bob", "", false);
    const size_t before = Boxes();
    Shortcut(cmd::RecordSearch);
    EXPECT_EQ(Form(), (Record{"Cid", "Rome", ""}));
    // The whole record: found.
    TypeRecord("bob", "kiel", true);
    Shortcut(cmd::RecordSearch);
    // With every field matching, Search shows the stored record with its own letters.
    EXPECT_EQ(Form(), (Record{"Bob", "Kiel", kChecked}));
    EXPECT_EQ(Active()->info().recordMode, 2);
    EXPECT_FALSE(Active()->info().changed);
    // Past the last key.
    TypeRecord("Zed", "Lima", false);
    Shortcut(cmd::RecordSearch);
    EXPECT_EQ(Form(), (Record{"Zed", "Lima", ""}));
    EXPECT_FALSE(Active()->info().changed);
    // None of the three searches showed a box.
    EXPECT_EQ(Boxes(), before);
}

class IndexTest : public DataEntryTest {
protected:
    void SetUp() override {
        DataEntryTest::SetUp();
        OpenContacts();
        // Added as Cid, Ann, Bob with cities Athens, Rome, Kiel, so that stored, Primary and City
        // order all differ.
        Add("Cid", "Athens", false);
        Shortcut(cmd::RecordClear);
        Add("Ann", "Rome", true);
        Shortcut(cmd::RecordClear);
        Add("Bob", "Kiel", false);
        Shortcut(cmd::RecordClear);
    }
    static Names Rows(QListWidget* list) {
        Names out;
        for (int row = 0; row < list->count(); ++row) {
            out.push_back(list->item(row)->text().toStdString());
        }
        return out;
    }
    static Names Selected(QListWidget* list) {
        Names out;
        for (int row = 0; row < list->count(); ++row) {
            if (list->item(row)->isSelected()) out.push_back(list->item(row)->text().toStdString());
        }
        return out;
    }
    static void Choose(QListWidget* list, const char* text) {
        const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
        // Exactly one row must bear the text, or the choice would be ambiguous.
        ASSERT_EQ(found.size(), 1);
        list->setCurrentItem(found[0]);
    }
    static void ClickRow(QListWidget* list, int row) {
        // Clicked on the viewport at the row's centre, as the mouse would click it.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(row)).center());
    }
    // Drags row `from` to row `to` with the mouse.
    static void DragRow(QListWidget* list, int from, int to) {
        QTest::mousePress(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(from)).center());
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {},
                            list->visualItemRect(list->item(to)).center());
        // Settle lets the list finish handling the press and release before the rows are read.
        Settle();
    }
    // In the order of their names.
    Names IndexNames() const {
        Names names = List(isamindexnames(Db()));
        // Sorted, so that comparisons do not depend on the order in which the engine lists its
        // indexes.
        std::sort(names.begin(), names.end());
        return names;
    }
    Records BrowseAll() {
        Records out;
        Shortcut(cmd::RecordFirst);
        out.push_back(Form());
        // At most ten Nexts after First; the loop ends early at the first Next that shows a box,
        // the end of the file.
        for (size_t n = 0; n < 10; ++n) {
            const size_t boxes = Boxes();
            Shortcut(cmd::RecordNext);
            if (Boxes() != boxes) break;
            out.push_back(Form());
        }
        return out;
    }
};

TEST_F(IndexTest, TheDialogShowsTheCurrentIndexWithItsKeyFieldsFirst) {
    WorkIndexDialog([](IndexDialog& dialog) {
        EXPECT_EQ(Rows(dialog.indexNames()), (Names{"Physical Index", "Primary"}));
        EXPECT_EQ(Selected(dialog.indexNames()), (Names{"Primary"}));
        EXPECT_EQ(dialog.itemText(IDC_INDEXNAME), "Primary");
        EXPECT_EQ(Rows(dialog.definition()), (Names{"Name", "City", "Member"}));
        // For Primary only its key field, Name, starts out selected.
        EXPECT_EQ(Selected(dialog.definition()), (Names{"Name"}));
        // The Physical Index has no key fields: nothing moves, nothing stays selected.
        Choose(dialog.indexNames(), "Physical Index");
        EXPECT_EQ(dialog.itemText(IDC_INDEXNAME), "Physical Index");
        EXPECT_EQ(Rows(dialog.definition()), (Names{"Name", "City", "Member"}));
        EXPECT_EQ(Selected(dialog.definition()), Names{});
        dialog.clickItem(IDOK);
    });
    // OK closed the dialog, so none is left open.
    EXPECT_EQ(prompter_.dialogsLeftOpen(), 0);
}

TEST_F(IndexTest, DefineTakesTheKeyOrderOfTheRowsAfterADrag) {
    WorkIndexDialog([this](IndexDialog& dialog) {
        QListWidget* fields = dialog.definition();
        // Clicking a selected row unselects it: rows toggle one by one.
        ClickRow(fields, 0);  // unselects Name
        DragRow(fields, 2, 0);
        EXPECT_EQ(Rows(fields), (Names{"Member", "Name", "City"}));
        ClickRow(fields, 2);  // City
        ClickRow(fields, 0);  // Member
        // Selected lists rows in row order, not click order, so Member comes before City even
        // though City was clicked first.
        EXPECT_EQ(Selected(fields), (Names{"Member", "City"}));
        dialog.setItemText(IDC_INDEXNAME, "ByMember");
        dialog.clickItem(IDC_DEFINE);
        EXPECT_EQ(LastBox(), "Index successful");
        EXPECT_EQ(prompter_.boxes().back().caption, " CONFIRMATION ");
        EXPECT_EQ(Rows(dialog.indexNames()), (Names{"ByMember", "Physical Index", "Primary"}));
        dialog.clickItem(IDOK);
    });
    IsamIndex* index = isamgetindex(Db(), "ByMember");
    ASSERT_NE(index, nullptr);
    // The key fields follow the rows' order after the drag.
    EXPECT_EQ(List(isamindexfields(Db(), index)), (Names{"Member", "City"}));
    // It does not become current.
    EXPECT_EQ(Active()->info().currentIndex, isamgetindex(Db(), "Primary"));
    ExpectSound();
}

TEST_F(IndexTest, DefineRefusesWhatCannotBeAnIndex) {
    WorkIndexDialog([this](IndexDialog& dialog) {
        struct Case {
            const char* name;
            bool select;
            const char* message;
        };
        // Names are compared without regard to case: "physical INDEX" and "primary" are both taken
        // as existing indexes.
        for (const Case& c : {Case{"physical INDEX", true, "Can not modify the Physical Index"},
                              Case{"primary", true, "Index already exists"},
                              Case{"ByCity", false, "No items have been selected"}}) {
            // The selection is reset for each case so that one case's choice does not carry into
            // the next.
            dialog.definition()->clearSelection();
            if (c.select) dialog.definition()->item(1)->setSelected(true);
            dialog.setItemText(IDC_INDEXNAME, c.name);
            const size_t before = Boxes();
            dialog.clickItem(IDC_DEFINE);
            EXPECT_EQ(Boxes(), before + 1) << c.name;
            EXPECT_EQ(LastBox(), c.message);
        }
        EXPECT_EQ(Rows(dialog.indexNames()), (Names{"Physical Index", "Primary"}));
        dialog.clickItem(IDOK);
    });
    // None of the refused names left an index behind.
    EXPECT_EQ(IndexNames().size(), 2u);
}

TEST_F(IndexTest, SetDefaultChangesTheBrowsingOrder) {
    WorkIndexDialog([](IndexDialog& dialog) {
        dialog.definition()->clearSelection();
        dialog.definition()->item(1)->setSelected(true);  // City
        dialog.setItemText(IDC_INDEXNAME, "ByCity");
        dialog.clickItem(IDC_DEFINE);
        Choose(dialog.indexNames(), "ByCity");
        EXPECT_EQ(Selected(dialog.definition()), (Names{"City"}));
        dialog.clickItem(IDC_SETDEFAULT);
        dialog.clickItem(IDOK);
    });
    EXPECT_EQ(Active()->info().currentIndex, isamgetindex(Db(), "ByCity"));
    // Browsing now follows City: Athens, Kiel, Rome.
    EXPECT_EQ(BrowseAll(), (Records{{"Cid", "Athens", ""}, {"Bob", "Kiel", ""},
                                    {"Ann", "Rome", kChecked}}));
}

TEST_F(IndexTest, ThePhysicalIndexBrowsesInStoredOrderOnlyForwards) {
    WorkIndexDialog([](IndexDialog& dialog) {
        Choose(dialog.indexNames(), "Physical Index");
        dialog.clickItem(IDC_SETDEFAULT);
        dialog.clickItem(IDOK);
    });
    // The Physical Index gives the order of adding: Cid, Ann, Bob.
    EXPECT_EQ(BrowseAll(), (Records{{"Cid", "Athens", ""}, {"Ann", "Rome", kChecked},
                                    {"Bob", "Kiel", ""}}));
    Shortcut(cmd::RecordPrevious);
    EXPECT_EQ(LastBox(), "Beginning of file.");
    // The refused Previous left Cid current, so Next goes to Ann.
    Shortcut(cmd::RecordNext);
    EXPECT_EQ(Form(), (Record{"Ann", "Rome", kChecked}));
    // Search cannot find in it: the current record is shown.
    TypeRecord("Bob", "Kiel", false);
    Shortcut(cmd::RecordSearch);
    // Search in the Physical Index shows the current record, Ann, instead of the typed one.
    EXPECT_EQ(Form(), (Record{"Ann", "Rome", kChecked}));
    // Nor can Delete: nothing goes.
    Shortcut(cmd::RecordDelete);
    EXPECT_EQ(LastBox(), "No stored record matches the form.");
    EXPECT_EQ(Stored().size(), 3u);
}

TEST_F(IndexTest, ReindexLeavesOnlyThePhysicalIndexAndPrimary) {
    WorkIndexDialog([](IndexDialog& dialog) {
        dialog.definition()->clearSelection();
        dialog.definition()->item(1)->setSelected(true);
        dialog.setItemText(IDC_INDEXNAME, "ByCity");
        dialog.clickItem(IDC_DEFINE);
        Choose(dialog.indexNames(), "ByCity");
        dialog.clickItem(IDC_SETDEFAULT);
        dialog.clickItem(IDOK);
    });
    ASSERT_EQ(IndexNames().size(), 3u);
    prompter_.AnswerNextBox(BoxAnswer::No);
    // No leaves all three indexes in place.
    Command(cmd::Reindex);
    EXPECT_EQ(LastBox(), "Are You Sure?");
    EXPECT_EQ(prompter_.boxes().back().caption, " Warning ");
    EXPECT_EQ(IndexNames().size(), 3u);

    prompter_.AnswerNextBox(BoxAnswer::Yes);
    Command(cmd::Reindex);
    EXPECT_EQ(appState.statusTextId, msg::ReindexDone);
    EXPECT_EQ(IndexNames(), (Names{"Physical Index", "Primary"}));
    // Reindex drops ByCity and puts the current index back on Primary.
    EXPECT_EQ(Active()->info().currentIndex, isamgetindex(Db(), "Primary"));
    ExpectSound();
    Shortcut(cmd::RecordNext);  // the rebuilt index has no current record: Next shows the first
    EXPECT_EQ(Form(), (Record{"Ann", "Rome", kChecked}));
    WorkIndexDialog([](IndexDialog& dialog) {
        EXPECT_EQ(Rows(dialog.indexNames()), (Names{"Physical Index", "Primary"}));
        dialog.clickItem(IDOK);
    });
}

TEST_F(IndexTest, AnIndexThatCannotBeWrittenIsNotAnnounced) {
    FileSizeLimit limit(512);
    WorkIndexDialog([](IndexDialog& dialog) {
        dialog.definition()->item(1)->setSelected(true);
        dialog.setItemText(IDC_INDEXNAME, "ByCity");
        dialog.clickItem(IDC_DEFINE);
        dialog.clickItem(IDOK);
    });
    ASSERT_GE(Boxes(), 2u);
    EXPECT_EQ(prompter_.boxes()[Boxes() - 2].text,
              "Could not write the change to the database files");
    // No box says "Index successful", whatever else was shown.
    for (const auto& box : prompter_.boxes()) EXPECT_NE(box.text, "Index successful");
}

TEST_F(IndexTest, AReindexThatCannotDefinePrimaryFailsAndLeavesTheRecordsBrowsable) {
    // Enough long names that "Primary" needs blocks beyond the first two, where the limit lies.
    for (int i = 0; i < 60; ++i) {
        // About 70-character names, 60 of them, added straight through the engine and then flushed
        // to the files.
        const std::string name = "Person " + std::to_string(100 + i) + std::string(60, 'x');
        const char* fields[] = {name.c_str(), "Town", ""};
        ASSERT_EQ(isamadd(Db(), nullptr, fields), 1);
    }
    ASSERT_EQ(isamflush(Db()), 1);
    SetStatusText(0);
    {
        FileSizeLimit limit(1024);
        prompter_.AnswerNextBox(BoxAnswer::Yes);
        Command(cmd::Reindex);
    }
    EXPECT_NE(appState.statusTextId, msg::ReindexDone);
    ASSERT_GE(Boxes(), 2u);
    // The second-to-last box is the one that tells the user to restart.
    EXPECT_EQ(prompter_.boxes()[Boxes() - 2].text, "Re-Index failed. Exit and restart Quorvane");
    // The Record commands still work, in whatever order is left.
    ASSERT_NE(Active()->info().currentIndex, nullptr);
    Shortcut(cmd::RecordFirst);
    EXPECT_FALSE(Form()[0].empty());
}

TEST_F(IndexTest, DeleteAllRecordsKeepsTheWindowOnAnEmptyDatabase) {
    WorkIndexDialog([](IndexDialog& dialog) {
        dialog.definition()->item(1)->setSelected(true);
        dialog.setItemText(IDC_INDEXNAME, "ByCity");
        dialog.clickItem(IDC_DEFINE);
        dialog.clickItem(IDOK);
    });
    // First shows Ann, and that form outlives the deletion of every record.
    Shortcut(cmd::RecordFirst);
    DocumentWindow* window = Active();
    prompter_.AnswerNextBox(BoxAnswer::No);
    Command(cmd::DeleteAllRecords);
    EXPECT_EQ(LastBox(), "Are you sure?");
    EXPECT_EQ(Stored().size(), 3u);

    prompter_.AnswerNextBox(BoxAnswer::Yes);
    Command(cmd::DeleteAllRecords);
    ASSERT_EQ(Active(), window);
    ASSERT_NE(Db(), nullptr);
    EXPECT_TRUE(Stored().empty());
    // ByCity went along with the records; only the two standing indexes remain.
    EXPECT_EQ(IndexNames(), (Names{"Physical Index", "Primary"}));
    EXPECT_EQ(window->info().currentIndex, isamgetindex(Db(), "Primary"));
    EXPECT_EQ(Form(), (Record{"Ann", "Rome", kChecked}));  // the form is not cleared
    ExpectSound();
    // The empty database takes records again.
    Shortcut(cmd::RecordClear);
    Add("Dan", "Oslo", false);
    EXPECT_EQ(Stored(), (Records{{"Dan", "Oslo", ""}}));
}

TEST_F(DataEntryTest, AReadOnlyDatabaseIsBrowsedButOffersNoChange) {
    OpenContacts("shelf");
    Add("Bob", "Kiel", false);
    Shortcut(cmd::RecordClear);
    Add("Ann", "Oslo", true);
    Active()->close();
    Settle();
    ASSERT_EQ(Active(), nullptr);
    // Makes the directory one that can only be read; the test is skipped where that cannot be
    // done.
    ReadOnlyPath readOnly(dir_.path() / "shelf");
    if (!readOnly.unavailable().empty()) GTEST_SKIP() << readOnly.unavailable();

    const size_t boxes = Boxes();
    ASSERT_NE(OpenDatabase(definition_), nullptr);
    // Opening a database that is only read shows no box at all.
    EXPECT_EQ(Boxes(), boxes);
    // The mark is appended to the title when the engine reports the database as read-only.
    EXPECT_EQ(Active()->windowTitle(), "Contacts (read-only)");
    Shortcut(cmd::RecordFirst);
    EXPECT_EQ(Form(), (Record{"Ann", "Oslo", kChecked}));
    Shortcut(cmd::RecordNext);
    EXPECT_EQ(Form(), (Record{"Bob", "Kiel", ""}));
    TypeRecord("ann", "", false);
    Shortcut(cmd::RecordSearch);
    EXPECT_EQ(Form(), (Record{"Bob", "Kiel", ""}));  // "ann" with another city: after Ann
    for (int command : {cmd::RecordSearch, cmd::RecordNext, cmd::RecordClear}) {
        EXPECT_TRUE(Offered(command)) << command;
    }
    Type(0, "Cid");
    for (int command : {cmd::RecordAdd, cmd::RecordModify, cmd::RecordDelete}) {
        // With a changed form, still no command that would write is offered.
        EXPECT_FALSE(Offered(command)) << command;
    }
    // The accelerators do nothing either.
    Shortcut(cmd::RecordAdd);
    Shortcut(cmd::RecordModify);
    EXPECT_EQ(Boxes(), boxes);
    WorkIndexDialog([](IndexDialog& dialog) {
        // Define is disabled in the index dialog while Set Default stays enabled.
        EXPECT_FALSE(dialog.item(IDC_DEFINE)->isEnabled());
        EXPECT_TRUE(dialog.item(IDC_SETDEFAULT)->isEnabled());
        dialog.clickItem(IDOK);
    });
    // The stored records are as they were before the directory became read-only.
    EXPECT_EQ(Stored(), (Records{{"Bob", "Kiel", ""}, {"Ann", "Oslo", kChecked}}));
}

TEST_F(DataEntryTest, ADatabaseThatCannotBeOpenedNamesTheFileAndTheReason) {
    OpenContacts();
    Active()->close();
    Settle();
    // The data file is removed under an upper-case extension, since the files are found without
    // regard to case.
    std::filesystem::remove(dir_.file("contacts.DB"));
    const size_t boxes = Boxes();
    EXPECT_EQ(OpenDatabase(definition_), nullptr);
    EXPECT_EQ(Active(), nullptr);
    ASSERT_EQ(Boxes(), boxes + 2);
    EXPECT_EQ(prompter_.boxes()[boxes].text, "Could not open the Database");
    // The second box names the data file with the system's reason for failing to open it.
    EXPECT_EQ(LastBox(), "Can't open the file '" + dir_.file("contacts.DB") +
                             "': No such file or directory");
}

TEST_F(DataEntryTest, DeleteDatabaseRemovesItsFilesAndNothingElse) {
    // In a directory whose name holds a ".", beside files that a cut at that "." would name.
    OpenContacts("v1.0");
    const std::filesystem::path dir = dir_.path() / "v1.0";
    // "contacts.PRN" is matched to ".prn" without regard to case; "contacts.txt" has no listed
    // extension and must survive.
    for (const char* name : {"contacts.PRN", "contacts.qvn", "contacts.bak", "contacts.txt"}) {
        std::ofstream(dir / name) << "x";
    }
    for (const char* name : {"v1.qv", "v1.db", "v1.idx"}) std::ofstream(dir_.path() / name) << "x";
    Type(0, "Ann");  // a changed form is not asked about

    prompter_.AnswerNextBox(BoxAnswer::No);
    // No keeps the window open and every file in place.
    Command(cmd::DeleteDatabase);
    ASSERT_NE(Active(), nullptr);
    EXPECT_TRUE(std::filesystem::exists(dir / "contacts.qv"));

    prompter_.AnswerNextBox(BoxAnswer::Yes);
    const size_t before = Boxes();
    Command(cmd::DeleteDatabase);
    // Every required file was removed, so no box beyond the question appeared.
    EXPECT_EQ(Boxes(), before + 1);  // only the question
    EXPECT_EQ(Active(), nullptr);
    EXPECT_EQ(DocumentWindow::openWindows(), 0);
    Names left;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left, (Names{"contacts.txt"}));
    for (const char* name : {"v1.qv", "v1.db", "v1.idx"}) {
        // The v1.* files outside the directory survive, so the cut was made only at the file
        // name's own ".".
        EXPECT_TRUE(std::filesystem::exists(dir_.path() / name)) << name;
    }
}

// A database that cannot be opened whole is offered a repair, which keeps every record.
TEST_F(DataEntryTest, ADamagedIndexFileIsRepairedWhenTheUserAgrees) {
    OpenContacts();
    Add("Ann", "Cork", true);
    Add("Bob", "Hull", false);
    // Deleting the window closes its database, so the index file can be overwritten.
    delete Active();
    const std::filesystem::path dir = dir_.path();
    // Overwritten with text that is no index file, so the next open fails and the repair is
    // offered.
    std::ofstream(dir / "contacts.IDX", std::ios::trunc) << "not an index file";

    // Yes accepts the repair offer; Ok acknowledges the box that reports what the repair did.
    prompter_.AnswerNextBox(BoxAnswer::Yes);
    prompter_.AnswerNextBox(BoxAnswer::Ok);
    const size_t before = Boxes();
    ASSERT_NE(OpenDatabase(definition_), nullptr);
    EXPECT_EQ(Boxes(), before + 2);  // the offer and what the repair did
    EXPECT_NE(LastBox().find("salvaged 2 records"), std::string::npos) << LastBox();
    EXPECT_NE(isamgetindex(Db(), "Primary"), nullptr);
    EXPECT_EQ(Stored(), (Records{{"Ann", "Cork", kChecked}, {"Bob", "Hull", ""}}));
    // The test expects the damaged index file to be kept beside the database under this name.
    EXPECT_TRUE(std::filesystem::exists(dir / "contacts.IDX.damaged"));
    ExpectSound();
}

}  // namespace
