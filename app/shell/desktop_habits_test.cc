// What a desktop program is expected to do beyond its menus: arrangements that keep the status
// line in view and windows at their size, the help window closing from the keyboard, the extra
// accelerators on keys of their own, recent files, the last folder and each database window's
// place remembered in the program's settings (kept by the fixture in a directory of its own).
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <filesystem>
#include <set>

#include "app/model/definitions/database_files.h"
#include "app/model/definitions/form_fields.h"
#include "app/model/definitions/layout_file.h"
#include "app/windows/commands.h"
#include "app/windows/program_settings.h"
#include "base/window_styles.h"
#include "definition_commands.h"
#include "help_window.h"
#include "shell_test_fixture.h"

namespace {

using HabitsTest = ShellTest;

// Window positions are in viewport coordinates. Mapping them into the client gives the coordinates
// statusLineRect uses.
QRect InClient(const MdiClient* client, const QWidget* window) {
    return QRect(client->viewport()->mapTo(client, window->pos()), window->size());
}

TEST_F(HabitsTest, NoArrangementCoversTheStatusLineAndCascadeKeepsSizes) {
    std::vector<DocumentWindow*> windows;
    std::vector<QSize> sizes;
    // Three windows of 300×200, 340×220 and 380×240, so that Cascade keeping each size can be
    // checked.
    for (int i = 0; i < 3; ++i) {
        Command(cmd::New);
        Active()->resize(300 + 40 * i, 200 + 20 * i);
        windows.push_back(Active());
        sizes.push_back(Active()->size());
    }
    MdiClient* client = frame()->client();
    ASSERT_FALSE(client->statusLineRect().isEmpty());
    // True when any window overlaps the status strip. It also checks that the strip sits right
    // under the viewport and spans its full width.
    const auto covered = [&] {
        const QRect status = client->statusLineRect();
        // The strip lies below the area of the windows, across its whole width.
        EXPECT_EQ(status.top(), client->viewport()->geometry().bottom() + 1);
        EXPECT_EQ(status.width(), client->viewport()->width());
        for (DocumentWindow* w : windows) {
            if (InClient(client, w).intersects(status)) return true;
        }
        return false;
    };
    Command(cmd::Tile);
    EXPECT_FALSE(covered());
    Command(cmd::Cascade);
    EXPECT_FALSE(covered());
    // Cascade keeps each window's size and puts each one lower and further right than the one
    // before.
    for (size_t i = 0; i < windows.size(); ++i) {
        EXPECT_EQ(windows[i]->size(), sizes[i]) << i;
        if (i > 0) {
            EXPECT_GT(windows[i]->y(), windows[i - 1]->y());
            EXPECT_GT(windows[i]->x(), windows[i - 1]->x());
        }
    }
    // A maximized window must not cover the strip either.
    windows[0]->showMaximized();
    Settle();
    EXPECT_FALSE(covered());
    // Cascade gives a maximized window its own size back.
    Command(cmd::Cascade);
    EXPECT_EQ(windows[0]->size(), sizes[0]);
}

TEST_F(HabitsTest, HelpClosesWithEscapeAndCtrlW) {
    // Help is opened again for each key, since each key on its own must close it.
    for (const QKeyCombination key : {QKeyCombination(Qt::Key_Escape),
                                      QKeyCombination(Qt::CTRL | Qt::Key_W)}) {
        Command(cmd::HelpIndex);
        HelpWindow* help = frame()->helpWindow();
        ASSERT_TRUE(help->isVisible());
        QTest::keyClick(help, key.key(), key.keyboardModifiers());
        EXPECT_FALSE(help->isVisible());
    }
}

TEST_F(HabitsTest, TheAddedAcceleratorsTakeKeysOfTheirOwn) {
    std::set<QKeySequence> keys;
    for (const Accelerator& accelerator : Accelerators()) {
        // insert answers false for a key sequence already taken, so a duplicate fails with its
        // keys named.
        EXPECT_TRUE(keys.insert(accelerator.keys).second) << accelerator.keys.toString().toStdString();
        // Every accelerator is written beside its menu item.
        QAction* item = frame()->menuItem(accelerator.command);
        ASSERT_NE(item, nullptr) << accelerator.command;
        // The menu text must end with a tab and the keys in portable form.
        EXPECT_TRUE(item->text().endsWith(
            "\t" + accelerator.keys.toString(QKeySequence::PortableText)))
            << item->text().toStdString();
    }
    QSignalSpy issued(frame(), &FrameWindow::commandIssued);
    // The file dialog is cancelled, so Ctrl+O only issues the command, which the signal spy
    // catches.
    prompter_.ChooseNextFile(std::nullopt);
    QTest::keyClick(frame(), Qt::Key_O, Qt::ControlModifier);
    ASSERT_EQ(issued.count(), 1);
    EXPECT_EQ(issued.at(0).at(0).toInt(), cmd::OpenDatabase);
    // Close Window, with the close prompt of a changed window.
    Command(cmd::New);
    // Marked changed so that Ctrl+W brings up the close prompt: No keeps the window, Yes closes
    // it.
    Active()->info().changed = true;
    prompter_.AnswerNextBox(BoxAnswer::No);
    QTest::keyClick(Active()->surface(), Qt::Key_W, Qt::ControlModifier);
    Settle();
    EXPECT_EQ(DocumentWindow::openWindows(), 1);
    prompter_.AnswerNextBox(BoxAnswer::Yes);
    QTest::keyClick(Active()->surface(), Qt::Key_W, Qt::ControlModifier);
    Settle();
    EXPECT_EQ(DocumentWindow::openWindows(), 0);
}

TEST(ProgramTest, WithoutAGraphicalSessionItSaysSoAndEnds) {
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Removing every display variable leaves no platform to run on. The program must then exit
    // normally with code 1 and a message on standard error, within 60 seconds.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        environment.remove(QString::fromLatin1(name));
    }
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(QUORVANE_PROGRAM), {});
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_TRUE(program.readAllStandardError().startsWith("quorvane: no graphical session"));
}

class RememberingTest : public ShellTest {
protected:
    // A database "name" in folder `folder` of the test's directory; its definition's path.
    std::string MakeDatabase(const std::string& folder, const std::string& name) {
        // Writes a one-field definition and creates its database files under the test's directory.
        const std::filesystem::path dir = dir_.path() / folder;
        std::filesystem::create_directories(dir);
        const std::string path = (dir / (name + ".qv")).string();
        Layout layout;
        layout.header.title = name;
        layout.header.windowRect = {0, 0, 300, 150};
        LayoutRecord field = MakeLayoutRecord("edit", "Name");
        field.style = WS_CHILD | WS_VISIBLE | WS_BORDER;
        field.x = 10;
        field.y = 10;
        field.width = 100;
        field.height = 22;
        field.controlId = FIRST_FIELD_ID;
        layout.controls = {field};
        EXPECT_TRUE(WriteLayoutFile(path, layout).ok());
        EXPECT_TRUE(CreateDatabaseFiles(path, layout).ok);
        return path;
    }
    std::vector<std::string> RecentItems() {
        QMenu* file = frame()->popup(kFilePopup);
        // The menu fills in its recent items when it is about to show, so the signal is emitted by
        // hand before reading them.
        emit file->aboutToShow();
        std::vector<std::string> items;
        for (QAction* action : file->actions()) {
            const int command = action->data().toInt();
            // Only the eight recent-file commands are collected.
            if (command >= cmd::FirstRecentFile && command < cmd::FirstRecentFile + 8) {
                items.push_back(action->text().toStdString());
            }
        }
        return items;
    }
};

TEST_F(RememberingTest, SettingsLiveWhereTheTestPutsThem) {
    const QSettings settings(QStringLiteral("Quorvane"), QStringLiteral("Quorvane"));
    // The settings file lies under the fixture's settings directory, so the tests do not touch the
    // user's own settings.
    EXPECT_TRUE(settings.fileName().startsWith(QString::fromStdString(settings_.path().string())))
        << settings.fileName().toStdString();
}

TEST_F(RememberingTest, FileDialogsStartInTheFolderOfTheLastChoice) {
    const std::string path = MakeDatabase("deep/er", "addresses");
    prompter_.ChooseNextFile(path);
    Command(cmd::OpenDatabase);
    ASSERT_NE(Active(), nullptr);
    prompter_.ChooseNextFile(std::nullopt);
    Command(cmd::Open);
    ASSERT_EQ(prompter_.fileRequests().size(), 2u);
    // The first dialog starts in the test's directory; the second starts in the folder of the file
    // chosen before.
    EXPECT_EQ(prompter_.fileRequests()[0].directory, dir_.path().string());
    EXPECT_EQ(prompter_.fileRequests()[1].directory, (dir_.path() / "deep/er").string());
    // A folder that has gone is forgotten.
    DestroyAllDocuments();
    // Once that folder is removed, the dialog falls back to the test's directory.
    std::filesystem::remove_all(dir_.path() / "deep");
    prompter_.ChooseNextFile(std::nullopt);
    Command(cmd::Open);
    EXPECT_EQ(prompter_.fileRequests()[2].directory, dir_.path().string());
}

TEST_F(RememberingTest, RecentFilesNewestFirstAtMostEightAndOpenedAgainWhereTheyWere) {
    std::vector<std::string> paths;
    for (int i = 0; i < 10; ++i) paths.push_back(MakeDatabase("", "db" + std::to_string(i)));
    // Ten databases are opened in turn, then paths[5] as a definition. The list keeps eight,
    // newest first: 5, 9, 8, 7, 6, 4, 3, 2. paths[5] appears once, and 0 and 1 drop out.
    for (const std::string& path : paths) {
        ASSERT_NE(OpenDefinitionFile(path, DatabaseWindow, false), nullptr);
        DestroyAllDocuments();
    }
    ASSERT_NE(OpenDefinitionFile(paths[5], DefinitionWindow, false), nullptr);
    DestroyAllDocuments();
    const std::vector<std::string> items = RecentItems();
    ASSERT_EQ(items.size(), 8u);
    EXPECT_EQ(items[0], "&1 " + paths[5] + " (definition)");
    EXPECT_EQ(items[1], "&2 " + paths[9] + " (database)");
    EXPECT_EQ(items[7], "&8 " + paths[2] + " (database)");

    // A database window opens where it was when it closed.
    Command(cmd::FirstRecentFile + 1);
    ASSERT_NE(Active(), nullptr);
    EXPECT_EQ(Active()->info().kind, DatabaseWindow);
    EXPECT_EQ(Active()->info().fileName, paths[9]);
    const QRect place(40, 30, 420, 260);
    Active()->setGeometry(place);
    DestroyAllDocuments();
    Command(cmd::FirstRecentFile);  // the definition: paths[9] is now first, then paths[5]
    EXPECT_EQ(Active()->info().fileName, paths[9]);
    // Reopened from the list, the window takes the place it had when it closed.
    EXPECT_EQ(Active()->geometry(), place);
}

}  // namespace
