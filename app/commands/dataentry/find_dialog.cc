/*
 * Builds the Find dialog from the active document window's last search and from its form. The
 * field list offers "Any field" plus each edit control whose field slot exists in the database.
 * The caller reads text() and field() after the dialog ends, and the dialog's result says which
 * way to search.
 */
#include "find_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/model/definitions/form_fields.h"
#include "app/model/records/control_data.h"
#include "app/windows/app_state.h"
#include "app/windows/document_window.h"
#include "app/windows/form_surface.h"
#include "engine/isam/isam.h"
#include "platform/display_text.h"
#include "platform/form_control.h"

FindDialog::FindDialog(DocumentWindow* window)
    : ItemDialog(kResource, QStringLiteral("Find"), appState.frame),
      text_(addItem(IDC_FINDTEXT, new QLineEdit(this))),
      field_(addItem(IDC_FINDFIELD, new QComboBox(this))) {
    // The text box starts from the window's stored findText, all selected, so typing replaces it.
    const ChildInfo& info = window->info();
    text_->setText(DisplayText(info.findText));
    text_->selectAll();
    // Item data holds the field slot, and -1 here means any field; field() returns that data
    // unchanged.
    field_->addItem(QStringLiteral("Any field"), -1);
    const char* const* names = isamfieldnames(info.database);
    const int count = isamfieldcount(info.database);
    for (FormControl* control : window->surface()->controls()) {
        const int slot = FieldSlot(control->controlId());
        // Controls that are not edits, or whose slot falls outside the database's field count, are
        // skipped. A null name array skips every control, leaving only "Any field".
        if (!control->isClass(kEditClass) || slot < 0 || slot >= count || names == nullptr) {
            continue;
        }
        field_->addItem(DisplayText(names[slot]), slot);
    }
    // If the remembered field is no longer listed, chooseField falls back to row 0, which is "Any
    // field".
    chooseField(info.findField);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Find what:"), text_);
    form->addRow(QStringLiteral("&In:"), field_);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* next = addItem(IDOK, new QPushButton(QStringLiteral("Find &Next"), this));
    next->setDefault(true);
    buttons->addButton(next, QDialogButtonBox::AcceptRole);
    buttons->addButton(addItem(IDC_FINDPREVIOUS,
                               new QPushButton(QStringLiteral("Find &Previous"), this)),
                       QDialogButtonBox::ActionRole);
    buttons->addButton(addItem(IDCANCEL, new QPushButton(QStringLiteral("Cancel"), this)),
                       QDialogButtonBox::RejectRole);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

// Converts the edited QString back to bytes through TextBytes.
std::string FindDialog::text() const { return TextBytes(text_->text()); }

int FindDialog::field() const { return field_->currentData().toInt(); }

bool FindDialog::chooseField(int slot) {
    const int row = field_->findData(slot);
    // findData returns -1 when no row carries `slot`. std::max then selects row 0, and the false
    // return tells the caller this happened.
    field_->setCurrentIndex(std::max(row, 0));
    return row >= 0;
}

void FindDialog::command(int id) {
    if (id == IDC_FINDPREVIOUS) {
        // Find Previous has no stock result, so it ends the dialog with kFindPrevious (3). IDOK
        // ends it as kFindNext.
        done(kFindPrevious);
    } else {
        // Every other id, Find Next and Cancel included, is left to ItemDialog.
        ItemDialog::command(id);
    }
}
