// The fixture of the widget tests on the windows layer: a main window shown and active with the
// MDI client in its middle, the scripted prompter installed, a fresh directory for files and
// another for the program's settings (never the user's), and helpers that work the windows as a
// user would.
//
// The fixture knows no command: each test's fixture carries a command out in `Dispatch` through
// the entry points of the library it tests, and `PostCommand` reaches the same hook. The main
// window is a plain one here; the program's tests put the frame in its place.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/windows/app_state.h"
#include "app/windows/document_window.h"
#include "app/windows/form_surface.h"
#include "app/windows/mdi_client.h"
#include "app/windows/qvdlg.h"
#include "platform/form_control.h"
#include "platform/item_dialog.h"
#include "platform/scripted_prompter.h"
#include "platform/test_application.h"
#include "testsupport/temp_dir.h"

class WindowsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Carries out `command` as the tested library does.
    virtual void Dispatch(int command) = 0;
    // The main window, which fills in `appState`; by default a plain window around an MDI
    // client, whose posted commands go to `Dispatch`.
    virtual std::unique_ptr<QMainWindow> MakeMainWindow();
    // Makes the main window, shows it and waits until it is active.
    void ShowMainWindow();

    // Issues a command and lets everything it posted run.
    void Command(int command);
    static void Settle();

    DocumentWindow* Active() const { return appState.activeDocument; }
    std::vector<FormControl*> Controls() const { return Active()->surface()->controls(); }
    // The control of the active window with the id `id`.
    FormControl* ControlWithId(int id) const;
    // The texts of the message boxes shown so far.
    std::vector<std::string> Messages() const;

    // Places a control with a Define command, naming it in its Styles dialog; `style` works the
    // dialog further before OK.
    FormControl* Place(int command, const char* text,
                       const std::function<void(ItemDialog&)>& style = nullptr);

    // A drag with the left button, in the control's coordinates.
    static void Drag(FormControl* control, QPoint from, QPoint to);
    static void Mouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButton button);

    std::string File(const std::string& name) const { return dir_.file(name); }

    QApplication& app_ = TestApplication();
    ScriptedPrompter prompter_;
    TempDir settings_;
    TempDir dir_;
    std::unique_ptr<QMainWindow> mainWindow_;

private:
    char savedDirectory_[4096] = {};
};
