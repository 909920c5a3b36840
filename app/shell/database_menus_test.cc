// The program's side of a database window: opening it by any of its files, what its menus
// offer as the window's state changes (read-only, a picture field with the focus, a transfer
// running), and Page Setup, whose printer definition the definition commands save.
#include <QClipboard>
#include <QLineEdit>
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "app/commands/printing/printing_commands.h"
#include "app/commands/transfer/transfer_dialog.h"
#include "app/model/definitions/form_fields.h"
#include "app/model/definitions/layout_file.h"
#include "app/model/definitions/test_database.h"
#include "app/model/strings/string_table.h"
#include "app/windows/commands.h"
#include "base/window_styles.h"
#include "testsupport/read_only_path.h"
#include "shell_test_fixture.h"

namespace {

// Each test builds a definition with `MakeTestDatabase`, opens it through the shell, acts by
// `Command`, key presses and prompted file choices, and checks the menus with `Enabled`.
class DatabaseMenusTest : public ShellTest {
protected:
    // "Contacts": a label, Name and City, the check box Member; its empty database beside it in
    // `directory`, opened with Open Database... by `opened`, a file of the database.
    void OpenContacts(const std::string& directory = "", const std::string& opened = "") {
        const std::filesystem::path dir = dir_.path() / directory;
        std::filesystem::create_directories(dir);
        definition_ = (dir / "contacts.qv").string();
        // The label has id 65535; the fields get 100, 101 and 102, the ids the tests look up with
        // `ControlWithId`.
        ASSERT_TRUE(MakeTestDatabase(
            definition_, "Contacts",
            {FormRecord("static", "Name:", 0, 0, 10, 65535),
             FormRecord("edit", "Name", WS_BORDER | WS_TABSTOP, 80, 10, 100),
             FormRecord("edit", "City", WS_BORDER | WS_TABSTOP, 80, 40, 101),
             FormRecord("button", "Member", BS_AUTOCHECKBOX, 80, 70, 102)}));
        // `form_` keeps the layout as written, so a test can build a changed copy of it.
        ASSERT_TRUE(ReadLayoutFile(definition_, &form_).ok());
        // An empty `opened` opens the definition itself; any other name opens by that file of the
        // database.
        OpenDatabase(opened.empty() ? definition_ : (dir / opened).string());
        database_ = Active();
        prompter_.ClearRecords();
    }

    // Replaces a field's text by typing.
    void Type(uint16_t id, const char* text) {
        auto* edit = qobject_cast<QLineEdit*>(ControlWithId(id)->view());
        edit->setFocus();
        edit->selectAll();
        // Selecting all and pressing Delete empties the field first, so the typed text replaces
        // what was there.
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }

    std::string definition_;
    Layout form_;
    DocumentWindow* database_ = nullptr;
};

TEST_F(DatabaseMenusTest, AnyFileOfTheDatabaseOpensItsDefinitionOnce) {
    // "CONTACTS.db" differs in case and extension, yet the window carries the definition's file
    // name.
    OpenContacts("", "CONTACTS.db");
    EXPECT_EQ(Active()->info().fileName, definition_);
    OpenDatabase(definition_);
    // A second open of the same definition gives a message instead of a second window.
    EXPECT_EQ(Messages().back(), "File: " + definition_ + " already open.");
}

TEST_F(DatabaseMenusTest, AReadOnlyDatabaseOffersBrowsingButNoChange) {
    OpenContacts("shelf");
    // The window is closed before its directory is made read-only; where that cannot be done the
    // test is skipped.
    Active()->close();
    Settle();
    ASSERT_EQ(Active(), nullptr);
    ReadOnlyPath readOnly(dir_.path() / "shelf");
    if (!readOnly.unavailable().empty()) GTEST_SKIP() << readOnly.unavailable();

    OpenDatabase(definition_);
    EXPECT_EQ(Active()->windowTitle(), "Contacts (read-only)");
    for (int command : {cmd::RecordSearch, cmd::RecordNext, cmd::RecordClear, cmd::Export,
                        cmd::Print, cmd::DefineIndex}) {
        EXPECT_TRUE(Enabled(command)) << command;
    }
    // Typing still works, so the commands that change records would have something to act on.
    Type(100, "Cid");
    for (int command : {cmd::RecordAdd, cmd::RecordModify, cmd::RecordDelete, cmd::Reindex,
                        cmd::DeleteAllRecords, cmd::DeleteDatabase, cmd::Import}) {
        EXPECT_FALSE(Enabled(command)) << command;
    }
    // The accelerators do nothing either.
    const size_t boxes = Messages().size();
    // The two key presses add no message and leave the typed text as it was.
    QTest::keyClick(ControlWithId(100)->view(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(ControlWithId(100)->view(), Qt::Key_M, Qt::ControlModifier);
    Settle();
    EXPECT_EQ(Messages().size(), boxes);
    EXPECT_EQ(ControlWithId(100)->text(), "Cid");
}

TEST_F(DatabaseMenusTest, TheEditMenuFollowsThePictureFieldWithTheFocus) {
    definition_ = File("gallery.qv");
    ASSERT_TRUE(MakeTestDatabase(definition_, "Gallery",
                                 {FormRecord("edit", "Name", WS_BORDER | WS_TABSTOP, 80, 10, 100),
                                  FormRecord("Bitmap", "Picture", WS_BORDER, 80, 40, 101, 90)}));
    OpenDatabase(definition_);
    // An empty clipboard keeps Paste grayed, so only Paste From File is offered for the empty
    // picture.
    QGuiApplication::clipboard()->clear();
    FormControl* picture = ControlWithId(101);
    picture->view()->setFocus();
    EXPECT_TRUE(Enabled(cmd::PasteFromFile));
    for (int command : {cmd::Cut, cmd::Copy, cmd::Clear, cmd::Paste, cmd::Undo}) {
        EXPECT_FALSE(Enabled(command)) << command;
    }

    // An 8 by 6 red image saved as PNG is the file the prompter hands to Paste From File.
    QImage red(8, 6, QImage::Format_RGB888);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(QString::fromStdString(File("sunset.png"))));
    prompter_.ChooseNextFile(File("sunset.png"));
    Command(cmd::PasteFromFile);
    ASSERT_TRUE(picture->hasPicture());
    // Once the field holds a picture, it can be cut, copied or cleared, and the record added.
    for (int command : {cmd::Cut, cmd::Copy, cmd::Clear, cmd::RecordAdd}) {
        EXPECT_TRUE(Enabled(command)) << command;
    }
    Command(cmd::Copy);
    // Copying the picture fills the clipboard, which enables Paste.
    EXPECT_TRUE(Enabled(cmd::Paste));
}

TEST_F(DatabaseMenusTest, WhileATransferRunsItsWindowsCommandsAreGrayed) {
    OpenContacts();
    prompter_.ChooseNextFile(File("out.txt"));
    Command(cmd::Export);
    // The export runs in the modeless dialog kept in `appState`, and while it exists the transfer
    // counts as running.
    auto* dialog = qobject_cast<TransferDialog*>(appState.modelessDialog.data());
    ASSERT_NE(dialog, nullptr);
    for (int command : {cmd::Import, cmd::Export, cmd::RecordNext, cmd::RecordFirst}) {
        EXPECT_FALSE(Enabled(command)) << command;
    }
    // Cancelling closes the dialog and clears `appState.modelessDialog`, after which Export is
    // offered again.
    dialog->clickItem(IDCANCEL);
    Settle();
    EXPECT_EQ(appState.modelessDialog, nullptr);
    EXPECT_TRUE(Enabled(cmd::Export));
}

TEST_F(DatabaseMenusTest, MenuOffersPrintingForDatabaseWindowsAndPrinterSetupAlways) {
    // Without a database window nothing can be printed, while Printer Setup needs no window.
    EXPECT_FALSE(Enabled(cmd::Print));
    EXPECT_FALSE(Enabled(cmd::PrintAll));
    EXPECT_TRUE(Enabled(cmd::PrinterSetup));
    OpenContacts();
    for (int command : {cmd::PageSetup, cmd::Print, cmd::PrintPreview, cmd::PrintAll}) {
        EXPECT_TRUE(Enabled(command)) << command;
    }
}

TEST_F(DatabaseMenusTest, PageSetupOpensThePrinterDefinitionWhoseSaveRefreshesTheDatabaseWindow) {
    OpenContacts();
    Command(cmd::PageSetup);
    DocumentWindow* printer = Active();
    // Page Setup opens a second window, owned by the database window.
    ASSERT_NE(printer, database_);
    EXPECT_EQ(printer->windowTitle(), "Contacts(Printer Definition)");
    EXPECT_EQ(printer->info().kind, PrinterDefinitionWindow);
    EXPECT_EQ(printer->info().definitionState, kPrinterDefinition);
    EXPECT_EQ(printer->info().ownerWindow, database_);
    QRect page;
    ASSERT_TRUE(PrinterPageRect(&page));
    EXPECT_EQ(printer->surface()->size(), page.size());

    // Move the Name field and save: the ".PRN" is written and printing takes the new layout.
    FormControl* name = nullptr;
    for (FormControl* control : printer->surface()->controls()) {
        if (control->controlId() == 100) name = control;
    }
    ASSERT_NE(name, nullptr);
    // Id 100 is the Name field.
    name->move(200, 300);
    Command(cmd::Save);
    EXPECT_EQ(Messages(), std::vector<std::string>{StringText(msg::DefinitionSaved)});
    Layout written;
    ASSERT_TRUE(ReadLayoutFile(File("contacts.PRN"), &written).ok());
    const std::vector<LayoutRecord>& cached = database_->info().printerLayout->controls;
    // The database window's cached printer layout equals the file just written, so printing takes
    // the moved field.
    EXPECT_EQ(cached, written.controls);
    const auto moved = std::find_if(cached.begin(), cached.end(),
                                    [](const LayoutRecord& r) { return r.controlId == 100; });
    ASSERT_NE(moved, cached.end());
    EXPECT_EQ(moved->x, 200);
    EXPECT_EQ(moved->y, 300);
}

TEST_F(DatabaseMenusTest, PageSetupRefusesAPrinterDefinitionWithMoreControlsThanAFormHolds) {
    OpenContacts();
    Layout huge = form_;
    // 500 copies of the first record are more controls than a form holds.
    huge.controls.assign(500, form_.controls[0]);
    ASSERT_TRUE(WriteLayoutFile(File("contacts.prn"), huge).ok());
    Command(cmd::PageSetup);
    // The refused file opens no window, and the message names the file by the path `File` gives.
    EXPECT_EQ(Active(), database_);
    EXPECT_EQ(Messages(),
              std::vector<std::string>{"Can't read the file '" + File("contacts.prn") + "'"});
}

}  // namespace
