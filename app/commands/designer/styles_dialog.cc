/*
 * Builds the Styles dialog of the selected design control and turns its checks into a new window
 * style. ForControl picks a layout by the control's class. The constructor builds the items, then
 * fills the text and checks the items that match the control's current style. command handles
 * clicks: Multiple Lines enables or disables its dependent options, and OK applies the choice
 * according to the kind. OK and Cancel both close the dialog and give the focus back, and Cancel
 * on a control just placed posts Delete. Statics, edits and buttons are restyled by destroying the
 * control and making another in its place; a bitmap is renamed in place.
 */
#include "styles_dialog.h"

#include <QMainWindow>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>
#include <memory>

#include "app/model/definitions/form_fields.h"
#include "app/model/definitions/layout.h"
#include "app/model/strings/string_table.h"
#include "app/windows/app_state.h"
#include "app/windows/commands.h"
#include "app/windows/document_window.h"
#include "app/windows/form_surface.h"
#include "app/windows/message_boxes.h"
#include "app/windows/qvdlg.h"
#include "base/window_styles.h"
#include "platform/display_text.h"
#include "platform/form_control.h"
#include "design_control.h"
#include "designer_state.h"

namespace {

// The texts of 1500 go into a layout record, which keeps 49 bytes of them.
constexpr int kMaxText = kTextWidth - 1;

// The style bits of each option, in the order they are read.
struct StyleOption {
    // The dialog item whose check turns the option on.
    int id;
    // Bits ORed into the style's low word.
    uint16_t low;
    // Bits ORed into the high word, as the upper halves of the WS_ flags.
    uint16_t high;
};

// ApplyControlStyle ORs in the bits of every checked item in this table, whatever the dialog kind.
// Left Align Text and Left Aligned have no entry, so choosing them adds no bits. Horizontal Scroll
// Bar is handled apart, because its bits depend on the alignment.
constexpr StyleOption kStyleOptions[] = {
    {IDC_CENTEREDTEXT, SS_CENTER, 0},
    {IDC_RIGHTALIGNTEXT, SS_RIGHT, 0},
    {IDC_BLACKRECT, SS_BLACKRECT, 0},
    {IDC_GRAYRECT, SS_GRAYRECT, 0},
    {IDC_WHITERECT, SS_WHITERECT, 0},
    {IDC_BLACKFRAME, SS_BLACKFRAME, 0},
    {IDC_GRAYFRAME, SS_GRAYFRAME, 0},
    {IDC_WHITEFRAME, SS_WHITEFRAME, 0},
    {IDC_LEFTTEXT, BS_LEFTTEXT, 0},
    {IDC_VSCROLL, ES_AUTOVSCROLL, HighWord(WS_VSCROLL)},
    {IDC_BORDER, ES_BORDEROPTION, HighWord(WS_BORDER)},
    {IDC_CENTERED, ES_CENTER, 0},
    {IDC_RIGHTALIGNED, ES_RIGHT, 0},
    {IDC_MULTILINE, ES_MULTILINE, 0},
    {IDC_PASSWORD, ES_PASSWORD, 0},
    {IDC_LOWERCASE, ES_LOWERCASE, 0},
    {IDC_UPPERCASE, ES_UPPERCASE, 0},
    {IDC_TABSTOP, 0, HighWord(WS_TABSTOP)},
};

// The static kinds and the radio button of each.
constexpr struct {
    // Compared against the low byte of the style's low word in readStyle.
    uint32_t kind;
    int id;
} kStaticKinds[] = {
    {SS_LEFT, IDC_LEFTALIGNTEXT},  {SS_CENTER, IDC_CENTEREDTEXT},  {SS_RIGHT, IDC_RIGHTALIGNTEXT},
    {SS_BLACKRECT, IDC_BLACKRECT}, {SS_GRAYRECT, IDC_GRAYRECT},    {SS_WHITERECT, IDC_WHITERECT},
    {SS_BLACKFRAME, IDC_BLACKFRAME}, {SS_GRAYFRAME, IDC_GRAYFRAME}, {SS_WHITEFRAME, IDC_WHITEFRAME},
};

}  // namespace

// Returns null for a class none of the four matches, and StylesCommand then opens nothing. The
// caller owns the returned dialog.
ControlStylesDialog* ControlStylesDialog::ForControl(FormControl* target) {
    if (target->isClass(kEditClass)) {
        return new ControlStylesDialog(IDD_EDITSTYLE, " Edit Control ", kEditKind, target);
    }
    if (target->isClass(kButtonClass)) {
        return new ControlStylesDialog(IDD_BUTTONSTYLE, " Button Control ", kButtonKind, target);
    }
    if (target->isClass(kStaticClass)) {
        return new ControlStylesDialog(IDD_STATICSTYLE, " Static Control ", kStaticKind, target);
    }
    if (target->isClass(kBitmapClass)) {
        return new ControlStylesDialog(IDD_BITMAPSTYLE, " Bitmap Control ", kBitmapKind, target);
    }
    return nullptr;
}

// The items are built first, because setItemText and readStyle act on the items that addItem
// registered. A bitmap, and any other kind, gets only a Name field.
ControlStylesDialog::ControlStylesDialog(int resource, const char* caption, Kind kind,
                                         FormControl* target)
    : ItemDialog(resource, caption, appState.frame),
      kind_(kind),
      target_(target),
      column_(new QVBoxLayout(this)) {
    switch (kind_) {
    case kStaticKind:
        buildStatic();
        break;
    case kButtonKind:
        buildButton();
        break;
    case kEditKind:
        buildEdit();
        break;
    default:
        buildName("Name:");
        break;
    }
    column_->addWidget(makeOkCancel());
    // The control's text is shown through DisplayText, and OK writes it back through TextBytes.
    setItemText(IDC_TEXT, DisplayText(target->text()));
    readStyle();
}

void ControlStylesDialog::buildName(const char* label) {
    auto* row = new QHBoxLayout;
    auto* edit = addItem(IDC_TEXT, new QLineEdit(this));
    // Typing stops at kMaxText, so a name cannot outgrow what the layout record keeps.
    edit->setMaxLength(kMaxText);
    auto* caption = new QLabel(QString::fromLatin1(label), this);
    caption->setBuddy(edit);
    row->addWidget(caption);
    row->addWidget(edit);
    column_->addLayout(row);
}

void ControlStylesDialog::buildStatic() {
    buildName("Text:");
    auto* styles = new QGroupBox("Styles", this);
    auto* grid = new QGridLayout(styles);
    const struct {
        int id;
        const char* text;
        int row;
        int column;
    } radios[] = {
        {IDC_LEFTALIGNTEXT, "Left Align Text", 0, 0}, {IDC_CENTEREDTEXT, "Centered Text", 1, 0},
        {IDC_RIGHTALIGNTEXT, "Right Align Text", 2, 0}, {IDC_BLACKRECT, "Black Rectangle", 3, 0},
        {IDC_GRAYRECT, "Gray Rectangle", 4, 0},        {IDC_WHITERECT, "White Rectangle", 0, 1},
        {IDC_BLACKFRAME, "Black Frame", 1, 1},         {IDC_GRAYFRAME, "Gray Frame", 2, 1},
        {IDC_WHITEFRAME, "White Frame", 3, 1},
    };
    // The radios share one group box as their parent, so Qt keeps them mutually exclusive: five go
    // in column 0 and four in column 1.
    for (const auto& radio : radios) {
        grid->addWidget(addItem(radio.id, new QRadioButton(radio.text, styles)), radio.row,
                        radio.column);
    }
    column_->addWidget(styles);
}

void ControlStylesDialog::buildButton() {
    buildName("Name:");
    auto* styles = new QGroupBox("Styles", this);
    auto* column = new QVBoxLayout(styles);
    column->addWidget(addItem(IDC_LEFTTEXT, new QCheckBox("Left Text", styles)));
    column->addWidget(addItem(IDC_TABSTOP, new QCheckBox("Tab Stop", styles)));
    column_->addWidget(styles);
}

void ControlStylesDialog::buildEdit() {
    buildName("Name:");
    auto* alignment = new QGroupBox("Text Alignment", this);
    auto* radios = new QVBoxLayout(alignment);
    radios->addWidget(addItem(IDC_LEFTALIGNED, new QRadioButton("Left Aligned", alignment)));
    radios->addWidget(addItem(IDC_CENTERED, new QRadioButton("Centered", alignment)));
    radios->addWidget(addItem(IDC_RIGHTALIGNED, new QRadioButton("Right Aligned", alignment)));
    auto* options = new QGroupBox("Options", this);
    auto* grid = new QGridLayout(options);
    const struct {
        int id;
        const char* text;
    } boxes[] = {
        {IDC_MULTILINE, "Multiple Lines"}, {IDC_VSCROLL, "Vertical Scroll Bar"},
        {IDC_HSCROLL, "Horizontal Scroll Bar"}, {IDC_BORDER, "Border"},
        {IDC_TABSTOP, "Tab Stop"}, {IDC_PASSWORD, "Password"},
        {IDC_LOWERCASE, "Lower Case"}, {IDC_UPPERCASE, "Upper Case"},
    };
    int n = 0;
    for (const auto& box : boxes) {
        // n % 4 and n / 4 fill two columns of four, top to bottom. Multiple Lines through Border
        // go in column 0, and Tab Stop through Upper Case in column 1.
        grid->addWidget(addItem(box.id, new QCheckBox(box.text, options)), n % 4, n / 4);
        ++n;
    }
    auto* row = new QHBoxLayout;
    row->addWidget(alignment);
    row->addWidget(options);
    column_->addLayout(row);
}

void ControlStylesDialog::readStyle() {
    const uint32_t style = target_->style();
    const uint32_t low = LowWord(style);
    switch (kind_) {
    case kStaticKind:
        // Only the low byte names the static kind, so flags above it do not prevent a match. No
        // radio is checked when the kind is not in the table.
        for (const auto& k : kStaticKinds) {
            if ((low & 0xFF) == k.kind) setChecked(k.id, true);
        }
        break;
    case kButtonKind:
        setChecked(IDC_TABSTOP, (style & WS_TABSTOP) != 0);
        setChecked(IDC_LEFTTEXT, (low & BS_LEFTTEXT) != 0);
        break;
    case kEditKind:
        // The scroll bars and the centered or right alignment are read only for a multi-line edit.
        // For a single-line edit they are disabled and left unread.
        if (low & ES_MULTILINE) {
            setChecked(IDC_MULTILINE, true);
            enableMultiLineOptions(true);
            setChecked(IDC_VSCROLL, (style & WS_VSCROLL) != 0);
            setChecked(IDC_HSCROLL, (style & WS_HSCROLL) != 0);
            if (low & ES_RIGHT) {
                setChecked(IDC_RIGHTALIGNED, true);
            } else if (low & ES_CENTER) {
                setChecked(IDC_CENTERED, true);
            }
        } else {
            enableMultiLineOptions(false);
        }
        // Border reads ES_BORDEROPTION, not WS_BORDER. A new edit is drawn with WS_BORDER yet
        // opens with Border unchecked.
        setChecked(IDC_BORDER, (low & ES_BORDEROPTION) != 0);
        // Left Aligned is checked whenever neither alignment bit is set, including on a
        // single-line edit.
        if ((low & (ES_CENTER | ES_RIGHT)) == 0) setChecked(IDC_LEFTALIGNED, true);
        setChecked(IDC_PASSWORD, (low & ES_PASSWORD) != 0);
        setChecked(IDC_LOWERCASE, (low & ES_LOWERCASE) != 0);
        setChecked(IDC_UPPERCASE, (low & ES_UPPERCASE) != 0);
        setChecked(IDC_TABSTOP, (style & WS_TABSTOP) != 0);
        break;
    default:
        break;
    }
}

// This only enables or disables the items; multipleLinesClicked clears them.
void ControlStylesDialog::enableMultiLineOptions(bool on) {
    for (int id : {IDC_VSCROLL, IDC_HSCROLL, IDC_CENTERED, IDC_RIGHTALIGNED}) enableItem(id, on);
}

void ControlStylesDialog::multipleLinesClicked() {
    // Turning Multiple Lines on only enables its options. Turning it off also clears the scroll
    // bars and falls back to left alignment, so ApplyControlStyle adds none of their bits:
    // Multiple Lines, Right Aligned, Vertical Scroll, then Multiple Lines again, yields the bare
    // edit style.
    const bool on = isChecked(IDC_MULTILINE);
    enableMultiLineOptions(on);
    if (on) return;
    setChecked(IDC_VSCROLL, false);
    setChecked(IDC_HSCROLL, false);
    // Checking Left Aligned turns the other two alignments off.
    setChecked(IDC_LEFTALIGNED, true);
}

void ControlStylesDialog::command(int id) {
    if (id == IDC_MULTILINE) {
        multipleLinesClicked();
        return;
    }
    // Clicks on other items only change their own checks; only OK and Cancel close the dialog.
    if (id != IDOK && id != IDCANCEL) return;
    if (id == IDOK) {
        switch (kind_) {
        case kBitmapKind:
            // A bitmap is not rebuilt, so target_ remains the same control.
            target_->setText(TextBytes(itemText(IDC_TEXT)));
            // The new name reaches the file only at the next save.
            static_cast<FormSurface*>(target_->parentWidget())->documentWindow()->info().changed =
                true;
            break;
        case kStaticKind:
            ApplyControlStyle();
            break;
        case kEditKind:
        case kButtonKind:
            // An edit or button with no text gets a warning, the focus returns to the text box,
            // and the dialog stays open, because this returns before done.
            if (itemText(IDC_TEXT).isEmpty()) {
                ShowMessage(msg::FieldTextRequired, msg::Warning, kWarningBox);
                item(IDC_TEXT)->setFocus();
                return;
            }
            ApplyControlStyle();
            break;
        case kOther:
            break;
        }
    }
    done(id == IDOK ? Accepted : Rejected);
    // After OK on a static, edit or button, target_ is the replacement that ApplyControlStyle
    // made, so the new control is the one that gets the focus.
    if (target_) target_->setFocus();
    // Cancelling the dialog that a Define command opened removes the control it just placed;
    // Delete runs later, through the posted command. The flag is cleared on both paths, so a later
    // Styles on the same control cannot delete it.
    if (designerState.newControlPending && id == IDCANCEL) PostCommand(cmd::DefineDelete);
    designerState.newControlPending = false;
}

// Replaces the target rather than restyling it. It records the target's geometry, class, id, old
// style and place in the Z order, and deletes it. It then builds the style from the dialog's
// checks and makes a fresh control, restoring its place, geometry, text and id. target_ is
// repointed so that command focuses the new control.
void ControlStylesDialog::ApplyControlStyle() {
    FormControl* old = target_;
    auto* surface = static_cast<FormSurface*>(old->parentWidget());
    const QRect geometry = old->geometry();
    const std::string className = old->className();
    const uint16_t id = old->controlId();
    const uint32_t oldStyle = old->style();
    // The control just above the target in the Z order, which the new one goes under.
    FormControl* above = nullptr;
    // controls() lists the topmost control first. If the target is first, above stays null and the
    // new control is raised to the top.
    const std::vector<FormControl*> controls = surface->controls();
    for (size_t i = 1; i < controls.size(); ++i) {
        if (controls[i] == old) above = controls[i - 1];
    }
    // Everything needed later was copied above, because the old control is gone from this point
    // on.
    delete old;

    uint16_t low = 0;
    uint16_t high = 0;
    // For example, Multiple Lines plus Vertical Scroll Bar gives low ES_MULTILINE | ES_AUTOVSCROLL
    // and high HighWord(WS_VSCROLL).
    for (const StyleOption& option : kStyleOptions) {
        if (isChecked(option.id)) {
            low |= option.low;
            high |= option.high;
        }
    }
    // A horizontal scroll bar is added only with left alignment; with Right Aligned or Centered
    // checked, it is dropped.
    if (isChecked(IDC_HSCROLL) && isChecked(IDC_LEFTALIGNED)) {
        low |= ES_AUTOHSCROLL;
        high |= HighWord(WS_HSCROLL);
    }
    if (kind_ == kButtonKind) {
        // A group box from an older file stays one: as a check box it would become a field.
        const bool groupBox = (oldStyle & BS_KINDMASK) == BS_GROUPBOX;
        // The kind bits replace whatever kind the old style had, except for a group box.
        low |= groupBox ? BS_GROUPBOX : BS_AUTOCHECKBOX;
    }

    // handOutId is false, so the window's next control id is not used up; the old id is set back
    // below. CreateDesignControl adds WS_TABSTOP to every edit, button and bitmap, so unchecking
    // Tab Stop has no lasting effect.
    FormControl* control = CreateDesignControl(surface, className, high, low, false);
    target_ = control;
    if (above != nullptr) {
        // Stacking under the control that was just above puts the new one exactly where the old
        // one stood.
        control->stackUnder(above);
    } else {
        control->raise();
    }
    control->setGeometry(geometry);
    // The dialog's text is kept even for a rectangle or frame, which does not show it.
    control->setText(TextBytes(itemText(IDC_TEXT)));
    control->setControlId(id);
}

// Opens the dialog only in a definition or printer definition with a selected control. Otherwise
// it drops the pending-new flag, so a later Cancel cannot delete an unrelated control. The dialog
// is destroyed when RunDialog returns.
void StylesCommand(DocumentWindow* window) {
    if (window == nullptr) return;
    const int16_t kind = window->info().kind;
    FormControl* target = window->info().selectedControl;
    if ((kind != DefinitionWindow && kind != PrinterDefinitionWindow) || target == nullptr) {
        designerState.newControlPending = false;
        return;
    }
    std::unique_ptr<ControlStylesDialog> dialog(ControlStylesDialog::ForControl(target));
    if (!dialog) return;
    CurrentPrompter().RunDialog(*dialog);
}
