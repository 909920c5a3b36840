// Drawing a form, saving it (the definition file and the database made at the first save),
// opening it again, Open As, and the refusals on the way.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/commands/designer/design_control.h"
#include "app/model/definitions/database_files.h"
#include "app/model/definitions/form_fields.h"
#include "app/model/definitions/layout_file.h"
#include "app/windows/commands.h"
#include "base/little_endian.h"
#include "base/window_styles.h"
#include "engine/isam/isam.h"
#include "definition_commands.h"
#include "document_builder.h"
#include "shell_test_fixture.h"

namespace {

using Bytes = std::string;
using Names = std::vector<std::string>;

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string, so a size
// check after it fails instead of the test crashing.
Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Turns a null-terminated array of C strings, as the ISAM calls answer, into a vector. A null
// array gives an empty list.
Names List(const char* const* names) {
    Names out;
    for (; names != nullptr && *names != nullptr; ++names) out.push_back(*names);
    return out;
}

class DefinitionTest : public ShellTest {
protected:
    // Contacts: a label, two edit fields (the lower one made first), a check box and a bitmap
    // field, titled "Contacts".
    void DrawContacts() {
        // New opens an empty definition window for the Place calls to fill. "Last name" is placed
        // before "First name" so the saves below show that records follow position, not the order
        // of making.
        Command(cmd::New);
        Place(cmd::DefineEdit, "Last name")->setGeometry(60, 40, 120, 22);
        Place(cmd::DefineText, "Name:")->setGeometry(10, 10, 45, 20);
        Place(cmd::DefineEdit, "First name")->setGeometry(60, 10, 120, 22);
        Place(cmd::DefineCheckBox, "Member")->setGeometry(10, 80, 90, 20);
        Place(cmd::DefineBitmap, "Photo")->setGeometry(200, 10, 80, 80);
        // The handler must be queued before Title opens its dialog. It types the title and presses
        // OK.
        prompter_.WorkNextDialog([](QDialog& d) {
            auto& dialog = static_cast<ItemDialog&>(d);
            dialog.setItemText(IDC_TITLE, "Contacts");
            dialog.clickItem(IDOK);
        });
        Command(cmd::Title);
    }
    void SaveAs(const std::string& name) {
        // The file choice is queued first, since Save asks for a name only while the definition
        // has none.
        prompter_.ChooseNextFile(File(name));
        Command(cmd::Save);
    }
    Layout ReadBack(const std::string& name) {
        Layout layout;
        // EXPECT rather than ASSERT, so a failed read returns an empty layout that the caller's
        // comparisons then report.
        EXPECT_TRUE(ReadLayoutFile(File(name), &layout).ok());
        return layout;
    }
    std::string LastBoxText() const {
        // Empty text when no message box has been shown yet.
        return prompter_.boxes().empty() ? std::string() : prompter_.boxes().back().text;
    }
};

TEST_F(DefinitionTest, FirstSaveNumbersTheFieldsAndCreatesTheDatabase) {
    DrawContacts();
    DocumentWindow* window = Active();
    SaveAs("contacts");  // the extension is forced

    // Exactly one file dialog, a save dialog filtered on "*.qv".
    ASSERT_EQ(prompter_.fileRequests().size(), 1u);
    EXPECT_TRUE(prompter_.fileRequests()[0].save);
    EXPECT_EQ(prompter_.fileRequests()[0].initialText, "*.qv");
    ASSERT_FALSE(prompter_.boxes().empty());
    EXPECT_EQ(prompter_.boxes().back().text, "Definition saved successfully.");
    EXPECT_EQ(prompter_.boxes().back().caption, " CONFIRMATION ");
    EXPECT_EQ(prompter_.boxes().back().icon, BoxIcon::Information);
    // After the first save the window is saved and unchanged, and it is named with the forced
    // extension. It has a bitmap store because of the Photo field.
    EXPECT_EQ(window->info().definitionState, kDefinitionSaved);
    EXPECT_EQ(window->info().fileName, File("contacts.qv"));
    EXPECT_TRUE(window->info().hasBitmapStore);
    EXPECT_FALSE(window->info().changed);

    // The file: a header and one record per control, in reading order.
    const Bytes bytes = ReadBytes(File("contacts.qv"));
    // Five records, the label included: 560 + 5 × 624 = 3680 bytes.
    ASSERT_EQ(bytes.size(), 560u + 5 * 624u);
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
    // The first word is the record count, 5. The title follows at offset 2 with its terminating
    // zero.
    EXPECT_EQ(GetU16(b), 5);
    EXPECT_EQ(bytes.substr(2, 9), std::string("Contacts\0", 9));
    const Rect16 rect = window->windowRect();
    // The window's left and bottom are stored at offsets 52 and 58.
    EXPECT_EQ(GetI16(b + 52), rect.left);
    EXPECT_EQ(GetI16(b + 58), rect.bottom);
    EXPECT_EQ(GetU16(b + 60), 52);                          // a font block is stored
    EXPECT_EQ(bytes.substr(80, 6), std::string("Roman\0", 6));  // the default form font
    // The edit field "Last name": the fourth record.
    const uint8_t* r = b + 560 + 3 * 624;
    // A record holds the class name at offset 0, the text at 10 and the field name at 60. In the
    // field name the text's space became an underscore.
    EXPECT_EQ(bytes.substr(560 + 3 * 624, 5), std::string("edit\0", 5));
    EXPECT_EQ(bytes.substr(560 + 3 * 624 + 10, 10), std::string("Last name\0", 10));
    EXPECT_EQ(bytes.substr(560 + 3 * 624 + 60, 10), std::string("Last_name\0", 10));
    // Then the style, the rectangle 60, 40, 120, 22 as given to setGeometry, and the id 102.
    EXPECT_EQ(GetU32(r + 110), WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP);
    EXPECT_EQ(GetI16(r + 114), 60);
    EXPECT_EQ(GetI16(r + 116), 40);
    EXPECT_EQ(GetI16(r + 118), 120);
    EXPECT_EQ(GetI16(r + 120), 22);
    EXPECT_EQ(GetU16(r + 122), 102);

    const Layout saved = ReadBack("contacts.qv");
    Names order;
    std::vector<uint16_t> ids;
    for (const LayoutRecord& record : saved.controls) {
        order.push_back(record.text);
        ids.push_back(record.controlId);
    }
    EXPECT_EQ(order, (Names{"Name:", "First name", "Photo", "Last name", "Member"}));
    // Fields are numbered from 100 in reading order. The label, which is no field, gets 65535.
    EXPECT_EQ(ids, (std::vector<uint16_t>{65535, 100, 101, 102, 103}));
    // The controls carry the ids of their records.
    for (FormControl* control : Controls()) {
        for (const LayoutRecord& record : saved.controls) {
            if (record.text == control->text()) {
                EXPECT_EQ(control->controlId(), record.controlId) << record.text;
            }
        }
    }

    // The database: fields in id order, "Primary" on the upper edit field, an empty store.
    IsamDatabase* db = isamopen(File("contacts.qv").c_str());
    ASSERT_NE(db, nullptr);
    // Only the four fields become database fields, in id order. The label does not.
    EXPECT_EQ(List(isamfieldnames(db)), (Names{"First_name", "Photo", "Last_name", "Member"}));
    // The Primary index holds the first field in reading order.
    EXPECT_EQ(List(isamindexfields(db, isamgetindex(db, "Primary"))), (Names{"First_name"}));
    isamclose(db);
    // The picture store is created empty.
    EXPECT_EQ(std::filesystem::file_size(File("contacts.qvn")), 0u);

    // A second save asks nothing, keeps the ids and the database, and rewrites only the file.
    const Bytes data = ReadBytes(File("contacts.DB"));
    // Moving the first control to (300, 5) changes the reading order. So the ids are compared
    // after sorting, not position by position.
    Controls().front()->move(300, 5);
    Command(cmd::Save);
    // Still a single file request: the second save uses the name it already has.
    EXPECT_EQ(prompter_.fileRequests().size(), 1u);
    EXPECT_EQ(ReadBytes(File("contacts.DB")), data);
    const Layout again = ReadBack("contacts.qv");
    std::vector<uint16_t> idsAgain;
    for (const LayoutRecord& record : again.controls) idsAgain.push_back(record.controlId);
    std::sort(idsAgain.begin(), idsAgain.end());
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(idsAgain, ids);
}

TEST_F(DefinitionTest, OpenGivesBackTheSavedForm) {
    DrawContacts();
    SaveAs("contacts.qv");
    const Layout saved = ReadBack("contacts.qv");
    Active()->close();
    Settle();
    ASSERT_EQ(DocumentWindow::openWindows(), 0);

    // Any file of the database opens its definition, under any case of its name.
    prompter_.ChooseNextFile(File("CONTACTS.idx"));
    Command(cmd::Open);
    DocumentWindow* window = Active();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(prompter_.fileRequests().back().save, false);
    EXPECT_EQ(window->windowTitle(), "Contacts(Database Definition)");
    EXPECT_EQ(window->info().definitionState, kDefinitionSaved);
    EXPECT_EQ(window->info().fileName, File("contacts.qv"));
    // The next id follows the highest field id, 103.
    EXPECT_EQ(window->info().nextControlId, 104);
    EXPECT_FALSE(window->info().changed);
    EXPECT_EQ(window->info().fontBlock, saved.header.font);
    EXPECT_EQ(window->windowRect(), saved.header.windowRect);

    // Collected again, the form is the layout that was saved.
    Layout collected;
    std::vector<FormControl*> controls;
    ASSERT_TRUE(CollectLayout(window, &collected, &controls));
    // Collecting the opened window gives the same records as were saved, so the round trip loses
    // nothing.
    EXPECT_EQ(collected.controls, saved.controls);
    EXPECT_EQ(collected.header.title, "Contacts");

    // The first field has the focus; closing without a change asks nothing.
    Settle();
    // controls[1] is "First name", the first field in reading order after the label.
    EXPECT_EQ(window->info().selectedControl, controls[1]);
    const size_t boxes = prompter_.boxes().size();
    window->close();
    Settle();
    // No box was added, so opening did not mark the form changed.
    EXPECT_EQ(prompter_.boxes().size(), boxes);
}

TEST_F(DefinitionTest, AnOpenDefinitionIsNotOpenedTwice) {
    DrawContacts();
    SaveAs("contacts.qv");
    // A name that differs only in case counts as the open file.
    prompter_.ChooseNextFile(File("Contacts.QV"));
    Command(cmd::Open);
    EXPECT_EQ(DocumentWindow::openWindows(), 1);
    EXPECT_EQ(LastBoxText(), "File: " + File("contacts.qv") + " already open.");
    EXPECT_EQ(prompter_.boxes().back().caption, " WARNING ");
    EXPECT_EQ(prompter_.boxes().back().icon, BoxIcon::Warning);
    // Nor saved over by a new definition.
    Command(cmd::New);
    Place(cmd::DefineEdit, "Other");
    SaveAs("contacts.qv");
    EXPECT_EQ(LastBoxText(), "File: " + File("contacts.qv") + " already open.");
    EXPECT_EQ(Active()->info().definitionState, kDefinitionNew);
}

TEST_F(DefinitionTest, OpenAsSavesASecondDatabase) {
    DrawContacts();
    SaveAs("contacts.qv");
    Active()->close();
    Settle();
    // Open As reads the saved definition into a new window that has no file name and can be
    // extended.
    prompter_.ChooseNextFile(File("contacts.qv"));
    Command(cmd::OpenAs);
    DocumentWindow* window = Active();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->info().definitionState, kDefinitionNew);
    EXPECT_FALSE(window->info().fileName.has_value());
    EXPECT_TRUE(Enabled(cmd::DefineEdit));
    Place(cmd::DefineEdit, "Phone")->setGeometry(60, 120, 100, 22);
    // Saving it creates a second database with the extra Phone field; contacts keeps its four
    // fields.
    SaveAs("friends");
    EXPECT_EQ(LastBoxText(), "Definition saved successfully.");
    EXPECT_EQ(window->info().fileName, File("friends.qv"));
    IsamDatabase* db = isamopen(File("friends.qv").c_str());
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(List(isamfieldnames(db)),
              (Names{"First_name", "Photo", "Last_name", "Member", "Phone"}));
    isamclose(db);
    db = isamopen(File("contacts.qv").c_str());
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(isamfieldcount(db), 4);
    isamclose(db);
}

TEST_F(DefinitionTest, AFirstSaveAsksBeforeItReplacesADatabase) {
    // An existing database with a record and a picture, its files spelled in another case.
    Layout old;
    old.controls.push_back(MakeLayoutRecord("edit", "Title"));
    old.controls.back().controlId = FIRST_FIELD_ID;
    ASSERT_TRUE(WriteLayoutFile(File("Old.qv"), old).ok());
    ASSERT_TRUE(CreateDatabaseFiles(File("Old.qv"), old).ok);
    IsamDatabase* db = isamopen(File("Old.qv").c_str());
    ASSERT_NE(db, nullptr);
    const char* record[] = {"kept", nullptr};
    // isamadd answers 1 for the one record added.
    ASSERT_EQ(isamadd(db, nullptr, record), 1);
    ASSERT_EQ(isamclose(db), 1);
    std::ofstream(File("Old.qvn")) << "pictures";
    const Names files{File("Old.qv"), File("Old.DB"), File("Old.IDX"), File("Old.qvn")};
    std::vector<Bytes> before;
    for (const std::string& file : files) before.push_back(ReadBytes(file));

    DrawContacts();  // with a bitmap field, so the store would be emptied too
    const size_t boxes = prompter_.boxes().size();
    prompter_.AnswerNextBox(BoxAnswer::No);
    // "old" matches Old.qv only case-insensitively, once ".qv" is added.
    SaveAs("old");  // without ".qv", in another case
    ASSERT_EQ(prompter_.fileRequests().size(), 1u);
    // The dialog's own overwrite question is off because the name it returns may lack ".qv"; the
    // save asks instead.
    EXPECT_FALSE(prompter_.fileRequests()[0].confirmOverwrite);  // asked here, after ".qv"
    ASSERT_EQ(prompter_.boxes().size(), boxes + 1);
    const MessageBoxRequest& question = prompter_.boxes().back();
    // The question lists the existing files under their own spelling.
    EXPECT_EQ(question.text, "These files of a database exist:\n" + files[0] + "\n" + files[1] +
                                 "\n" + files[2] + "\n" + files[3] +
                                 "\n\nReplace them with an empty database?");
    EXPECT_EQ(question.caption, " WARNING ");
    EXPECT_EQ(question.buttons, BoxButtons::YesNo);
    // Default button 1 is No.
    EXPECT_EQ(question.defaultButton, 1);  // No
    // After No, every file is byte for byte what it was, and the window stays new and unnamed.
    for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(ReadBytes(files[i]), before[i]) << files[i];
    EXPECT_EQ(Active()->info().definitionState, kDefinitionNew);
    EXPECT_FALSE(Active()->info().fileName.has_value());

    prompter_.AnswerNextBox(BoxAnswer::Yes);
    SaveAs("old");
    EXPECT_EQ(LastBoxText(), "Definition saved successfully.");
    // The existing spelling Old.qv is kept, not the typed "old".
    EXPECT_EQ(Active()->info().fileName, File("Old.qv"));
    EXPECT_EQ(std::filesystem::file_size(File("Old.qvn")), 0u);
    db = isamopen(File("Old.qv").c_str());
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(isamfieldcount(db), 4);
    // The replaced database has the four Contacts fields and no records, and the store is emptied.
    EXPECT_EQ(isamfirst(db, isamgetindex(db, "Primary")), -3);  // empty
    isamclose(db);
}

TEST_F(DefinitionTest, SavesThatAreRefused) {
    Command(cmd::New);
    // With no control at all, the save is refused before any file dialog.
    Command(cmd::Save);  // no control at all
    EXPECT_EQ(LastBoxText(), "Could not save the layout. No data fields exist.");
    EXPECT_EQ(prompter_.boxes().back().caption, " ERROR ");
    EXPECT_TRUE(prompter_.fileRequests().empty());

    // A label alone is still no data field, so no file is written.
    Place(cmd::DefineText, "Only a label");
    SaveAs("labels");
    EXPECT_EQ(LastBoxText(), "Could not save the layout. No data fields exist.");
    EXPECT_FALSE(std::filesystem::exists(File("labels.qv")));
    EXPECT_FALSE(std::filesystem::exists(File("labels.DB")));

    Place(cmd::DefineBitmap, "Photo");
    Command(cmd::Save);  // Cancel in the file dialog
    // Cancelling the file dialog leaves the definition new.
    EXPECT_EQ(Active()->info().definitionState, kDefinitionNew);

    // A directory in the place of the picture store makes the store unwritable.
    std::filesystem::create_directory(File("pets.qvn"));
    SaveAs("pets");
    ASSERT_GE(prompter_.boxes().size(), 2u);
    // Two boxes: the write failure, then the database failure. The definition file is not left
    // behind either.
    EXPECT_EQ(prompter_.boxes()[prompter_.boxes().size() - 2].text,
              "Can't write the file " + File("pets.qvn"));
    EXPECT_EQ(LastBoxText(), "Could not create the Database files");
    EXPECT_EQ(Active()->info().definitionState, kDefinitionNew);
    EXPECT_FALSE(std::filesystem::exists(File("pets.qv")));
}

TEST_F(DefinitionTest, FilesThatCannotBeRead) {
    // Fewer bytes than a header holds.
    std::ofstream(File("short.qv")) << "too short for a header";
    EXPECT_EQ(OpenDefinitionFile(File("short.qv"), DefinitionWindow, false), nullptr);
    EXPECT_EQ(LastBoxText(), "Can't read the file '" + File("short.qv") + "'");
    EXPECT_EQ(prompter_.boxes().back().caption, " ERROR ");
    // A missing file is reported with its error number.
    EXPECT_EQ(OpenDefinitionFile(File("none.qv"), DefinitionWindow, false), nullptr);
    EXPECT_EQ(LastBoxText(), "Error 2 opening " + File("none.qv") + ".");

    // A header claiming more controls than a form holds is damaged.
    Layout many;
    // 106 records are more than a form holds, so the header's count alone marks the file as
    // damaged.
    many.controls.resize(106, MakeLayoutRecord("static", "x"));
    ASSERT_TRUE(WriteLayoutFile(File("many.qv"), many).ok());
    EXPECT_EQ(OpenDefinitionFile(File("many.qv"), DefinitionWindow, false), nullptr);
    EXPECT_EQ(LastBoxText(), "Can't read the file '" + File("many.qv") + "'");
    // None of the failed opens leaves a window behind.
    EXPECT_EQ(DocumentWindow::openWindows(), 0);
}

TEST_F(DefinitionTest, PrinterDefinitionIsSavedBesideItsDatabase) {
    Command(cmd::New);
    // The new window is made to pass as a database window, so the printer definition has an owner.
    DocumentWindow* database = Active();
    database->info().kind = DatabaseWindow;
    Layout page;
    page.header.title = "Contacts";
    // Built with an empty path: the printer file is named after the owner's definition instead.
    DocumentWindow* printer = BuildWindowFromLayout(page, PrinterDefinitionWindow, "");
    ASSERT_NE(printer, nullptr);
    printer->info().ownerWindow = database;
    frame()->client()->setActiveSubWindow(printer);
    Place(cmd::DefineText, "Name:")->move(30, 40);
    Place(cmd::DefineText, "Title")->move(30, 5);

    // Without a definition file the printer definition cannot be written, yet it is kept.
    Command(cmd::Save);
    EXPECT_EQ(LastBoxText(), "Error creating printer setup file");
    ASSERT_NE(database->info().printerLayout, nullptr);
    EXPECT_EQ(database->info().printerLayout->controls.size(), 2u);
    EXPECT_TRUE(printer->info().changed);

    // Giving the owner a name lets the same save write contacts.PRN.
    database->info().fileName = File("contacts.qv");
    Command(cmd::Save);
    EXPECT_EQ(LastBoxText(), "Definition saved successfully.");
    EXPECT_FALSE(printer->info().changed);
    const Layout saved = ReadBack("contacts.PRN");
    ASSERT_EQ(saved.controls.size(), 2u);
    // Title at (30,5) comes before Name: at (30,40).
    EXPECT_EQ(saved.controls[0].text, "Title");  // in reading order, never numbered
    EXPECT_EQ(saved.controls[0].controlId, 101);
    EXPECT_EQ(saved.header.title, "Contacts");
    // The header rectangle is the database window's, not the printer window's.
    EXPECT_EQ(saved.header.windowRect, database->windowRect());
    EXPECT_EQ(*database->info().printerLayout, saved);
}

TEST_F(DefinitionTest, EqualPositionsKeepTheirOrderAndGroupBoxesAreNoFields) {
    Command(cmd::New);
    // Both edits stay at (0,0); equal positions keep the order they were made in.
    Place(cmd::DefineEdit, "B");  // both stay at (0, 0)
    Place(cmd::DefineEdit, "A");
    // A group box made directly on the surface is a button control, but not a field.
    FormControl* group = CreateDesignControl(Active()->surface(), "button", 0, BS_GROUPBOX, true);
    group->setGeometry(0, 50, 200, 100);
    SaveAs("same");
    const Layout saved = ReadBack("same.qv");
    ASSERT_EQ(saved.controls.size(), 3u);
    EXPECT_EQ(saved.controls[0].text, "B");
    EXPECT_EQ(saved.controls[0].controlId, 100);
    EXPECT_EQ(saved.controls[1].text, "A");
    EXPECT_EQ(saved.controls[1].controlId, 101);
    // It takes 65535 − 2 rather than a field id, and the control itself carries the same id.
    EXPECT_EQ(saved.controls[2].controlId, 65535 - 2);
    EXPECT_EQ(group->controlId(), 65535 - 2);
}

}  // namespace
