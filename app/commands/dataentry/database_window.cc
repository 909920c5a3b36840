#include "database_window.h"

#include <QKeyEvent>
#include <memory>

#include "app/model/definitions/database_files.h"
#include "app/model/definitions/database_repair.h"
#include "app/model/definitions/file_names.h"
#include "app/model/definitions/form_fields.h"
#include "app/model/records/field_strings.h"
#include "app/model/strings/string_table.h"
#include "app/windows/app_state.h"
#include "app/windows/commands.h"
#include "app/windows/document_window.h"
#include "app/windows/form_font.h"
#include "app/windows/form_surface.h"
#include "app/windows/message_boxes.h"
#include "base/window_styles.h"
#include "engine/isam/isam.h"
#include "engine/isam/names.h"
#include "platform/display_text.h"
#include "platform/form_control.h"
#include "field_pictures.h"
#include "record_place.h"

namespace {

// After the title of a database that is only read: the part of a caption from "(" on is no
// part of the title.
constexpr char kReadOnlyMark[] = " (read-only)";
// Ids from here on belong to controls that are not fields.
constexpr uint16_t kFirstOtherId = 65000;

bool TakesTab(const FormControl* control) {
    return control->isEnabled() && control->isVisible() &&
           (control->view()->focusPolicy() & Qt::TabFocus) != 0;
}

// Tab and Shift+Tab of the form's controls, while the form is the dialog target.
class FieldTabber : public QObject {
public:
    explicit FieldTabber(FormSurface* surface) : QObject(surface), surface_(surface) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || appState.dialogTarget != surface_) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool back = key->key() == Qt::Key_Backtab ||
                          (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier));
        if (key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab) return false;
        if ((key->modifiers() & ~Qt::ShiftModifier) != Qt::NoModifier) return false;
        const std::vector<FormControl*> controls = surface_->controls();
        const int n = static_cast<int>(controls.size());
        int at = -1;
        for (int i = 0; i < n; ++i) {
            if (controls[i]->view() == watched) at = i;
        }
        if (at < 0) return false;
        for (int step = 1; step <= n; ++step) {
            FormControl* next = controls[((back ? at - step : at + step) % n + n) % n];
            if (TakesTab(next)) {
                next->setFocus(back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
                return true;
            }
        }
        return true;
    }

private:
    FormSurface* surface_;
};

// The database at `path` could not be opened. When its data file cannot be read, the box names
// it with the system's reason in place of the ISAM layer's "File not found".
void ReportOpenFailure(const std::string& path) {
    const std::unique_ptr<char[]> data(datafilename(path.c_str()));
    const std::string problem = data ? FileOpenProblem(data.get()) : std::string();
    if (!problem.empty()) isamerrno = 0;
    ShowError(msg::CantOpenDatabase);
    if (!problem.empty()) {
        ShowMessageFormatted(msg::CantOpenFile, msg::Error, kErrorBox, {data.get(), problem});
    }
}

// Each edit field takes no more than its share of a record, so that every record can be stored.
void LimitEditFields(const std::vector<FormControl*>& controls) {
    std::vector<FormControl*> edits;
    int checkBoxes = 0, bitmaps = 0;
    for (FormControl* control : controls) {
        if (!IsFieldControl(control->className(), control->style())) continue;
        if (control->isClass(kEditClass)) edits.push_back(control);
        if (control->isClass(kButtonClass)) ++checkBoxes;
        if (control->isClass(kBitmapClass)) ++bitmaps;
    }
    const int limit =
        EditFieldLimit(int(edits.size()), checkBoxes, bitmaps, kIsamMaxRecordBody);
    for (FormControl* edit : edits) edit->setTextLimit(limit);
}

// Opens the database at `path`; one that cannot be opened whole is offered a repair first.
IsamDatabase* OpenOrRepair(const std::string& path) {
    IsamDatabase* db = isamopen(path.c_str());
    if (db != nullptr && isamerrno == 0) return db;
    // A data file that cannot be opened at all (missing, or refused) leaves nothing to salvage,
    // and neither does a database that refuses writing.
    const std::unique_ptr<char[]> data(datafilename(path.c_str()));
    if (data == nullptr || !FileOpenProblem(data.get()).empty()) return db;
    const int16_t openError = isamerrno;
    if (db != nullptr && isamreadonly(db) != 0) {
        isamerrno = openError;
        return db;
    }
    const std::string problem = isamerrmsg(openError);
    const BoxStyle question{BoxButtons::YesNo, BoxIcon::Question};
    if (ShowMessageFormatted(msg::OfferRepair, msg::Confirmation, question, {path, problem}) !=
        BoxAnswer::Yes) {
        return db;
    }
    if (db != nullptr) isamclose(db);
    RepairReport report;
    std::string error;
    if (RepairDatabase(path, &report, &error)) {
        ShowMessageText(RepairSummary(report), msg::Confirmation, kInformationBox);
    } else {
        ShowMessageFormatted(msg::RepairFailed, msg::Error, kErrorBox, {error});
    }
    return isamopen(path.c_str());
}

}  // namespace

DocumentWindow* BuildDatabaseWindow(const Layout& layout, const std::string& path) {
    IsamDatabase* db = OpenOrRepair(path);
    if (db == nullptr) {
        ReportOpenFailure(path);
        return nullptr;
    }
    QString title = DisplayText(layout.header.title);
    if (isamreadonly(db) > 0) title += kReadOnlyMark;
    DocumentWindow* window = CreateDocumentWindow(title, layout.header.windowRect);
    if (window == nullptr) {
        ShowMessage(msg::CantCreateWindow, msg::Error, kErrorBox);
        isamclose(db);
        return nullptr;
    }
    ChildInfo& info = window->info();
    info.database = db;
    info.currentIndex = isamgetindex(db, kPrimaryIndex);
    info.hasBitmapStore = HasBitmapField(layout);
    SetFontBlock(window, layout.header.font);
    info.fileName = path;
    info.font = CreateFormFont(window, info.fontBlock);
    info.kind = DatabaseWindow;

    FormSurface* surface = window->surface();
    auto* tabber = new FieldTabber(surface);
    for (const LayoutRecord& record : layout.controls) {
        uint32_t style = record.style;
        if (SameClassName(record.className, kEditClass)) style |= ES_AUTOHSCROLL;
        FormControl* control = surface->createControl(record.className, style, record.controlId);
        control->setGeometry(record.x, record.y, record.width, record.height);
        control->setText(record.text);
        control->setFormFont(*info.font);
        control->view()->installEventFilter(tabber);
        if (control->isClass(kBitmapClass)) control->setPictureSource(&DataEntryPictures());
        if (record.controlId < kFirstOtherId && record.controlId >= info.nextControlId) {
            info.nextControlId = static_cast<uint16_t>(record.controlId + 1);
        }
    }
    LimitEditFields(surface->controls());
    info.changed = false;
    // The window was activated while it was still being made, before it was a database window.
    if (appState.activeDocument == window) appState.dialogTarget = surface;
    RecordsChanged(window);
    PostCommand(cmd::RecordClear);
    return window;
}
