// Define/Set Default.. (7001): dialog 308 " Define Index " over the active database window.
//
// "Index Names:" lists every index of the database, sorted; selecting one puts its name into
// "Index Name:" and moves its key fields, in key order and selected, to the top of "Current
// Definition:", which lists every field. Rows of that list are dragged to other rows with the
// mouse (the moved row loses its selection). Define makes a new index of the name typed over the
// selected rows, their order from the top being the key order; Set Default makes the selected
// index the window's current index. Done or closing ends the dialog.
#pragma once

#include <QPointer>
#include <QStringList>

#include "platform/item_dialog.h"

class DocumentWindow;
class QListWidget;
struct IsamDatabase;

// The dialog procedure INDEXDLGPROC.
class IndexDialog : public ItemDialog {
    Q_OBJECT

public:
    explicit IndexDialog(DocumentWindow* window);

    QListWidget* indexNames() const;
    QListWidget* definition() const;

protected:
    void command(int id) override;

private:
    void indexSelected();
    void define();
    void setDefault();

    QPointer<DocumentWindow> window_;
    IsamDatabase* db_;
};
