// Find... (Record menu): the text to find and where, either in any field or in one chosen field.
// "Find Next" (the default button) and "Find Previous" end the dialog with the direction to look
// in; Cancel leaves everything as it was.
#pragma once

#include <string>

#include "platform/item_dialog.h"

class DocumentWindow;
class QComboBox;
class QLineEdit;

class FindDialog : public ItemDialog {
    Q_OBJECT

public:
    static constexpr int kResource = 331;
    static constexpr int IDC_FINDTEXT = 3311;
    static constexpr int IDC_FINDFIELD = 3312;
    static constexpr int IDC_FINDPREVIOUS = 3313;
    // The dialog's results besides 0 (Cancel).
    static constexpr int kFindNext = IDOK;
    static constexpr int kFindPrevious = 3;

    // Starts with the window's last text and field; lists the edit fields of its form.
    explicit FindDialog(DocumentWindow* window);

    std::string text() const;
    // The field slot chosen; -1 for any field.
    int field() const;
    // Chooses the field of `slot` (-1: any field); false when the list has no such field.
    bool chooseField(int slot);

protected:
    void command(int id) override;

private:
    QLineEdit* text_;
    QComboBox* field_;
};
