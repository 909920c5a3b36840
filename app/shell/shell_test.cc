// The frame, its MDI client, the message boxes and the document windows.
#include <QScrollArea>
#include <QScrollBar>

#include "app/drawing/font_mapping.h"
#include "app/model/strings/string_table.h"
#include "app/windows/commands.h"
#include "app/windows/message_boxes.h"
#include "engine/isam/isam.h"
#include "document_builder.h"
#include "help_window.h"
#include "shell_test_fixture.h"

namespace {

// Records whether the frame was enabled while each box was up.
class WatchingPrompter : public ScriptedPrompter {
public:
    // Reads whether the frame is enabled at the moment each box is shown, then lets the scripted
    // answer decide the result.
    BoxAnswer ShowBox(const MessageBoxRequest& box, QWidget* owner) override {
        frameEnabled.push_back(appState.frame->isEnabled());
        return ScriptedPrompter::ShowBox(box, owner);
    }
    // One entry per box, in the order the boxes appeared.
    std::vector<bool> frameEnabled;
};

using FrameTest = ShellTest;

// Checks the empty frame's title and the shared appState pointers before any window opens, then
// looks at the client's painted pixels.
TEST_F(FrameTest, StartsEmptyWithTheBannerAndTheStatusLine) {
    EXPECT_EQ(frame()->windowTitle(), "Quorvane");
    EXPECT_EQ(appState.frame, frame());
    EXPECT_EQ(appState.mdiClient, frame()->client());
    EXPECT_EQ(appState.activeDocument, nullptr);
    EXPECT_EQ(DocumentWindow::openWindows(), 0);

    SetStatusText(msg::RecordAdded);
    const QImage image = frame()->client()->grab().toImage();
    // Pixel (2,2) is taken as the background, a corner clear of the banner, the status text and
    // the line.
    const QColor background = image.pixelColor(2, 2);
    const QRect status = frame()->client()->statusLineRect();
    // The line above the status text runs across the client.
    const int lineY = status.top();
    EXPECT_NE(image.pixelColor(image.width() / 2, lineY), background);
    // Text in the status line and in the banner's middle band.
    const auto inked = [&](QRect r) {
        for (int y = r.top(); y <= r.bottom(); ++y) {
            for (int x = r.left(); x <= r.right(); ++x) {
                if (image.pixelColor(x, y) != background) return true;
            }
        }
        return false;
    };
    // The left half of the status strip, inset 2 pixels from the left and starting one row below
    // the line, so the line itself does not count as text.
    EXPECT_TRUE(inked(status.adjusted(2, 1, -status.width() / 2, 0)));
    // The full-width middle third of the client's height, where the banner is expected.
    EXPECT_TRUE(inked(QRect(0, image.height() / 3, image.width(), image.height() / 3)));
}

// A New window starts as an unsaved, unchanged definition that is not busy. It has no database,
// file or font, its next control id is 100, and it uses the desktop default font block.
TEST_F(FrameTest, NewDefinitionWindowAndItsChildInfo) {
    Command(cmd::New);
    DocumentWindow* window = Active();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Untitled(Database Definition)");
    const ChildInfo& info = window->info();
    EXPECT_EQ(info.kind, DefinitionWindow);
    EXPECT_EQ(info.definitionState, kDefinitionNew);
    EXPECT_EQ(info.recordMode, 1);
    EXPECT_EQ(info.nextControlId, 100);
    EXPECT_EQ(info.formSurface, window->surface());
    EXPECT_EQ(info.selectedControl, nullptr);
    EXPECT_EQ(info.database, nullptr);
    EXPECT_FALSE(info.fileName.has_value());
    EXPECT_FALSE(info.font.has_value());
    EXPECT_FALSE(info.changed);
    EXPECT_FALSE(info.busy);
    EXPECT_EQ(info.fontBlock, DesktopDefaultFontBlock());
    EXPECT_EQ(appState.dialogTarget, nullptr);
    // The surface fills the client area, and follows it.
    EXPECT_EQ(window->surface()->size(), window->scroller()->viewport()->size());
    window->resize(window->width() + 40, window->height() + 30);
    Settle();
    EXPECT_EQ(window->surface()->size(), window->scroller()->viewport()->size());
}

// dialogTarget follows activation: it is null for a definition window and the window's surface for
// a database window.
TEST_F(FrameTest, ActivationSetsTheDialogTargetOfDatabaseWindows) {
    Command(cmd::New);
    DocumentWindow* definition = Active();
    Command(cmd::New);
    DocumentWindow* database = Active();
    ASSERT_NE(database, definition);
    database->info().kind = DatabaseWindow;
    frame()->client()->setActiveSubWindow(definition);
    EXPECT_EQ(appState.activeDocument, definition);
    EXPECT_EQ(appState.dialogTarget, nullptr);
    frame()->client()->setActiveSubWindow(database);
    EXPECT_EQ(appState.activeDocument, database);
    EXPECT_EQ(appState.dialogTarget, database->surface());
    // The Window menu lists both; choosing the first activates it.
    emit frame()->popup(kWindowPopup)->aboutToShow();
    Command(cmd::FirstDocumentWindow);
    EXPECT_EQ(appState.activeDocument, definition);
}

// An unchanged window closes without a box. A changed one asks Yes/No with default button 1 and a
// question icon, and No keeps it open.
TEST_F(FrameTest, ClosePromptsOnlyForAChangedWindow) {
    Command(cmd::New);
    Active()->close();
    Settle();
    EXPECT_EQ(DocumentWindow::openWindows(), 0);
    EXPECT_TRUE(prompter_.boxes().empty());

    Command(cmd::New);
    DocumentWindow* window = Active();
    window->info().changed = true;
    prompter_.AnswerNextBox(BoxAnswer::No);
    window->close();
    Settle();
    ASSERT_EQ(DocumentWindow::openWindows(), 1);
    ASSERT_EQ(prompter_.boxes().size(), 1u);
    const MessageBoxRequest asked = prompter_.boxes()[0];
    EXPECT_EQ(asked.text,
              "Untitled(Database Definition) has been changed. Do you want to continue?");
    EXPECT_EQ(asked.caption, "Quorvane");
    EXPECT_EQ(asked.buttons, BoxButtons::YesNo);
    EXPECT_EQ(asked.defaultButton, 1);
    EXPECT_EQ(asked.icon, BoxIcon::Question);

    // For a database window the question gives the title followed by "record", so Contacts reads
    // "Contacts record has been changed".
    window->info().kind = DatabaseWindow;
    window->setWindowTitle("Contacts");
    prompter_.AnswerNextBox(BoxAnswer::Yes);
    window->close();
    Settle();
    EXPECT_EQ(DocumentWindow::openWindows(), 0);
    EXPECT_EQ(prompter_.boxes().back().text,
              "Contacts record has been changed. Do you want to continue?");
}

// Exit asks the topmost changed window first, and a No ends the exit there without asking the
// other. Two Yes answers later let both close, for three boxes in all.
TEST_F(FrameTest, ExitIsRefusedByAChangedWindow) {
    Command(cmd::New);
    Active()->setWindowTitle("First(Database Definition)");
    Active()->info().changed = true;
    Command(cmd::New);
    Active()->setWindowTitle("Second(Database Definition)");
    Active()->info().changed = true;
    prompter_.AnswerNextBox(BoxAnswer::No);
    Command(cmd::Exit);
    EXPECT_TRUE(frame()->isVisible());
    EXPECT_EQ(DocumentWindow::openWindows(), 2);
    ASSERT_EQ(prompter_.boxes().size(), 1u);  // asked about the topmost only
    EXPECT_EQ(prompter_.boxes()[0].text.substr(0, 6), "Second");

    prompter_.AnswerNextBox(BoxAnswer::Yes);
    prompter_.AnswerNextBox(BoxAnswer::Yes);
    Command(cmd::Exit);
    EXPECT_FALSE(frame()->isVisible());
    EXPECT_EQ(prompter_.boxes().size(), 3u);
}

// Only the second window is changed, so each attempt shows one box. No keeps both windows. Yes
// closes every window and clears activeDocument, while the client and frame stay shown.
TEST_F(FrameTest, CloseAllAsksFirstThenClosesEveryWindow) {
    Command(cmd::New);
    Command(cmd::New);
    Active()->info().changed = true;
    prompter_.AnswerNextBox(BoxAnswer::No);
    Command(cmd::CloseAll);
    EXPECT_EQ(DocumentWindow::openWindows(), 2);
    prompter_.AnswerNextBox(BoxAnswer::Yes);
    Command(cmd::CloseAll);
    EXPECT_EQ(DocumentWindow::openWindows(), 0);
    EXPECT_EQ(appState.activeDocument, nullptr);
    EXPECT_TRUE(frame()->client()->isVisible());
    EXPECT_TRUE(frame()->isVisible());
}

// Tile keeps the two windows apart, and Cascade overlaps them with shifted corners. Arrange Icons
// lines minimized windows up along the bottom of the client's viewport from left to right, so b
// starts at a's width.
TEST_F(FrameTest, TileCascadeAndArrangeIcons) {
    Command(cmd::New);
    DocumentWindow* a = Active();
    Command(cmd::New);
    DocumentWindow* b = Active();
    Command(cmd::Tile);
    EXPECT_FALSE(a->geometry().intersects(b->geometry()));
    Command(cmd::Cascade);
    EXPECT_TRUE(a->geometry().intersects(b->geometry()));
    EXPECT_NE(a->geometry().topLeft(), b->geometry().topLeft());
    a->showMinimized();
    b->showMinimized();
    Settle();
    Command(cmd::ArrangeIcons);
    const int bottom = frame()->client()->viewport()->height();
    EXPECT_EQ(a->geometry().bottom() + 1, bottom);
    EXPECT_EQ(b->geometry().bottom() + 1, bottom);
    EXPECT_EQ(a->x(), 0);
    EXPECT_EQ(b->x(), a->width());
}

// Help opens its window at the bundled index page. About goes through the prompter as a dialog,
// recorded by name.
TEST_F(FrameTest, HelpOpensAtItsIndexAndAboutIsADialog) {
    Command(cmd::HelpIndex);
    ASSERT_NE(frame()->helpWindow(), nullptr);
    EXPECT_TRUE(frame()->helpWindow()->isVisible());
    EXPECT_EQ(frame()->helpWindow()->source().toString(), "qrc:/help/quorvane.html");
    EXPECT_TRUE(frame()->helpWindow()->toPlainText().contains("Saving a definition"));
    Command(cmd::About);
    EXPECT_EQ(prompter_.dialogs(), (std::vector<std::string>{"dialog300"}));
}

// ShowMessage and ShowMessageFormatted disable the frame while each box is up, then re-enable it
// and give focus back to the widget that had it. The formatted call puts the path into the message
// text.
TEST_F(FrameTest, MessageBoxesDisableTheFrameAndGiveTheFocusBack) {
    WatchingPrompter watch;
    Command(cmd::New);
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    watch.AnswerNextBox(BoxAnswer::No);
    EXPECT_EQ(ShowMessage(msg::AreYouSure, msg::Confirmation,
                          BoxStyle{BoxButtons::YesNo, BoxIcon::Question, 0}),
              BoxAnswer::No);
    ShowMessageFormatted(msg::AlreadyOpen, msg::Warning, kWarningBox, {"/a/b.qv"});
    ASSERT_EQ(watch.boxes().size(), 2u);
    EXPECT_EQ(watch.boxes()[0].text, "Are you sure?");
    EXPECT_EQ(watch.boxes()[0].caption, " CONFIRMATION ");
    EXPECT_EQ(watch.boxes()[1].text, "File: /a/b.qv already open.");
    EXPECT_EQ(watch.boxes()[1].caption, " WARNING ");
    EXPECT_EQ(watch.frameEnabled, (std::vector<bool>{false, false}));
    EXPECT_TRUE(frame()->isEnabled());
    EXPECT_EQ(QApplication::focusWidget(), focus);

    // ShowError leaves the frame enabled and adds the ISAM layer's message.
    isamerrno = 0;
    ShowError(msg::CantCreateControl);
    isamerrno = 3;
    ShowError(msg::CantOpenDatabase);
    isamerrno = 0;
    ASSERT_EQ(watch.boxes().size(), 5u);
    EXPECT_EQ(watch.boxes()[2].text, "Could not create control");
    EXPECT_EQ(watch.boxes()[2].caption, " ERROR!! ");
    EXPECT_EQ(watch.boxes()[2].icon, BoxIcon::Error);
    EXPECT_EQ(watch.boxes()[3].text, "Could not open the Database");
    EXPECT_EQ(watch.boxes()[4].text, isamerrmsg(3));
    EXPECT_EQ(watch.boxes()[4].caption, " ERROR!! ");
    EXPECT_EQ(watch.frameEnabled, (std::vector<bool>{false, false, true, true, true}));
}

// SetAppBusy(true) raises appBusy to 1, disables the frame and sets a wait cursor. false undoes
// all three and leaves no override cursor.
TEST_F(FrameTest, BusyDisablesTheWindowsAndShowsTheWaitCursor) {
    SetAppBusy(true);
    EXPECT_FALSE(frame()->isEnabled());
    EXPECT_EQ(appState.appBusy, 1);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    SetAppBusy(false);
    EXPECT_TRUE(frame()->isEnabled());
    EXPECT_EQ(appState.appBusy, 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A printer definition's surface spans from the origin to the page's right and bottom edges, with
// both scroll bars always on. One step up at the minimum stays there, one step down gives 10, and
// a page step adds 100 for 110.
TEST_F(FrameTest, PrinterDefinitionLiesOverThePageAndScrolls) {
    QRect page;
    ASSERT_TRUE(PrinterPageRect(&page));
    Layout layout;
    layout.header.title = "Contacts";
    LayoutRecord label;
    label.className = "static";
    label.text = "Name:";
    label.style = 0x50000000;
    label.x = 500;
    label.y = 900;
    label.width = 60;
    label.height = 20;
    label.controlId = 65535;
    layout.controls = {label};
    DocumentWindow* window = BuildWindowFromLayout(layout, PrinterDefinitionWindow, File("c.qv"));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), "Contacts(Printer Definition)");
    EXPECT_EQ(window->info().kind, PrinterDefinitionWindow);
    EXPECT_EQ(window->surface()->size(), QSize(page.x() + page.width(), page.y() + page.height()));
    QScrollBar* vertical = window->scroller()->verticalScrollBar();
    EXPECT_EQ(window->scroller()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(window->scroller()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    vertical->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(vertical->value(), vertical->minimum());
    vertical->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(vertical->value(), 10);
    vertical->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(vertical->value(), 110);
}

// With no file name there is no sibling name. SiblingFileName swaps only the last extension:
// a.v2/Contacts.qv with .PRN gives a.v2/Contacts.PRN and leaves the dot in the directory alone.
// IsFileOpen matches a.v2/contacts.QV to that window regardless of case, but not a name with
// another extension.
TEST_F(FrameTest, FileNamesOfWindows) {
    Command(cmd::New);
    DocumentWindow* window = Active();
    EXPECT_FALSE(SiblingFileName(window, ".qvn").has_value());
    EXPECT_FALSE(IsFileOpen(File("a.qv")));
    window->info().fileName = File("a.v2/Contacts.qv");
    EXPECT_EQ(SiblingFileName(window, ".PRN"), File("a.v2/Contacts.PRN"));
    EXPECT_TRUE(IsFileOpen(File("a.v2/contacts.QV")));
    EXPECT_FALSE(IsFileOpen(File("a.v2/contacts.db")));
}

}  // namespace
