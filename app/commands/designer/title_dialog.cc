/*
 * Edits a definition window's title through a one-row dialog. The line edit starts with the
 * caption up to its first "(". OK writes the edited text plus the definition caption back to the
 * window and marks the window changed. TitleCommand opens the dialog only for definition windows.
 */
#include "title_dialog.h"

#include <QMainWindow>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/model/definitions/form_fields.h"
#include "app/model/definitions/layout.h"
#include "app/model/strings/string_table.h"
#include "app/windows/app_state.h"
#include "app/windows/document_window.h"
#include "app/windows/qvdlg.h"
#include "platform/display_text.h"
#include "platform/prompter.h"

TitleDialog::TitleDialog(DocumentWindow* window)
    : ItemDialog(IDD_TITLE, " Database Title ", appState.frame), window_(window) {
    auto* column = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* edit = addItem(IDC_TITLE, new QLineEdit(this));
    // A layout keeps 49 bytes of the title.
    edit->setMaxLength(kTitleWidth - 1);
    row->addWidget(new QLabel("Title:", this));
    row->addWidget(edit);
    column->addLayout(row);
    column->addWidget(makeOkCancel());
    const QString caption = window->windowTitle();
    // indexOf gives -1 when there is no "(", and left() with a negative count returns the whole
    // caption. When there is one, the space before it stays, so "Sales (x)" gives "Sales ".
    setItemText(IDC_TITLE, caption.left(caption.indexOf('(')));
}

void TitleDialog::command(int id) {
    // window_ is a QPointer, so a window that closed while the dialog was open is skipped rather
    // than touched.
    if (id == IDOK && window_) {
        window_->setWindowTitle(itemText(IDC_TITLE) +
                                QString::fromStdString(StringText(msg::DefinitionCaption)));
        // The title reaches the file only at the next save.
        window_->info().changed = true;
    }
    ItemDialog::command(id);
}

void TitleCommand(DocumentWindow* window) {
    if (window == nullptr || window->info().kind != DefinitionWindow) return;
    TitleDialog dialog(window);
    CurrentPrompter().RunDialog(dialog);
}
