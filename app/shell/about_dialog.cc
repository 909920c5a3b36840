/*
 * Builds the About dialog: the icon and a rich-text label side by side above a single OK button.
 */
#include "about_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/model/strings/string_table.h"
#include "app/windows/qvdlg.h"
#include "platform/display_text.h"

AboutDialog::AboutDialog(QWidget* frame) : ItemDialog(IDD_ABOUT, "About Quorvane", frame) {
    auto* row = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(QPixmap(":/icons/quorvane-64.png"));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* text = new QLabel(this);
    // The heading takes the string table's product name, and the version line takes the version
    // macro read as Latin-1.
    text->setText(QStringLiteral("<h2>%1</h2>"
                                 "<p>A form-based flat-file database for one person.</p>"
                                 "<p>Draw a form, save it, and keep your records in it.<br>"
                                 "Its own storage engine: ISAM records over B+-tree index "
                                 "files.</p>"
                                 "<p>Version %2</p>")
                      .arg(DisplayText(StringText(msg::ProductName)),
                           QString::fromLatin1(QUORVANE_VERSION)));
    row->addWidget(text);
    auto* buttons = new QDialogButtonBox(this);
    // `addItem` registers the button under `IDOK`; as the default button it answers the Enter key.
    QPushButton* ok = addItem(IDOK, buttons->addButton(QDialogButtonBox::Ok));
    ok->setDefault(true);
    // Passing `this` makes this column the dialog's layout, holding the row above the buttons.
    auto* column = new QVBoxLayout(this);
    column->addLayout(row);
    column->addWidget(buttons);
}
