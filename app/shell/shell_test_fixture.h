// The fixture of the widget tests: a frame shown and active, the scripted prompter installed, a
// fresh directory for files and another for the program's settings (never the user's), and
// helpers that work the program as a user would.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QSettings>
#include <QTest>
#include <functional>
#include <memory>
#include <string>

#include "app/model/definitions/form_fields.h"
#include "app/windows/app_state.h"
#include "app/windows/commands.h"
#include "app/windows/document_window.h"
#include "app/windows/form_surface.h"
#include "app/windows/mdi_client.h"
#include "app/windows/qvdlg.h"
#include "base/window_styles.h"
#include "engine/cbt/cbt.h"
#include "engine/isam/isam.h"
#include "platform/form_control.h"
#include "platform/item_dialog.h"
#include "platform/scripted_prompter.h"
#include "platform/test_application.h"
#include "testsupport/temp_dir.h"
#include "frame_window.h"
#include "menu_state.h"
#include "menu_table.h"
#include "test_database.h"

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(settings_.path().string()));
        frame_ = std::make_unique<FrameWindow>();
        frame_->show();
        frame_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame_.get()));
        ASSERT_EQ(getcwd(savedDirectory_, sizeof savedDirectory_), savedDirectory_);
        ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    }
    void TearDown() override {
        DestroyAllDocuments();
        frame_.reset();
        if (cbtblocksize() != 0) isamterm();
        ASSERT_EQ(chdir(savedDirectory_), 0);
    }

    // Issues a command and lets everything it posted run.
    void Command(int command) {
        frame_->DispatchCommand(command);
        Settle();
    }
    static void Settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    DocumentWindow* Active() const { return appState.activeDocument; }
    std::vector<FormControl*> Controls() const { return Active()->surface()->controls(); }

    // Whether the menu item of `command` is enabled once its popup has opened.
    bool Enabled(int command) {
        QAction* item = frame_->menuItem(command);
        for (int position = kFilePopup; position <= kHelpPopup; ++position) {
            QMenu* popup = frame_->popup(position);
            if (item == nullptr || !Contains(popup, item)) continue;
            UpdateMenuState(popup, position);
            return item->isEnabled();
        }
        ADD_FAILURE() << "no menu item " << command;
        return false;
    }

    // Places a control with a Define command, naming it in its Styles dialog; `style` works the
    // dialog further before OK.
    FormControl* Place(int command, const char* text,
                       const std::function<void(ItemDialog&)>& style = nullptr) {
        prompter_.WorkNextDialog([text, style](QDialog& d) {
            auto& dialog = static_cast<ItemDialog&>(d);
            dialog.setItemText(IDC_TEXT, QString::fromUtf8(text));
            if (style) style(dialog);
            dialog.clickItem(IDOK);
        });
        Command(command);
        return Active()->info().selectedControl;
    }

    // A drag with the left button, in the control's coordinates.
    static void Drag(FormControl* control, QPoint from, QPoint to) {
        Mouse(control, QEvent::MouseMove, from, Qt::NoButton);
        Mouse(control, QEvent::MouseButtonPress, from, Qt::LeftButton);
        Mouse(control, QEvent::MouseMove, to, Qt::LeftButton);
        Mouse(control, QEvent::MouseButtonRelease, to, Qt::LeftButton);
    }
    static void Mouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButton button) {
        const Qt::MouseButtons held =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)),
                          type == QEvent::MouseMove ? Qt::NoButton : button, held,
                          Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }

    std::string File(const std::string& name) const { return dir_.file(name); }
    // Opens the database named `name` with Open Database...; its window is then the active one.
    void OpenDatabase(const std::string& name) {
        prompter_.ChooseNextFile(name);
        Command(cmd::OpenDatabase);
        ASSERT_NE(Active(), nullptr);
        ASSERT_EQ(Active()->info().kind, DatabaseWindow);
    }

    QApplication& app_ = TestApplication();
    ScriptedPrompter prompter_;
    TempDir settings_;
    TempDir dir_;
    std::unique_ptr<FrameWindow> frame_;

private:
    static bool Contains(QMenu* popup, QAction* item) {
        for (QAction* action : popup->actions()) {
            if (action == item) return true;
            if (action->menu() != nullptr && Contains(action->menu(), item)) return true;
        }
        return false;
    }

    char savedDirectory_[4096] = {};
};
