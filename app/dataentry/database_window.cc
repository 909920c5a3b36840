/*
 * Opens a database and builds the data-entry window around it. `OpenOrRepair` opens the files and,
 * when they don't open cleanly, offers a repair and opens them again. `BuildDatabaseWindow` then
 * fills the window's `ChildInfo`, creates one form control for each layout record, and installs a
 * `FieldTabber` on every control. It ends by marking the records changed and posting a record
 * clear. `FieldTabber` makes Tab and Shift+Tab cycle through the form's controls, but only while
 * the form is the dialog target.
 */
#include "database_window.h"

#include <QKeyEvent>

#include "app_state.h"
#include "commands.h"
#include "database_repair.h"
#include "display_text.h"
#include "document_window.h"
#include "field_pictures.h"
#include "form_control.h"
#include "form_font.h"
#include "form_fields.h"
#include "form_surface.h"
#include "isam.h"
#include "message_boxes.h"
#include "record_place.h"
#include "string_table.h"
#include "window_styles.h"

namespace {

constexpr char kPrimaryIndex[] = "Primary";
// Ids from here on belong to controls that are not fields.
constexpr uint16_t kFirstOtherId = 65000;

bool TakesTab(const FormControl* control) {
    return control->isEnabled() && control->isVisible() &&
           (control->view()->focusPolicy() & Qt::TabFocus) != 0;
}

// Tab and Shift+Tab of the form's controls, while the form is the dialog target.
class FieldTabber : public QObject {
public:
    // Parented to the surface, so the filter is deleted along with the form.
    explicit FieldTabber(FormSurface* surface) : QObject(surface), surface_(surface) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Every other event, and key presses while another window is the dialog target, go on
        // unchanged.
        if (event->type() != QEvent::KeyPress || appState.dialogTarget != surface_) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool back = key->key() == Qt::Key_Backtab ||
                          (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier));
        if (key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab) return false;
        // Ctrl, Alt and similar combinations with Tab pass on; only a plain Tab or Shift+Tab moves
        // between fields.
        if ((key->modifiers() & ~Qt::ShiftModifier) != Qt::NoModifier) return false;
        const std::vector<FormControl*> controls = surface_->controls();
        const int n = static_cast<int>(controls.size());
        int at = -1;
        for (int i = 0; i < n; ++i) {
            if (controls[i]->view() == watched) at = i;
        }
        // A view that is not one of the form's controls is left to Qt's own handling.
        if (at < 0) return false;
        for (int step = 1; step <= n; ++step) {
            // Wraps both ways. For example, with n = 3, at = 0, going back one step: (-1 % 3 + 3)
            // % 3 = 2, the last control.
            FormControl* next = controls[((back ? at - step : at + step) % n + n) % n];
            if (TakesTab(next)) {
                next->setFocus(back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
                return true;
            }
        }
        // The key is consumed even when no control takes focus, so Tab never leaves the form.
        return true;
    }

private:
    FormSurface* surface_;
};

bool HasBitmapField(const Layout& layout) {
    for (const LayoutRecord& record : layout.controls) {
        if (SameClassName(record.className, kBitmapClass)) return true;
    }
    return false;
}

// Opens the database at `path`; one that cannot be opened whole is offered a repair first.
IsamDatabase* OpenOrRepair(const std::string& path) {
    IsamDatabase* db = isamopen(path.c_str());
    // A non-null handle still counts as a failure when `isamerrno` is set.
    if (db != nullptr && isamerrno == 0) return db;
    const std::string problem = isamerrmsg(isamerrno);
    const BoxStyle question{BoxButtons::YesNo, BoxIcon::Question};
    if (ShowMessageFormatted(msg::OfferRepair, msg::Confirmation, question, {path, problem}) !=
        BoxAnswer::Yes) {
        // On No, the handle is returned as it stands, null or not.
        return db;
    }
    // Closed before the repair works on the same files.
    if (db != nullptr) isamclose(db);
    RepairReport report;
    std::string error;
    if (RepairDatabase(path, &report, &error)) {
        ShowMessageText(RepairSummary(report), msg::Confirmation, kInformationBox);
    } else {
        ShowMessageFormatted(msg::RepairFailed, msg::Error, kErrorBox, {error});
    }
    // Reopened whether or not the repair succeeded; the result may be null, which the caller
    // reports.
    return isamopen(path.c_str());
}

}  // namespace

DocumentWindow* BuildDatabaseWindow(const Layout& layout, const std::string& path) {
    IsamDatabase* db = OpenOrRepair(path);
    if (db == nullptr) {
        ShowError(msg::CantOpenDatabase);
        return nullptr;
    }
    DocumentWindow* window =
        CreateDocumentWindow(DisplayText(layout.header.title), layout.header.windowRect);
    if (window == nullptr) {
        ShowMessage(msg::CantCreateWindow, msg::Error, kErrorBox);
        // The database was opened before the window, so it must be closed when the window fails.
        isamclose(db);
        return nullptr;
    }
    ChildInfo& info = window->info();
    info.database = db;
    // Null when the database has no index named Primary.
    info.currentIndex = isamgetindex(db, kPrimaryIndex);
    info.hasBitmapStore = HasBitmapField(layout);
    // Must come before `CreateFormFont`, which reads the `info.fontBlock` this call fills.
    SetFontBlock(window, layout.header.font);
    info.fileName = path;
    info.font = CreateFormFont(window, info.fontBlock);
    info.kind = DatabaseWindow;

    FormSurface* surface = window->surface();
    auto* tabber = new FieldTabber(surface);
    for (const LayoutRecord& record : layout.controls) {
        uint32_t style = record.style;
        // Edit fields scroll sideways so their text is not cut off at the control's width.
        if (SameClassName(record.className, kEditClass)) style |= ES_AUTOHSCROLL;
        FormControl* control = surface->createControl(record.className, style, record.controlId);
        control->setGeometry(record.x, record.y, record.width, record.height);
        control->setText(record.text);
        control->setFormFont(*info.font);
        control->view()->installEventFilter(tabber);
        if (control->isClass(kBitmapClass)) control->setPictureSource(&DataEntryPictures());
        // Keeps one past the highest field id below 65000. For example, ids 100, 101 and 102 give
        // 103. The test only ever raises the value.
        if (record.controlId < kFirstOtherId && record.controlId >= info.nextControlId) {
            info.nextControlId = static_cast<uint16_t>(record.controlId + 1);
        }
    }
    info.changed = false;
    // The window was activated while it was still being made, before it was a database window.
    if (appState.activeDocument == window) appState.dialogTarget = surface;
    RecordsChanged(window);
    // Posted, not run here, so the record clear runs after the caller has the window.
    PostCommand(cmd::RecordClear);
    return window;
}
