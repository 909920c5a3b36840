// Styles... (6005): the dialog of the selected control's class, which edits its text and style.
//
//   301 " Static Control "  Text:, and one of Left Align Text, Centered Text, Right Align Text,
//                           Black/Gray/White Rectangle, Black/Gray/White Frame
//   302 " Button Control "  Name:, Left Text, Tab Stop
//   303 " Edit Control "    Name:, Left Aligned/Centered/Right Aligned, Multiple Lines, Vertical
//                           and Horizontal Scroll Bar, Border, Tab Stop, Password, Lower Case,
//                           Upper Case (the scroll bars and the centred and right alignments
//                           only with Multiple Lines; the horizontal scroll bar only left-aligned)
//   309 " Bitmap Control "  Name:
//
// OK re-creates the control with the dialog's text and style in the same place, size, Z order
// and id (a field keeps its field number); an edit or check box needs a name ("Field text is
// required"); a bitmap field only takes the new name. A control just placed by a Define command
// is removed again when its dialog is cancelled.
#pragma once

#include <QPointer>

#include "platform/form_control.h"
#include "platform/item_dialog.h"

class DocumentWindow;
class QVBoxLayout;

// The dialog procedure of the four Styles dialogs, CONTROLDLGPROC.
class ControlStylesDialog : public ItemDialog {
    Q_OBJECT

public:
    enum Kind { kOther = 0, kBitmapKind = 1, kStaticKind = 2, kEditKind = 3, kButtonKind = 4 };

    // The dialog for `target`'s class; null for a class without one.
    static ControlStylesDialog* ForControl(FormControl* target);

    Kind kind() const { return kind_; }
    // The target, re-created after OK.
    FormControl* target() const { return target_; }

protected:
    void command(int id) override;

private:
    ControlStylesDialog(int resource, const char* caption, Kind kind, FormControl* target);
    void buildStatic();
    void buildButton();
    void buildEdit();
    void buildName(const char* label);
    void readStyle();
    void multipleLinesClicked();
    void enableMultiLineOptions(bool on);
    void ApplyControlStyle();

    Kind kind_;
    QPointer<FormControl> target_;
    QVBoxLayout* column_;
};

void StylesCommand(DocumentWindow* window);
