/*
 * Routes every message box through one helper. It takes texts from the string table and may
 * disable the frame. The current prompter shows the box over the modeless dialog or the frame.
 * Afterwards the frame is enabled again and the focus restored. ShowError skips the disabling and
 * can queue an exit before its boxes show.
 */
#include "message_boxes.h"

#include <QApplication>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include "app/model/strings/string_table.h"
#include "engine/isam/isam.h"
#include "app_state.h"

namespace {

constexpr char kErrorCaption[] = " ERROR!! ";

BoxAnswer Show(const std::string& text, const std::string& caption, BoxStyle style,
               bool disableWindows) {
    // Held as a QPointer, so a focus widget destroyed while the box is up is not refocused.
    const QPointer<QWidget> focus = QApplication::focusWidget();
    // Windows that are disabled already (behind the import or export dialog) stay so.
    disableWindows = disableWindows && appState.frame && appState.frame->isEnabled();
    if (disableWindows) EnableAppWindows(false);
    const MessageBoxRequest box{text, caption, style.icon, style.buttons, style.defaultButton};
    // Over the import or export dialog while it is open: the frame behind it is disabled.
    QWidget* owner = appState.modelessDialog ? appState.modelessDialog.data() : appState.frame;
    const BoxAnswer answer = CurrentPrompter().ShowBox(box, owner);
    if (disableWindows) EnableAppWindows(true);
    if (focus) focus->setFocus();
    return answer;
}

}  // namespace

BoxAnswer ShowMessage(int text, int caption, BoxStyle style) {
    return Show(StringText(text), StringText(caption), style, true);
}

BoxAnswer ShowMessageFormatted(int text, int caption, BoxStyle style,
                               std::initializer_list<MessageArgument> args) {
    return Show(FormatMessage(StringText(text), args), StringText(caption), style, true);
}

BoxAnswer ShowMessageText(const std::string& text, int caption, BoxStyle style) {
    return Show(text, StringText(caption), style, true);
}

void ShowError(int number, bool quit) {
    // The exit is queued rather than performed here, so this call still goes on to show its boxes.
    if (quit) QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(1); });
    const BoxStyle hand{BoxButtons::Ok, BoxIcon::Error};
    Show(StringText(number), kErrorCaption, hand, false);
    // A second box appears only when the ISAM layer holds a nonzero error number.
    if (isamerrno != 0) Show(isamerrmsg(isamerrno), kErrorCaption, hand, false);
}

void EnableAppWindows(bool enable) {
    if (appState.frame) appState.frame->setEnabled(enable);
}

void SetAppBusy(bool busy) {
    EnableAppWindows(!busy);
    appState.appBusy = busy ? 1 : 0;
    if (busy) {
        // Each busy call pushes one override cursor and each non-busy call pops one, so the calls
        // must pair.
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        QApplication::restoreOverrideCursor();
    }
}

void PumpMessages() { QCoreApplication::processEvents(); }
