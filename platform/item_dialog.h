// The program's own dialogs, built in code. Every item the dialog procedure works with carries
// its number from the dialog header, and every button click reaches `command` with the number
// of its button, so that the dialog is worked the same way by the user and by a test.
//
// Item 1 is the default push button "OK" and item 2 "Cancel"; Escape and closing the window
// count as a click on item 2. Without an override, 1 accepts the dialog and 2 rejects it.
#pragma once

#include <QDialog>
#include <QHash>

class QAbstractButton;

class ItemDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr int IDOK = 1;
    static constexpr int IDCANCEL = 2;

    ItemDialog(int resource, const QString& caption, QWidget* parent);

    int resource() const { return resource_; }

    // Registers `widget` as item `id`; a button's clicks then go to `command`.
    template <typename W>
    W* addItem(int id, W* widget) {
        registerItem(id, widget);
        return widget;
    }
    QWidget* item(int id) const { return items_.value(id); }

    bool isChecked(int id) const;
    void setChecked(int id, bool on);
    void enableItem(int id, bool on);
    QString itemText(int id) const;
    void setItemText(int id, const QString& text);
    // Clicks item `id` as the user would.
    void clickItem(int id);

    void reject() override;

protected:
    virtual void command(int id);
    // The OK and Cancel buttons in a row, OK the default.
    QWidget* makeOkCancel();

private:
    void registerItem(int id, QWidget* widget);

    int resource_;
    QHash<int, QWidget*> items_;
};
