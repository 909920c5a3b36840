// The menu bar, its enabling rules for every popup, the status-line help and the accelerators.
#include <QClipboard>
#include <QLineEdit>
#include <QSignalSpy>

#include "app/model/strings/string_table.h"
#include "app/windows/commands.h"
#include "base/window_styles.h"
#include "shell_test_fixture.h"

namespace {

// Renders a menu as indented lines: command number then text, ---- for a separator, and a title
// line before each submenu's own indented block. One string comparison can then check the whole
// structure.
std::string Describe(QMenu* menu, const std::string& indent) {
    std::string out;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) {
            out += indent + "----\n";
        } else if (action->menu() != nullptr) {
            out += indent + action->text().toStdString() + "\n" + Describe(action->menu(), indent + "  ");
        } else {
            out += indent + std::to_string(action->data().toInt()) + " " +
                   action->text().toStdString() + "\n";
        }
    }
    return out;
}

// Flattens a menu to its command numbers in display order, descending into submenus and skipping
// separators. Submenu titles add nothing.
std::vector<int> AllCommands(QMenu* menu) {
    std::vector<int> out;
    for (QAction* action : menu->actions()) {
        if (action->menu() != nullptr) {
            for (int c : AllCommands(action->menu())) out.push_back(c);
        } else if (!action->isSeparator()) {
            out.push_back(action->data().toInt());
        }
    }
    return out;
}

class MenuTest : public ShellTest {
protected:
    // Checks every popup in bar order, so the expected lists in the tests follow menu order with
    // submenu items where they sit. New, Open and Open As come right after Open Database.
    std::vector<int> EnabledCommands() {
        std::vector<int> on;
        for (int position = kFilePopup; position <= kHelpPopup; ++position) {
            for (int command : AllCommands(frame()->popup(position))) {
                if (Enabled(command)) on.push_back(command);
            }
        }
        return on;
    }
    // A data-entry control on a window made a database window, with the focus.
    FormControl* FieldWithFocus(const char* className, uint32_t style) {
        FormControl* field =
            Active()->surface()->createControl(className, WS_CHILD | WS_VISIBLE | style, 100);
        // The fixed geometry gives the control a visible place, so focus and later clicks reach
        // it.
        field->setGeometry(10, 10, 120, 24);
        field->setFocus();
        return field;
    }
};

// Pins every popup's title, item order, command number and text, including the two submenus under
// File.
TEST_F(MenuTest, MenuBarHasEveryItemWithItsNumberAndText) {
    std::string bar;
    for (int position = kFilePopup; position <= kHelpPopup; ++position) {
        bar += frame()->popup(position)->title().toStdString() + "\n" +
               Describe(frame()->popup(position), "  ");
    }
    EXPECT_EQ(bar,
              "&File\n  1002 &Open Database...\tCtrl+O\n  &Database Definition\n    1001 &New\n"
              "    1010 &Open...\n    1018 &Open As...\n    1011 &Save...\n"
              "  1003 &Delete Database\n  1016 &Delete All Records\n  1060 &Repair Database\n"
              "  &Index\n"
              "    7001 &Define/Set Default..\n    1004 &Reindex\n  ----\n  1014 Import\n"
              "  1015 Export\n  ----\n  1013 P&age Setup\n  1005 &Print\tCtrl+Shift+P\n"
              "  1050 Print Pre&view\n  1051 Print A&ll Records...\n"
              "  1008 Printer Se&tup...\n  ----\n  1061 &Sync Every Change to Disk\n  ----\n"
              "  1006 E&xit\n"
              "&Edit\n  2001 &Undo\tAlt+BkSp\n  ----\n  2002 Cu&t\tShift+Del\n"
              "  2003 &Copy\tCtrl+Ins\n  2004 &Paste\tShift+Ins\n  2005 &Paste from file...\n"
              "  2006 &Clear\tDel\n  ----\n  2007 &Select All\n"
              "&Record\n  3001 &Add\tCtrl+A\n  3002 &Modify\tCtrl+M\n  3003 &Delete\tCtrl+D\n"
              "  3007 &Clear\tCtrl+C\n  ----\n  3004 &Search\tCtrl+S\n  3005 &Next\tCtrl+N\n"
              "  3006 &Previous\tCtrl+P\n  3008 &First\tCtrl+F\n  3009 &Last\tCtrl+L\n  ----\n"
              "  3010 F&ind...\tCtrl+Shift+F\n  3011 Find N&ext\tF3\n"
              "  3012 Find Pre&vious\tShift+F3\n"
              "&Define\n  6001 &Text\n  6002 &Edit\n  6003 &Check Box\n  6008 &Bitmap\n  ----\n"
              "  6005 &Styles...\n  6006 &Delete\n  ----\n  6007 T&itle\n  1017 &Font...\n"
              "&Window\n  4001 &Tile\n  4002 &Cascade\n  4004 Arrange &Icons\n  4003 Close &All\n"
              "  4005 Cl&ose\tCtrl+W\n  ----\n  4006 T&able\tCtrl+T\n"
              "&Help\n  5001 &Index\n  5002 &About...\n");
}

// With no active window, FileRules leaves only the always group and Repair. The Help items come
// out enabled because UpdateMenuState never touches that popup.
TEST_F(MenuTest, WithoutAWindowOnlyTheAlwaysItemsAreEnabled) {
    EXPECT_EQ(EnabledCommands(),
              (std::vector<int>{cmd::OpenDatabase, cmd::New, cmd::Open, cmd::OpenAs,
                                cmd::RepairDatabase, cmd::PrinterSetup, cmd::SyncEveryChange,
                                cmd::Exit, cmd::HelpIndex, cmd::About}));
}

// A fresh New window is a definition window in kDefinitionNew. Save, the whole Define popup and
// the Window items therefore join the always items, in menu order.
TEST_F(MenuTest, DefinitionRulesFollowItsState) {
    Command(cmd::New);
    const std::vector<int> always = {cmd::OpenDatabase, cmd::New, cmd::Open, cmd::OpenAs};
    std::vector<int> expected = always;
    for (int c : {cmd::Save, cmd::RepairDatabase, cmd::PrinterSetup, cmd::SyncEveryChange,
                  cmd::Exit, cmd::DefineText, cmd::DefineEdit,
                  cmd::DefineCheckBox, cmd::DefineBitmap, cmd::Styles, cmd::DefineDelete,
                  cmd::Title, cmd::Font, cmd::Tile, cmd::Cascade, cmd::ArrangeIcons,
                  cmd::CloseAll, cmd::CloseWindow, cmd::HelpIndex, cmd::About}) {
        expected.push_back(c);
    }
    EXPECT_EQ(EnabledCommands(), expected);

    // Saved: its fields are fixed.
    Active()->info().definitionState = kDefinitionSaved;
    for (int c : {cmd::DefineEdit, cmd::DefineCheckBox, cmd::DefineBitmap, cmd::DefineDelete}) {
        EXPECT_FALSE(Enabled(c)) << c;
    }
    for (int c : {cmd::DefineText, cmd::Styles, cmd::Title, cmd::Font, cmd::Save}) {
        EXPECT_TRUE(Enabled(c)) << c;
    }
}

TEST_F(MenuTest, PrinterDefinitionTakesLabelsAndStylesThem) {
    Command(cmd::New);
    // Changing the kind alone switches the Define rules. Only Text stays on, and with no selected
    // control Styles is grayed. Record and Print stay grayed because this is not a database
    // window.
    Active()->info().kind = PrinterDefinitionWindow;
    EXPECT_TRUE(Enabled(cmd::Save));
    EXPECT_TRUE(Enabled(cmd::DefineText));
    for (int c : {cmd::DefineEdit, cmd::DefineCheckBox, cmd::DefineBitmap, cmd::DefineDelete,
                  cmd::Title, cmd::Font, cmd::Styles, cmd::RecordAdd, cmd::Print}) {
        EXPECT_FALSE(Enabled(c)) << c;
    }
    // Styles follows the selected control: on after a label is placed, off after a bitmap.
    Place(cmd::DefineText, "Name:");
    EXPECT_TRUE(Enabled(cmd::Styles));
    Place(cmd::DefineBitmap, "Photo");
    EXPECT_FALSE(Enabled(cmd::Styles));
}

TEST_F(MenuTest, DatabaseWindowRules) {
    Command(cmd::New);
    // A database window that is not busy opens the File database items, Repair included, and grays
    // Save and the Define popup.
    Active()->info().kind = DatabaseWindow;
    const std::vector<int> database = {cmd::DeleteDatabase, cmd::DeleteAllRecords, cmd::Import,
                                       cmd::Export,         cmd::Reindex,          cmd::PageSetup,
                                       cmd::Print,          cmd::PrintPreview,
                                       cmd::PrintAll,       cmd::DefineIndex,
                                       cmd::RepairDatabase};
    for (int c : database) EXPECT_TRUE(Enabled(c)) << c;
    EXPECT_FALSE(Enabled(cmd::Save));
    EXPECT_FALSE(Enabled(cmd::DefineText));
    EXPECT_TRUE(Enabled(cmd::Tile));

    // Add only once the form changed; browsing always.
    Active()->info().changed = false;
    EXPECT_FALSE(Enabled(cmd::RecordAdd));
    for (int c = cmd::RecordModify; c <= cmd::RecordLast; ++c) EXPECT_TRUE(Enabled(c)) << c;
    Active()->info().changed = true;
    EXPECT_TRUE(Enabled(cmd::RecordAdd));

    // Busy with an import or export: all of it grayed.
    Active()->info().busy = true;
    for (int c : database) EXPECT_FALSE(Enabled(c)) << c;
    for (int c = cmd::RecordAdd; c <= cmd::RecordLast; ++c) EXPECT_FALSE(Enabled(c)) << c;
    EXPECT_TRUE(Enabled(cmd::Open));
}

TEST_F(MenuTest, EditRulesFollowTheFocusField) {
    Command(cmd::New);
    Active()->info().kind = DatabaseWindow;
    // Undo through Select All is the number range 2001 to 2007, all grayed while no field has
    // focus.
    for (int c = cmd::Undo; c <= cmd::SelectAll; ++c) EXPECT_FALSE(Enabled(c)) << c;

    FormControl* edit = FieldWithFocus("edit", WS_BORDER);
    ASSERT_TRUE(edit->view()->hasFocus());
    // An empty clipboard keeps Paste grayed. With nothing typed, Undo and Cut are grayed too,
    // while Select All is always on in a text field.
    QGuiApplication::clipboard()->clear();
    EXPECT_FALSE(Enabled(cmd::Undo));
    EXPECT_FALSE(Enabled(cmd::Cut));
    EXPECT_FALSE(Enabled(cmd::Paste));
    EXPECT_FALSE(Enabled(cmd::PasteFromFile));
    EXPECT_TRUE(Enabled(cmd::SelectAll));
    Active()->info().changed = false;
    QTest::keyClicks(edit->view(), "Smith");
    EXPECT_TRUE(Active()->info().changed);  // the surface hears of every change
    // Typing makes Undo available, but Copy still needs a selection.
    EXPECT_TRUE(Enabled(cmd::Undo));
    EXPECT_FALSE(Enabled(cmd::Copy));
    // Select All creates a selection, which opens Cut, Copy and Clear. Copy then puts the text on
    // the clipboard, which enables Paste.
    Command(cmd::SelectAll);
    for (int c : {cmd::Cut, cmd::Copy, cmd::Clear}) EXPECT_TRUE(Enabled(c)) << c;
    Command(cmd::Copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Smith");
    EXPECT_TRUE(Enabled(cmd::Paste));
    // Clear empties the field and Undo brings the text back, so these commands reach the focused
    // field.
    Command(cmd::Clear);
    EXPECT_EQ(edit->text(), "");
    Command(cmd::Undo);
    EXPECT_EQ(edit->text(), "Smith");

    // A click on the checkbox's square marks the form changed, just as typing does.
    FormControl* box = FieldWithFocus("button", BS_AUTOCHECKBOX);
    box->move(10, 60);
    Active()->info().changed = false;
    QTest::mouseClick(box->view(), Qt::LeftButton, {}, QPoint(6, 12));  // on its square
    EXPECT_TRUE(Active()->info().changed);

    // A bitmap field: Paste from file; the rest as the field answers (no picture yet).
    FieldWithFocus("Bitmap", WS_TABSTOP);
    EXPECT_TRUE(Enabled(cmd::PasteFromFile));
    for (int c : {cmd::Undo, cmd::Cut, cmd::Copy, cmd::Paste, cmd::Clear, cmd::SelectAll}) {
        EXPECT_FALSE(Enabled(c)) << c;
    }
    // busy is checked before the focus, so it grays even Paste from file.
    Active()->info().busy = true;
    EXPECT_FALSE(Enabled(cmd::PasteFromFile));
}

TEST_F(MenuTest, MaximizedWindowKeepsTheRulesOfEachPopup) {
    Command(cmd::New);
    // A maximized window's controls go to the menu bar's corner, so each position still maps to
    // the same rules: Save and the Define items on, Record off, Window items on.
    Active()->showMaximized();
    Settle();
    EXPECT_TRUE(Enabled(cmd::Save));
    EXPECT_TRUE(Enabled(cmd::DefineEdit));
    EXPECT_FALSE(Enabled(cmd::RecordAdd));
    EXPECT_TRUE(Enabled(cmd::CloseAll));
}

TEST_F(MenuTest, StatusLineShowsTheHelpOfTheItemUnderTheMouse) {
    struct Case {
        int command;
        int shown;
    };
    // Each hovered command shows its own number when it falls in a help range, and 0 otherwise.
    // Delete All Records 1016, Open As 1018 and Font 1017 have no help.
    const Case cases[] = {{cmd::New, 1001},          {cmd::Save, 1011},
                          {cmd::DeleteAllRecords, 0}, {cmd::OpenAs, 0},
                          {cmd::Font, 0},             {cmd::DefineDelete, 6006},
                          {cmd::RecordLast, 3009},    {cmd::DefineIndex, 7001},
                          {cmd::RepairDatabase, 1060}, {cmd::SyncEveryChange, 1061}};
    for (const Case& c : cases) {
        frame()->menuItem(c.command)->hover();
        EXPECT_EQ(appState.statusTextId, c.shown) << c.command;
        // A shown number always has text in the string table, and 0 has none.
        EXPECT_EQ(StringText(c.shown).empty(), c.shown == 0) << c.command;
    }
    frame()->menuItem(cmd::About)->hover();
    EXPECT_EQ(StringText(appState.statusTextId), "About Quorvane");
    // A popup title shows an empty line; closing the menu clears it.
    frame()->popup(kFilePopup)->actions().at(1)->hover();
    EXPECT_EQ(appState.statusTextId, 0);
    frame()->menuItem(cmd::Exit)->hover();
    // aboutToHide clears the line even after an item with help was hovered.
    emit frame()->popup(kFilePopup)->aboutToHide();
    EXPECT_EQ(appState.statusTextId, 0);
    // Status text can also be set directly by a message number, apart from menu hovering.
    SetStatusText(msg::RecordAdded);
    EXPECT_EQ(appState.statusTextId, 61);
}

TEST_F(MenuTest, AcceleratorsIssueRecordCommandsOnlyWhenEnabled) {
    QSignalSpy issued(frame(), &FrameWindow::commandIssued);
    Command(cmd::New);
    issued.clear();
    // In a definition window RecordCommandOffered refuses Clear, so the key issues nothing.
    QTest::keyClick(Active()->surface(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(issued.count(), 0);  // Record is grayed in a definition

    Active()->info().kind = DatabaseWindow;
    Active()->info().changed = false;
    FormControl* edit = FieldWithFocus("edit", WS_BORDER);
    QTest::keyClicks(edit->view(), "Anna");
    // changed is reset after typing, so the rule that Add needs a changed form refuses Add below.
    Active()->info().changed = false;
    qobject_cast<QLineEdit*>(edit->view())->selectAll();
    QGuiApplication::clipboard()->setText("before");
    QTest::keyClick(edit->view(), Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(edit->view(), Qt::Key_A, Qt::ControlModifier);  // Add: grayed, unchanged
    QTest::keyClick(edit->view(), Qt::Key_L, Qt::ControlModifier);
    // Only Clear and Last reach commandIssued; Add was dropped while grayed.
    ASSERT_EQ(issued.count(), 2);
    EXPECT_EQ(issued.at(0).at(0).toInt(), cmd::RecordClear);
    EXPECT_EQ(issued.at(1).at(0).toInt(), cmd::RecordLast);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");  // Ctrl+C is no copy
    EXPECT_EQ(edit->text(), "");                                // but Clear
}

}  // namespace
