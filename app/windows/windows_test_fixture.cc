/*
 * Sets up each widget test and undoes it afterwards. SetUp points the program's settings at a
 * temporary directory, shows the main window and moves the working directory into a second
 * temporary directory; TearDown undoes these steps in reverse. Commands go through the subclass's
 * Dispatch, then Settle runs the events they posted. Place queues a script for the next dialog on
 * the prompter before issuing the command that opens it. The mouse helpers send synthetic events
 * straight to a widget.
 */
#include "windows_test_fixture.h"

#include <unistd.h>

#include <QMouseEvent>
#include <QSettings>

#include "engine/cbt/cbt.h"
#include "engine/isam/isam.h"

void WindowsTest::SetUp() {
    // Set before the main window is made, so any settings read while it is built come from the
    // temporary directory.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString(settings_.path().string()));
    ShowMainWindow();
    // getcwd returns the buffer itself on success, so the comparison checks that the path fit in
    // the 4096 bytes.
    ASSERT_EQ(getcwd(savedDirectory_, sizeof savedDirectory_), savedDirectory_);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
}

void WindowsTest::TearDown() {
    // Documents go before the main window that holds their MDI client, and the hook is cleared
    // because its lambda captures this fixture.
    DestroyAllDocuments();
    mainWindow_.reset();
    appState.dispatchCommand = nullptr;
    // The ISAM layer is shut down only when cbtblocksize reports a nonzero block size.
    if (cbtblocksize() != 0) isamterm();
    ASSERT_EQ(chdir(savedDirectory_), 0);
}

std::unique_ptr<QMainWindow> WindowsTest::MakeMainWindow() {
    auto window = std::make_unique<QMainWindow>();
    auto* client = new MdiClient(window.get());
    window->setCentralWidget(client);
    // A fresh AppState, so no pointer left over from an earlier test survives.
    appState = AppState{};
    appState.frame = window.get();
    appState.mdiClient = client;
    appState.dispatchCommand = [this](int command) { Dispatch(command); };
    return window;
}

void WindowsTest::ShowMainWindow() {
    mainWindow_ = MakeMainWindow();
    mainWindow_->show();
    mainWindow_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(mainWindow_.get()));
}

void WindowsTest::Command(int command) {
    Dispatch(command);
    Settle();
}

void WindowsTest::Settle() {
    // Three rounds of running events and then deferred deletions, so work posted during one round
    // can still run in a later round.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

FormControl* WindowsTest::ControlWithId(int id) const {
    for (FormControl* control : Controls()) {
        if (control->controlId() == id) return control;
    }
    // ADD_FAILURE marks the test failed but lets it go on, so callers get nullptr.
    ADD_FAILURE() << "no control " << id;
    return nullptr;
}

std::vector<std::string> WindowsTest::Messages() const {
    std::vector<std::string> texts;
    for (const MessageBoxRequest& box : prompter_.boxes()) texts.push_back(box.text);
    return texts;
}

FormControl* WindowsTest::Place(int command, const char* text,
                                const std::function<void(ItemDialog&)>& style) {
    // Queued before Command so that it works the Styles dialog the command opens.
    prompter_.WorkNextDialog([text, style](QDialog& d) {
        auto& dialog = static_cast<ItemDialog&>(d);
        dialog.setItemText(IDC_TEXT, QString::fromUtf8(text));
        if (style) style(dialog);
        dialog.clickItem(IDOK);
    });
    Command(command);
    return Active()->info().selectedControl;
}

void WindowsTest::Drag(FormControl* control, QPoint from, QPoint to) {
    // A plain move first, then press, move and release, so the widget sees a complete drag.
    Mouse(control, QEvent::MouseMove, from, Qt::NoButton);
    Mouse(control, QEvent::MouseButtonPress, from, Qt::LeftButton);
    Mouse(control, QEvent::MouseMove, to, Qt::LeftButton);
    Mouse(control, QEvent::MouseButtonRelease, to, Qt::LeftButton);
}

void WindowsTest::Mouse(QWidget* widget, QEvent::Type type, QPoint at, Qt::MouseButton button) {
    // A release reports no buttons held. A move reports no button of its own but keeps the held
    // one, so Drag's second move carries NoButton with LeftButton held.
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, QPointF(at), widget->mapToGlobal(QPointF(at)),
                      type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}
