/*
 * Puts each Prompter question to the user through Qt's own modal windows. ShowBox builds a
 * QMessageBox from the request through the three helpers below and maps the clicked standard
 * button back to a BoxAnswer. ChooseFile configures a QFileDialog from the FileRequest. ChooseFont
 * offers only scalable fonts. RunDialog runs the dialog's own modal loop. Captions and box texts
 * pass through DisplayText before they are shown.
 */
#include "qt_prompter.h"

#include <QDialog>
#include <QFileDialog>
#include <QFontDialog>
#include <QMessageBox>

#include "display_text.h"

namespace {

// The return after the switch covers a value outside the enum, which gets no icon.
QMessageBox::Icon QtIcon(BoxIcon icon) {
    switch (icon) {
    case BoxIcon::None:
        return QMessageBox::NoIcon;
    case BoxIcon::Error:
        return QMessageBox::Critical;
    case BoxIcon::Warning:
        return QMessageBox::Warning;
    case BoxIcon::Information:
        return QMessageBox::Information;
    case BoxIcon::Question:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// Used only for the default button: DefaultAnswer names one BoxAnswer, and this picks the matching
// standard button, so setDefaultButton finds it among the buttons QtButtons added.
QMessageBox::StandardButton QtButton(BoxAnswer answer) {
    switch (answer) {
    case BoxAnswer::Ok:
        return QMessageBox::Ok;
    case BoxAnswer::Cancel:
        return QMessageBox::Cancel;
    case BoxAnswer::Yes:
        return QMessageBox::Yes;
    case BoxAnswer::No:
        return QMessageBox::No;
    }
    return QMessageBox::Ok;
}

// As above, a value outside the enum falls back to a plain Ok box.
QMessageBox::StandardButtons QtButtons(BoxButtons buttons) {
    switch (buttons) {
    case BoxButtons::Ok:
        return QMessageBox::Ok;
    case BoxButtons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case BoxButtons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case BoxButtons::YesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

}  // namespace

BoxAnswer QtPrompter::ShowBox(const MessageBoxRequest& box, QWidget* owner) {
    QMessageBox message(QtIcon(box.icon), DisplayText(box.caption), DisplayText(box.text),
                        QtButtons(box.buttons), owner);
    // With the test's YesNo box and defaultButton 1, DefaultAnswer gives No, so No is the button
    // Enter presses.
    message.setDefaultButton(QtButton(DefaultAnswer(box)));
    // exec answers the standard button that closed the box; Yes, No and Cancel map straight back.
    switch (message.exec()) {
    case QMessageBox::Yes:
        return BoxAnswer::Yes;
    case QMessageBox::No:
        return BoxAnswer::No;
    case QMessageBox::Cancel:
        return BoxAnswer::Cancel;
    default:
        // A box without Cancel that is closed from its title bar answers its only button.
        return box.buttons == BoxButtons::YesNo ? BoxAnswer::No
               : box.buttons == BoxButtons::Ok  ? BoxAnswer::Ok
                                                : BoxAnswer::Cancel;
    }
}

std::optional<std::string> QtPrompter::ChooseFile(const FileRequest& request, QWidget* owner) {
    // The caption is left empty; the dialog opens in the request's directory.
    QFileDialog dialog(owner, QString(), QString::fromStdString(request.directory));
    dialog.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // With confirmOverwrite false the dialog asks nothing itself before an existing file is chosen
    // for saving.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
    // A wildcard in the name field filters the list, as the name field's first text does.
    if (!request.initialText.empty()) {
        dialog.setNameFilter(QString::fromStdString(request.initialText));
    }
    // An accepted dialog with an empty selection answers like Cancel, so a caller never gets an
    // empty path.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    // Only the first selected path is used; neither AnyFile nor ExistingFile mode selects more
    // than one.
    return dialog.selectedFiles().first().toStdString();
}

std::optional<QFont> QtPrompter::ChooseFont(const QFont& initial, QWidget* owner) {
    bool ok = false;
    // ok stays false on Cancel, and then the font the call returns is dropped.
    QFont font = QFontDialog::getFont(&ok, initial, owner, QString(),
                                      QFontDialog::ScalableFonts);
    if (!ok) return std::nullopt;
    return font;
}

// Answers exec's result code, QDialog::Accepted or Rejected unless the dialog ends with done and
// another value.
int QtPrompter::RunDialog(QDialog& dialog) { return dialog.exec(); }
