/*
 * Runs the export and import dialog for one database window. TransferCommand checks the window,
 * asks for a file, empties it for export or checks it as text for import, and then creates a
 * TransferDialog, which lives on its own until finish() calls deleteLater. Each press turns the
 * option buttons into format_ through takeDelimiter. exportRecords appends stored records, moving
 * on with the Record menu's browse commands; importRecords adds the record the form shows, then
 * calls readNext, which reopens the file at position_. An All run calls pump between records, so a
 * Cancel or Done that arrives meanwhile only sets flags that the loop and press() act on.
 */
#include "transfer_dialog.h"

#include <sys/stat.h>

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "app/commands/dataentry/record_binding.h"
#include "app/commands/dataentry/record_menu.h"
#include "app/commands/dataentry/record_place.h"
#include "app/model/definitions/file_names.h"
#include "app/model/definitions/form_fields.h"
#include "app/model/records/control_data.h"
#include "app/model/records/field_strings.h"
#include "app/model/strings/string_table.h"
#include "app/windows/app_state.h"
#include "app/windows/commands.h"
#include "app/windows/document_window.h"
#include "app/windows/form_surface.h"
#include "app/windows/message_boxes.h"
#include "app/windows/qvdlg.h"
#include "engine/isam/isam.h"
#include "platform/display_text.h"
#include "platform/form_control.h"

namespace {

// These delimiter buttons are enabled and disabled together by setControlsEnabled, and by
// stopAtEnd when an import read nothing.
constexpr int kDelimiterOptions[] = {IDC_TAB, IDC_SPACE, IDC_CRLF, IDC_OTHER, IDC_CSV};
// Which of these record buttons is checked is kept in recordsOption_ by command().
constexpr int kRecordsOptions[] = {IDC_SINGLE, IDC_ALL, IDC_PART};
// An All run lets events in at least this often (milliseconds), so that Cancel answers at once.
constexpr int kPumpInterval = 20;

// The files of the database behind `window`, which export must never write over.
constexpr const char* kDatabaseExtensions[] = {".qv", ".DB", ".IDX", ".qvn", ".PRN", ".bak"};

// A button-class control that IsFieldControl accepts as a field is treated as a check box field.
bool IsCheckBox(const FormControl* control) {
    return control->isClass(kButtonClass) && IsFieldControl(control->className(), control->style());
}

// The kind of each field, from the form's field controls.
std::vector<FieldKind> FieldKinds(DocumentWindow* window, int fieldCount) {
    // Every field starts as text. Only controls whose id maps to a slot inside the field count
    // change a kind, so controls with no slot (below 0) are passed over.
    std::vector<FieldKind> kinds(static_cast<size_t>(fieldCount), FieldKind::kText);
    for (FormControl* control : window->surface()->controls()) {
        const int slot = FieldSlot(control->controlId());
        if (slot < 0 || slot >= fieldCount) continue;
        if (control->isClass(kBitmapClass)) kinds[slot] = FieldKind::kBitmap;
        if (IsCheckBox(control)) kinds[slot] = FieldKind::kCheckBox;
    }
    return kinds;
}

// Only the last path component is kept, so labels and messages name the file without its folders.
std::string FileTitle(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// "Can't read the file '...'" or "Can't write the file ...", and why on a line of its own.
void FileError(int text, const std::string& path, const std::string& why) {
    // `text` is a string table id that takes the path as its one argument.
    ShowMessageText(StringText(text, {path}) + "\n" + why, msg::Error, kErrorBox);
}

}  // namespace

TransferDialog::TransferDialog(Role role, DocumentWindow* window, const std::string& path)
    : ItemDialog(IDD_TRANSFER, role == Role::kExport ? "Export Data" : "Import Data",
                 appState.frame.data()),
      role_(role),
      window_(window),
      path_(path) {
    // The dialog is modeless, but the constructor disables the other app windows further down.
    setModal(false);
    IsamDatabase* db = window->info().database;
    // isamfieldnames gives a null-terminated array of names; a null array leaves the dialog with
    // no fields.
    for (const char* const* name = isamfieldnames(db); name != nullptr && *name != nullptr;
         ++name) {
        fieldNames_.emplace_back(*name);
    }
    // kinds_ is sized from fieldNames_, so both can be indexed by the same field number.
    kinds_ = FieldKinds(window, static_cast<int>(fieldNames_.size()));
    build();
    // With modelessDialog set, TransferCommand refuses to open a second dialog until finish()
    // clears it.
    appState.modelessDialog = this;

    // The form is emptied and marked unchanged before the first record is shown in it.
    window->info().changed = false;
    ClearRecord(window);
    // A file named .csv is CSV to begin with.
    const QString extension = QString::fromStdString(std::filesystem::path(path).extension());
    if (extension.compare(".csv", Qt::CaseInsensitive) == 0) {
        setChecked(IDC_CSV, true);
        // command() is run as well as setChecked, so that delimiterOption_, the Other edit and the
        // terminator box follow the CSV choice.
        command(IDC_CSV);
    }
    if (role_ == Role::kExport) {
        // On export the form shows the first record through the current index; with none there is
        // nothing to export.
        if (!browse(cmd::RecordFirst)) {
            setControlsEnabled(false);
            tell(StringText(msg::NoRecordToExport));
        }
    } else if (!readNext()) {
        stopAtEnd();
    }
    // The dialog is enabled again after the app windows are disabled, so it stays usable while
    // they are not.
    EnableAppWindows(false);
    setEnabled(true);
    show();
}

TransferDialog::~TransferDialog() {
    // window_ is a QPointer, so it is null here if the window is already gone. Busy is cleared
    // here as well as in finish(), so the window is released however the dialog is deleted.
    if (window_) window_->info().busy = false;
}

void TransferDialog::build() {
    const bool exporting = role_ == Role::kExport;
    auto* delimiters = new QGroupBox("Delimiter", this);
    auto* delimiterLayout = new QGridLayout(delimiters);
    delimiterLayout->addWidget(addItem(IDC_TAB, new QRadioButton("&Tab")), 0, 0);
    delimiterLayout->addWidget(addItem(IDC_SPACE, new QRadioButton("S&pace")), 1, 0);
    delimiterLayout->addWidget(addItem(IDC_CRLF, new QRadioButton("Carriage &Return")), 2, 0);
    delimiterLayout->addWidget(addItem(IDC_OTHER, new QRadioButton("&Other")), 3, 0);
    auto* other = addItem(IDC_OTHERTEXT, new QLineEdit);
    // The Other edit's length limit is what bounds the delimiter that takeDelimiter builds.
    other->setMaxLength(static_cast<int>(kMaxDelimiterLength));
    delimiterLayout->addWidget(other, 3, 1);
    delimiterLayout->addWidget(addItem(IDC_CSV, new QRadioButton("CS&V (with a header row)")), 4,
                               0, 1, 2);

    auto* records = new QGroupBox("Records", this);
    auto* recordsLayout = new QGridLayout(records);
    recordsLayout->addWidget(addItem(IDC_SINGLE, new QRadioButton("Si&ngle")), 0, 0);
    recordsLayout->addWidget(addItem(IDC_ALL, new QRadioButton("&All")), 1, 0);
    recordsLayout->addWidget(addItem(IDC_PART, new QRadioButton("Part")), 2, 0);
    recordsLayout->addWidget(addItem(IDC_PARTCOUNT, new QLineEdit), 2, 1);

    auto* buttons = new QVBoxLayout;
    auto* go = addItem(IDC_TRANSFER, new QPushButton(exporting ? "&Export" : "&Import"));
    go->setDefault(true);
    buttons->addWidget(go);
    buttons->addWidget(addItem(IDC_SKIP, new QPushButton("&Skip")));
    buttons->addWidget(addItem(IDCANCEL, new QPushButton("&Done")));
    buttons->addWidget(addItem(IDC_STOP, new QPushButton("&Cancel")));
    buttons->addWidget(addItem(IDC_RESETFILE, new QPushButton("Reset &File")));
    buttons->addStretch();
    // Only the Export/Import button is the default; with auto-default off, focus on another button
    // does not make Enter press that one.
    for (int id : {IDC_TRANSFER, IDC_SKIP, IDCANCEL, IDC_STOP, IDC_RESETFILE}) {
        static_cast<QPushButton*>(item(id))->setAutoDefault(false);
    }

    // On import, openSource later replaces this text with one naming the encoding the file is read
    // as.
    fileLabel_ = new QLabel(DisplayText(FileTitle(path_)), this);
    note_ = new QLabel(this);
    note_->setObjectName("note");
    note_->setWordWrap(true);
    progress_ = new QProgressBar(this);
    progress_->setObjectName("progress");
    progress_->hide();

    auto* grid = new QGridLayout(this);
    grid->addWidget(fileLabel_, 0, 0, 1, 2);
    grid->addWidget(delimiters, 1, 0);
    grid->addLayout(buttons, 1, 1, 2, 1);
    grid->addWidget(records, 2, 0);
    grid->addWidget(addItem(IDC_TERMINATOR, new QCheckBox("Add Record Ter&minator")), 3, 0);
    grid->addWidget(note_, 4, 0, 1, 2);
    grid->addWidget(progress_, 5, 0, 1, 2);
    note_->setMinimumWidth(320);

    // The option fields are set to match the buttons checked here; after this, command() keeps
    // them in step.
    setChecked(IDC_TAB, true);
    setChecked(IDC_SINGLE, true);
    delimiterOption_ = IDC_TAB;
    recordsOption_ = IDC_SINGLE;
    enableItem(IDC_OTHERTEXT, false);
    enableItem(IDC_PARTCOUNT, false);
    item(IDC_STOP)->hide();
    // Export hides Reset File and import hides the terminator box, so each role shows only its own
    // control.
    item(exporting ? IDC_RESETFILE : IDC_TERMINATOR)->hide();
    if (!exporting) {
        // A new delimiter starts the file again at the next read.
        connect(other, &QLineEdit::textChanged, this, [this] {
            if (delimiterOption_ == IDC_OTHER) sourceStale_ = true;
        });
    }
}

void TransferDialog::command(int id) {
    switch (id) {
    case IDC_TRANSFER:
        press();
        break;
    case IDC_SKIP:
        skip();
        break;
    case IDC_RESETFILE:
        resetFile();
        break;
    case IDC_STOP:
        // Cancel only raises the flag; the running loop sees it after its current record.
        cancelled_ = true;
        break;
    case IDCANCEL:
        // Done goes through finish(), which defers the close while a run is going on.
        finish();
        break;
    case IDC_TAB:
    case IDC_SPACE:
    case IDC_CRLF:
    case IDC_OTHER:
    case IDC_CSV:
        delimiterOption_ = id;
        enableItem(IDC_OTHERTEXT, id == IDC_OTHER);
        // The terminator box is greyed for CSV; takeDelimiter also drops the terminator for CSV.
        if (role_ == Role::kExport) enableItem(IDC_TERMINATOR, id != IDC_CSV);
        // Only readNext acts on sourceStale_, so on export this flag is never read.
        sourceStale_ = true;
        break;
    case IDC_SINGLE:
    case IDC_ALL:
    case IDC_PART:
        recordsOption_ = id;
        enableItem(IDC_PARTCOUNT, id == IDC_PART);
        break;
    default:
        break;
    }
}

void TransferDialog::takeDelimiter() {
    // CSV falls to the default case below and gets the Tab delimiter, but the csv flag decides how
    // records are written or read.
    format_.csv = delimiterOption_ == IDC_CSV;
    switch (delimiterOption_) {
    case IDC_SPACE:
        format_.delimiter = kSpaceDelimiter;
        break;
    case IDC_CRLF:
        format_.delimiter = kCrLfDelimiter;
        break;
    case IDC_OTHER:
        // The Other text may turn into an empty delimiter; exportRecords and openSource refuse
        // that unless CSV is chosen.
        format_.delimiter = OtherDelimiter(TextBytes(itemText(IDC_OTHERTEXT)));
        break;
    default:
        format_.delimiter = kTabDelimiter;
        break;
    }
    format_.terminator =
        role_ == Role::kExport && !format_.csv && isChecked(IDC_TERMINATOR);
}

// For Part, the typed text is trimmed and parsed. For example " 7 " gives 7, "0" or "-3" gives 1,
// and "abc" or an empty edit gives 0 with a note.
int TransferDialog::pressCount() {
    if (recordsOption_ == IDC_SINGLE) return 1;
    if (recordsOption_ == IDC_ALL) return -1;
    bool number = false;
    const int count = itemText(IDC_PARTCOUNT).trimmed().toInt(&number);
    if (!number) {
        tell(StringText(msg::CountNotNumber));
        return 0;
    }
    return count < 2 ? 1 : count;
}

// Done and Cancel are not touched, so Done stays usable whatever else is disabled.
void TransferDialog::setControlsEnabled(bool enabled) {
    for (int id : {IDC_TRANSFER, IDC_SKIP}) enableItem(id, enabled);
    for (int id : kDelimiterOptions) enableItem(id, enabled);
    for (int id : kRecordsOptions) enableItem(id, enabled);
    enableItem(IDC_OTHERTEXT, enabled && delimiterOption_ == IDC_OTHER);
    enableItem(IDC_PARTCOUNT, enabled && recordsOption_ == IDC_PART);
    // Reset File is hidden on export, so it is only switched on import.
    if (role_ == Role::kImport) enableItem(IDC_RESETFILE, enabled);
}

// Done and Cancel swap places for a run. The progress bar stays visible after the run, so its last
// value can still be seen.
void TransferDialog::showStop(bool stop) {
    running_ = stop;
    cancelled_ = false;
    item(IDCANCEL)->setVisible(!stop);
    item(IDC_STOP)->setVisible(stop);
    progress_->setVisible(true);
    if (stop) {
        progress_->setValue(0);
        // With the timer invalid, the first pump() of a run updates the bar and lets events in at
        // once.
        sincePump_.invalidate();
    }
}

void TransferDialog::pump(int done, int total) {
    // A call within kPumpInterval of the last one returns at once. For example, calls 5 ms apart
    // update the bar about once every 4 calls.
    if (sincePump_.isValid() && sincePump_.elapsed() < kPumpInterval) return;
    progress_->setMaximum(total);
    progress_->setValue(done);
    // Events run here may call command(IDC_STOP) or finish(), or close the window, so callers
    // check cancelled_ and window_ afterwards.
    PumpMessages();
    sincePump_.start();
}

void TransferDialog::tell(const std::string& text) { note_->setText(DisplayText(text)); }

void TransferDialog::finish() {
    // press() calls finish() again after the run ends, once it finds closing_ set.
    if (running_) {
        // The run stops after its current record and closes the dialog then.
        cancelled_ = true;
        closing_ = true;
        return;
    }
    if (appState.modelessDialog == this) appState.modelessDialog = nullptr;
    EnableAppWindows(true);
    if (window_) {
        window_->info().busy = false;
        if (appState.frame) appState.frame->activateWindow();
        window_->surface()->focusFirstField();
    }
    hide();
    // deleteLater rather than delete, because finish() runs inside this dialog's own handlers.
    deleteLater();
}

// Export --------------------------------------------------------------------------------------

bool TransferDialog::browse(int command) {
    // BrowseRecords returns 1 when a record was moved to; a window that is gone counts as no
    // record.
    return window_ && BrowseRecords(window_, command) == 1;
}

int TransferDialog::countRecords() {
    IsamDatabase* db = window_->info().database;
    IsamIndex* idx = window_->info().currentIndex;
    int n = 0;
    // The current index is walked to the end only to get a total for the All run's progress bar;
    // exportRecords browses to the first record afterwards.
    for (int r = isamfirst(db, idx); r == 1; r = isamnext(db, idx)) ++n;
    return n;
}

bool TransferDialog::writeCurrent(FILE* file) {
    IsamDatabase* db = window_->info().database;
    ControlData data;
    PrepareForRead(db, &data);
    // The record written is the one stored under the current index, not what the form holds.
    if (ReadCurrent(db, window_->info().currentIndex, &data) != 1) {
        ShowMessageText(StringText(msg::CantReadExportRecord, {isamerrmsg(isamerrno)}), msg::Error,
                        kErrorBox);
        return false;
    }
    // Only the first data.count blocks are fields of this record.
    const std::vector<std::string> record(data.blocks.begin(), data.blocks.begin() + data.count);
    const std::string text = FormatTextRecord(format_, kinds_, record);
    if (fwrite(text.data(), 1, text.size(), file) != text.size()) {
        FileError(msg::CantWriteFile, path_, std::strerror(errno));
        return false;
    }
    // The terminator's two bytes do not count. For example, 300 bytes with a terminator give a
    // body of 298, and the record counts as long only if that is above kDelimitedWindow.
    const size_t body = text.size() - (format_.terminator ? 2 : 0);
    if (!format_.csv && static_cast<int64_t>(body) > kDelimitedWindow) ++longRecords_;
    ++counts_.written;
    return true;
}

// Import --------------------------------------------------------------------------------------

bool TransferDialog::openSource(FILE* file) {
    takeDelimiter();
    // The source stays stale after a refusal, so the next read tries again with whatever delimiter
    // is then chosen.
    if (!format_.csv && format_.delimiter.empty()) {
        tell(StringText(msg::TypeOtherDelimiter));
        return false;
    }
    std::string error;
    if (!OpenTextSource(file, format_, fieldNames_, &source_, &error)) {
        tell(error);
        return false;
    }
    sourceStale_ = false;
    readAny_ = false;
    // A new source always reads from the first record, numbering again from 1, and readAny_ is
    // cleared for stopAtEnd.
    position_ = source_.firstRecord;
    recordNumber_ = 1;
    fileLabel_->setText(DisplayText(StringText(
        source_.windows1252 ? msg::ReadAsWindows1252 : msg::ReadAsUtf8, {FileTitle(path_)})));
    return true;
}

bool TransferDialog::readNext() {
    if (!window_) return false;
    // The file is reopened on each call, and position_ carries the place from one call to the
    // next.
    FILE* file = fopen(path_.c_str(), "rb");
    if (file == nullptr) {
        FileError(msg::CantReadFile, path_, std::strerror(errno));
        return false;
    }
    bool shown = false;
    // When openSource fails, nothing is read, shown stays false, and the note it set is kept.
    if (!sourceStale_ || openSource(file)) {
        std::string notes;  // what was passed over on the way
        for (;;) {
            TextRead read = ReadTextRecord(file, source_, position_);
            if (read.status == TextReadStatus::kEnd) {
                // The end-of-file note follows the note of any record passed over on the way.
                notes += (notes.empty() ? "" : " ") + StringText(msg::EndOfFileReached);
                break;
            }
            if (read.status == TextReadStatus::kReadError) {
                FileError(msg::CantReadFile, path_, read.problem);
                break;
            }
            // The number is taken before any check, so records that are passed over still use up
            // their numbers.
            const int number = recordNumber_++;
            position_ = read.next;
            ControlData data;
            PrepareForRead(window_->info().database, &data);
            std::string problem = read.problem;
            // Checking stops at the first problem, and fields beyond data.count are dropped.
            // Delimited fields are taken as they are; CSV fields are converted by TypedField for
            // their kind.
            for (size_t i = 0; problem.empty() && i < read.fields.size() && i < data.count; ++i) {
                if (!format_.csv) {
                    data.blocks[i] = std::move(read.fields[i]);
                } else if (!TypedField(kinds_[i], fieldNames_[i], read.fields[i], &data.blocks[i],
                                       &problem)) {
                    problem = StringText(msg::ItWasSkipped, {problem});
                }
            }
            if (!problem.empty()) {
                ++counts_.skipped;
                // Only the latest problem is kept, so a run of bad records names just the last
                // one.
                notes = StringText(msg::RecordProblem, {number, problem});
                continue;
            }
            FillForm(window_, &data);
            shown = true;
            readAny_ = true;
            break;
        }
        // The note is set even when empty, which clears the previous press's note.
        tell(notes);
    }
    fclose(file);
    return shown;
}

void TransferDialog::stopAtEnd() {
    setControlsEnabled(false);
    // On export, or once any record was read, every control but Done stays disabled.
    if (role_ == Role::kExport || readAny_) return;
    // Nothing of the file could be read this way: another delimiter may do, from the start.
    for (int id : kDelimiterOptions) enableItem(id, true);
    enableItem(IDC_OTHERTEXT, delimiterOption_ == IDC_OTHER);
    enableItem(IDC_RESETFILE, true);
}

void TransferDialog::reportImport() {
    // These are totals since the dialog opened, not the counts of one press.
    const std::string added = CountedText(counts_.added, msg::OneRecordAdded, msg::RecordsAdded);
    SetStatusMessage(StringText(msg::ImportCounts, {added, counts_.skipped, counts_.refused}));
}

// Presses ----------------------------------------------------------------------------------------

void TransferDialog::press() {
    if (!window_) return;
    setControlsEnabled(false);
    // A count of 0 skips both loops, so `more` is false and an import goes on to stopAtEnd.
    const int count = pressCount();
    const bool more = count != 0 && (role_ == Role::kExport ? exportRecords(count)
                                                            : importRecords(count));
    if (role_ == Role::kImport) {
        reportImport();
        // Each Add counted its record; the place of the record on show is counted once, here.
        if (window_) ShowRecordPlace(window_);
    }
    if (more) {
        setControlsEnabled(true);
    } else if (role_ == Role::kImport) {
        stopAtEnd();
    }
    // This is where a Done pressed during a run closes the dialog.
    if (closing_) finish();
}

bool TransferDialog::importRecords(int count) {
    // The added record is the one on the form, which the user may have edited since readNext
    // filled it.
    auto addShown = [this] {
        if (AddRecord(window_) == 1) {
            ++counts_.added;
        } else {
            ++counts_.refused;
        }
    };
    bool more = true;
    if (count > 0) {
        // Each pass adds the shown record and reads the next. For example, Part 3 adds three
        // records and leaves the fourth on the form.
        for (int n = count; more && n > 0; --n) {
            addShown();
            more = readNext();
        }
        return more;
    }
    // position_ is a byte offset, so the progress total is the file size, capped to fit an int.
    const int total = static_cast<int>(std::min<int64_t>(source_.size, INT32_MAX));
    showStop(true);
    while (more && !cancelled_ && window_) {
        addShown();
        more = readNext();
        pump(static_cast<int>(std::min<int64_t>(position_, total)), total);
    }
    showStop(false);
    progress_->setMaximum(total);
    progress_->setValue(static_cast<int>(std::min<int64_t>(position_, total)));
    return more;
}

bool TransferDialog::exportRecords(int count) {
    takeDelimiter();
    if (!format_.csv && format_.delimiter.empty()) {
        tell(StringText(msg::TypeOtherDelimiter));
        // Returning true brings the controls back, so the delimiter can be typed.
        return true;
    }
    // The file is opened in append mode, so every press adds after what earlier presses wrote;
    // fstat gives the size that decides the header.
    FILE* file = fopen(path_.c_str(), "ab");
    struct stat st {};
    if (file == nullptr || fstat(fileno(file), &st) != 0) {
        FileError(msg::CantWriteFile, path_, std::strerror(errno));
        if (file != nullptr) fclose(file);
        return false;
    }
    // A CSV file starts with its header row.
    bool written = true;
    // Only a file that is still empty gets a header; a switch to CSV after other records were
    // written adds none.
    if (format_.csv && st.st_size == 0) {
        const std::string header = FormatTextHeader(format_, fieldNames_);
        written = fwrite(header.data(), 1, header.size(), file) == header.size();
        if (!written) FileError(msg::CantWriteFile, path_, std::strerror(errno));
    }
    bool more = true;
    if (count > 0) {
        for (int n = count; written && more && n > 0; --n) {
            written = writeCurrent(file);
            more = written && browse(cmd::RecordNext);
        }
    } else if (written) {
        const int total = countRecords();
        // All starts again at the first record, whatever record the form shows.
        more = browse(cmd::RecordFirst);
        showStop(true);
        int done = 0;
        while (more && written && !cancelled_) {
            written = writeCurrent(file);
            more = written && browse(cmd::RecordNext);
            pump(++done, total);
        }
        showStop(false);
        progress_->setMaximum(total);
        progress_->setValue(done);
    }
    // What the buffer still holds reaches the file only now.
    if (fclose(file) != 0 && written) {
        FileError(msg::CantWriteFile, path_, std::strerror(errno));
        written = false;
    }
    if (!written) return false;
    // counts_.written totals the whole dialog's writing, not this press alone.
    const std::string records = CountedText(counts_.written, msg::OneRecord, msg::Records);
    std::string note = StringText(msg::ExportWritten, {records, FileTitle(path_)});
    if (longRecords_ > 0) {
        note += " " + StringText(msg::LongRecordsNote,
                                 {CountedText(longRecords_, msg::OneRecordIs, msg::RecordsAre)});
    }
    tell(note);
    SetStatusMessage(StringText(msg::ExportCounts, {records}));
    return more;
}

void TransferDialog::skip() {
    if (role_ == Role::kExport) {
        // At the end only Transfer and Skip are disabled on export; the options and Done stay as
        // they were.
        if (!browse(cmd::RecordNext)) {
            enableItem(IDC_TRANSFER, false);
            enableItem(IDC_SKIP, false);
        }
        return;
    }
    ++counts_.skipped;
    // The shown record is counted as skipped before the next one is read.
    if (!readNext()) stopAtEnd();
    reportImport();
}

void TransferDialog::resetFile() {
    // With the source marked stale, readNext reopens it, and openSource sets position_ back to the
    // first record.
    sourceStale_ = true;
    if (readNext()) {
        setControlsEnabled(true);
    } else {
        stopAtEnd();
    }
}

// The command ------------------------------------------------------------------------------------

namespace {

bool IsDatabaseFile(const DocumentWindow* window, const std::string& path) {
    for (const char* extension : kDatabaseExtensions) {
        const std::optional<std::string> own = SiblingFileName(window, extension);
        // Each file beside the database is compared with the chosen path by their host file names.
        if (own && SameFileName(HostFileName(*own), HostFileName(path))) return true;
    }
    return false;
}

// Makes the export file empty; false after telling why it cannot be.
bool CreateExportFile(const DocumentWindow* window, const std::string& path) {
    // This check comes before "wb", which would empty an existing file.
    if (IsDatabaseFile(window, path)) {
        FileError(msg::CantWriteFile, path, StringText(msg::FileOfThisDatabase));
        return false;
    }
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr || fclose(file) != 0) {
        FileError(msg::CantWriteFile, path, std::strerror(errno));
        return false;
    }
    return true;
}

// Whether the file can be imported as text; tells why not.
bool CheckImportFile(const std::string& path) {
    // The checks run in order, and the first problem found is the one reported.
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr) {
        FileError(msg::CantReadFile, path, std::strerror(errno));
        return false;
    }
    struct stat st {};
    std::string problem;
    TextFileFacts facts;
    if (fstat(fileno(file), &st) != 0) {
        problem = std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        problem = StringText(S_ISDIR(st.st_mode) ? msg::FileIsDirectory : msg::FileNotPlain);
    } else if (!ScanTextFile(file, &facts, &problem)) {
        // `problem` says where the reading failed.
    } else if (facts.size == 0) {
        problem = StringText(msg::FileEmpty);
    } else if (facts.nulAt >= 0) {
        // nulAt is where a NUL byte was found; a value below 0 means there is none.
        problem = StringText(msg::NotATextFile, {facts.nulAt});
    }
    fclose(file);
    if (problem.empty()) return true;
    FileError(msg::CantReadFile, path, problem);
    return false;
}

}  // namespace

void TransferCommand(DocumentWindow* window, int command) {
    // The command does nothing for a window without a database, a window already busy, or while
    // another transfer dialog is open.
    if (window == nullptr || window->info().kind != DatabaseWindow ||
        window->info().database == nullptr || window->info().busy || appState.modelessDialog) {
        return;
    }
    const bool exporting = command == cmd::Export;
    // Busy is set before the file chooser opens, and cleared again on every path that opens no
    // dialog.
    window->info().busy = true;
    bool open = ChooseFileName(exporting, "");
    // ChooseFileName leaves the chosen name in appState.lastFileName.
    const std::string path = appState.lastFileName;
    if (open) open = exporting ? CreateExportFile(window, path) : CheckImportFile(path);
    if (!open) {
        window->info().busy = false;
        return;
    }
    // The dialog is not kept here; it deletes itself through finish().
    new TransferDialog(exporting ? TransferDialog::Role::kExport : TransferDialog::Role::kImport,
                       window, path);
}
