/*
 * Finds a dialog's items by number and routes every button click to the virtual `command`. Each
 * widget is named "item<id>" and kept in a hash, and the dialog is named "dialog<resource>". The
 * accessors cast the found widget and do nothing, or answer false or an empty string, when the
 * number is unknown or the widget is of another kind. Escape and closing go through `reject` to
 * `command(IDCANCEL)`, so an override sees them as a click on Cancel.
 */
#include "item_dialog.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>

ItemDialog::ItemDialog(int resource, const QString& caption, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      resource_(resource) {
    setObjectName(QStringLiteral("dialog%1").arg(resource));
    setWindowTitle(caption);
    setModal(true);
}

void ItemDialog::registerItem(int id, QWidget* widget) {
    widget->setObjectName(QStringLiteral("item%1").arg(id));
    items_.insert(id, widget);
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        // The dialog is the connection's context, so clicks stop reaching `command` once it is
        // destroyed.
        connect(button, &QAbstractButton::clicked, this, [this, id] { command(id); });
    }
}

bool ItemDialog::isChecked(int id) const {
    auto* button = qobject_cast<QAbstractButton*>(item(id));
    return button != nullptr && button->isChecked();
}

void ItemDialog::setChecked(int id, bool on) {
    if (auto* button = qobject_cast<QAbstractButton*>(item(id))) button->setChecked(on);
}

void ItemDialog::enableItem(int id, bool on) {
    if (QWidget* widget = item(id)) widget->setEnabled(on);
}

QString ItemDialog::itemText(int id) const {
    // A line edit is looked for first; buttons answer their label.
    if (auto* edit = qobject_cast<QLineEdit*>(item(id))) return edit->text();
    if (auto* button = qobject_cast<QAbstractButton*>(item(id))) return button->text();
    return QString();
}

void ItemDialog::setItemText(int id, const QString& text) {
    if (auto* edit = qobject_cast<QLineEdit*>(item(id))) {
        edit->setText(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(item(id))) {
        button->setText(text);
    }
}

void ItemDialog::clickItem(int id) {
    // click() does nothing on a disabled button, so a grayed item cannot be clicked this way.
    if (auto* button = qobject_cast<QAbstractButton*>(item(id))) button->click();
}

// QDialog calls reject() on Escape and on close, which routes both through `command`.
void ItemDialog::reject() { command(IDCANCEL); }

void ItemDialog::command(int id) {
    // Any other number leaves the dialog open.
    if (id == IDOK) done(Accepted);
    if (id == IDCANCEL) done(Rejected);
}

QWidget* ItemDialog::makeOkCancel() {
    auto* box = new QDialogButtonBox(this);
    // addButton returns a QPushButton, which addItem hands back typed, so setDefault can make OK
    // answer Enter.
    QPushButton* ok = addItem(IDOK, box->addButton(QDialogButtonBox::Ok));
    addItem(IDCANCEL, box->addButton(QDialogButtonBox::Cancel));
    ok->setDefault(true);
    return box;
}
