// The fixture of the program's widget tests: the windows' fixture with the frame as its main
// window, so that commands go through the frame's menus as a user issues them.
#pragma once

#include <QMenu>

#include "app/model/definitions/form_fields.h"
#include "app/windows/app_state.h"
#include "app/windows/commands.h"
#include "app/windows/windows_test_fixture.h"
#include "base/window_styles.h"
#include "engine/isam/isam.h"
#include "frame_window.h"
#include "menu_state.h"
#include "menu_table.h"

class ShellTest : public WindowsTest {
protected:
    std::unique_ptr<QMainWindow> MakeMainWindow() override {
        return std::make_unique<FrameWindow>();
    }
    void Dispatch(int command) override { frame()->DispatchCommand(command); }

    FrameWindow* frame() const { return static_cast<FrameWindow*>(mainWindow_.get()); }

    // Whether the menu item of `command` is enabled once its popup has opened.
    bool Enabled(int command) {
        QAction* item = frame()->menuItem(command);
        for (int position = kFilePopup; position <= kHelpPopup; ++position) {
            QMenu* popup = frame()->popup(position);
            if (item == nullptr || !Contains(popup, item)) continue;
            UpdateMenuState(popup, position);
            return item->isEnabled();
        }
        ADD_FAILURE() << "no menu item " << command;
        return false;
    }

    // Opens the database named `name` with Open Database...; its window is then the active one.
    void OpenDatabase(const std::string& name) {
        prompter_.ChooseNextFile(name);
        Command(cmd::OpenDatabase);
        ASSERT_NE(Active(), nullptr);
        ASSERT_EQ(Active()->info().kind, DatabaseWindow);
    }

private:
    static bool Contains(QMenu* popup, QAction* item) {
        for (QAction* action : popup->actions()) {
            if (action == item) return true;
            if (action->menu() != nullptr && Contains(action->menu(), item)) return true;
        }
        return false;
    }
};
