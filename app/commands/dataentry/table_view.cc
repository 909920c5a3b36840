/*
 * Presents a database window's records as a lazily read table beside its form and keeps table and
 * form in step. RecordTableModel caches up to kWindowRows rows around a requested row, reaching
 * the first by walking the current index from the nearer end or from an anchor, a row whose fields
 * it stored earlier and can find again. fill marks the index position before reading and restores
 * it after, while positionAt leaves the index on the row. RecordTable selects the form's row
 * through followForm, makes a chosen row the form's current record, and switches the index when a
 * header is clicked; ToggleTableView builds the splitter once and afterwards only shows or hides
 * the table.
 */
#include "table_view.h"

#include <QHeaderView>
#include <QSplitter>
#include <cstdlib>

#include "app/model/definitions/form_fields.h"
#include "app/model/records/control_data.h"
#include "app/windows/document_window.h"
#include "app/windows/form_surface.h"
#include "engine/isam/isam.h"
#include "platform/display_text.h"
#include "platform/form_control.h"
#include "record_binding.h"
#include "record_menu.h"
#include "record_place.h"

namespace {

// Object name by which TableOf finds the table among the window's children.
constexpr char kTableName[] = "recordtable";
constexpr int16_t kStoredRecord = 2;
// Beyond this many known rows the oldest knowledge is dropped.
constexpr size_t kMaxAnchors = 4096;
// Width in pixels first given to the table; the window grows by it when the splitter is built.
constexpr int kTableWidth = 420;

const QString kTick = QStringLiteral("\u2713");
const QString kPictureMark = QStringLiteral("\u25A3");

// Builds the null-terminated C-string array isamfind takes as a key; the pointers point into
// fields, so those strings must outlive the returned list.
std::vector<const char*> PointersTo(const std::vector<std::string>& fields) {
    std::vector<const char*> list;
    for (const std::string& field : fields) list.push_back(field.c_str());
    list.push_back(nullptr);
    return list;
}

}  // namespace

// Column count, headers and the tick and picture flags are set once here from the database's
// fields and the form's controls; reload only resets rows and caches.
RecordTableModel::RecordTableModel(DocumentWindow* window, QObject* parent)
    : QAbstractTableModel(parent), window_(window) {
    // The single-shot timer restarts on each reloadSoon, so reload runs once the calls pause for
    // kReloadDelayMs.
    reloadTimer_.setSingleShot(true);
    reloadTimer_.setInterval(kReloadDelayMs);
    connect(&reloadTimer_, &QTimer::timeout, this, &RecordTableModel::reload);
    IsamDatabase* db = window->info().database;
    const char* const* names = isamfieldnames(db);
    // A negative field count is taken as no columns.
    columns_ = std::max(isamfieldcount(db), 0);
    checkBoxes_.assign(static_cast<size_t>(columns_), false);
    pictures_.assign(static_cast<size_t>(columns_), false);
    for (int i = 0; i < columns_; ++i) {
        // A missing name list or name leaves an empty header.
        headers_ << (names != nullptr && names[i] != nullptr ? DisplayText(names[i]) : QString());
    }
    for (FormControl* control : window->surface()->controls()) {
        // Controls not bound to a field slot within the columns are skipped; a button control
        // makes its column a tick column, a bitmap control a picture column.
        const int slot = FieldSlot(control->controlId());
        if (slot < 0 || slot >= columns_) continue;
        checkBoxes_[static_cast<size_t>(slot)] = control->isClass(kButtonClass);
        pictures_[static_cast<size_t>(slot)] = control->isClass(kBitmapClass);
    }
    reload();
}

// Rows are offered only with a current index other than the physical one, since fill and walkTo
// mark and find in it.
bool RecordTableModel::usable() const {
    if (!window_) return false;
    const ChildInfo& info = window_->info();
    return info.database != nullptr && info.currentIndex != nullptr &&
           info.currentIndex != isamgetindex(info.database, kIsamPhysicalIndex);
}

void RecordTableModel::reload() {
    beginResetModel();
    // The row count comes from the window's recordCount, clamped at zero, so it is as current as
    // RecordsChanged left it; cache and anchors both go because rows may now hold other records.
    rows_ = usable() ? std::max(window_->info().recordCount, 0) : 0;
    cache_.clear();
    anchors_.clear();
    cacheFirst_ = 0;
    endResetModel();
}

void RecordTableModel::reloadSoon() { reloadTimer_.start(); }

// Lets ShowRecordPlace run a waiting delayed reload at once, before the form's row is selected.
void RecordTableModel::reloadIfPending() {
    if (!reloadTimer_.isActive()) return;
    reloadTimer_.stop();
    reload();
}

int RecordTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int RecordTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columns_;
}

QVariant RecordTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return QVariant();
    // Row headers are 1-based record places, the same numbering as recordNumber.
    if (orientation == Qt::Vertical) return section + 1;
    return section >= 0 && section < headers_.size() ? headers_[section] : QVariant();
}

QVariant RecordTableModel::data(const QModelIndex& index, int role) const {
    // Rows at or past rows_ are never read, whatever the database holds.
    if (!index.isValid() || role != Qt::DisplayRole || index.row() >= rows_) return QVariant();
    const int row = index.row();
    if (row < cacheFirst_ || row >= cacheFirst_ + static_cast<int>(cache_.size())) {
        // A miss refills the cache from half a window before the row: row 500 reads rows 400 to
        // 599 (fewer near the end).
        fill(std::max(0, row - kWindowRows / 2));
    }
    const int at = row - cacheFirst_;
    // The fill may stop short (unusable index, failed mark, walk or read), so the row can still
    // lie outside the cache.
    if (at < 0 || at >= static_cast<int>(cache_.size())) return QVariant();
    const Fields& fields = cache_[static_cast<size_t>(at)];
    const size_t column = static_cast<size_t>(index.column());
    if (column >= fields.size()) return QVariant();
    const std::string& value = fields[column];
    // A tick shows for a value that is non-empty with a non-NUL first character; a picture mark
    // for a value that parses as a non-zero number.
    if (checkBoxes_[column]) return !value.empty() && value[0] != '\0' ? kTick : QString();
    if (pictures_[column]) {
        return !value.empty() && std::atol(value.c_str()) != 0 ? kPictureMark : QString();
    }
    return DisplayText(value);
}

// Reads the record at the index's current position through the form's read routines and keeps the
// first data.count blocks as the row's fields; each successful read is counted.
bool RecordTableModel::readCurrent(Fields* fields) const {
    ControlData data;
    PrepareForRead(window_->info().database, &data);
    if (ReadCurrent(window_->info().database, window_->info().currentIndex, &data) != 1) {
        return false;
    }
    ++recordsRead_;
    fields->assign(data.blocks.begin(), data.blocks.begin() + data.count);
    return true;
}

// Of the two ends and the anchors just at-or-after and just before row, the nearest is the start;
// ties keep the earlier choice. E.g. rows_ 1000, row 600, anchors 399 and 599: the last row is 399
// away, anchor 599 only 1, so the walk is one Next from 599.
bool RecordTableModel::walkTo(int row) const {
    if (row < 0 || row >= rows_) return false;
    IsamDatabase* db = window_->info().database;
    IsamIndex* idx = window_->info().currentIndex;
    // The nearest of: the first row, the last row, and the known rows on either side.
    int from = row < rows_ - 1 - row ? 0 : rows_ - 1;
    const Fields* known = nullptr;
    auto after = anchors_.lower_bound(row);
    if (after != anchors_.end() && std::abs(after->first - row) < std::abs(from - row)) {
        from = after->first;
        known = &after->second;
    }
    if (after != anchors_.begin()) {
        auto before = std::prev(after);
        if (std::abs(before->first - row) < std::abs(from - row)) {
            from = before->first;
            known = &before->second;
        }
    }
    int moved = 0;
    if (known != nullptr) {
        const std::vector<const char*> list = PointersTo(*known);
        // The anchor's stored field values are the key that puts the index back on its record.
        if (isamfind(db, idx, list.data()) != kIsamFound) {
            // The record went: start again from an end.
            anchors_.clear();
            // The anchors are empty now, so the retry starts from an end and does not recurse
            // again.
            return walkTo(row);
        }
        moved = 1;
    } else {
        // From an end, First or Last is itself the first move.
        moved = from == 0 ? isamfirst(db, idx) : isamlast(db, idx);
    }
    // Steps one record at a time toward row and stops at the first failed move; the steps are
    // counted in rows, so rows_ must match the records in the index.
    for (int at = from; moved == 1 && at != row;) {
        moved = at < row ? isamnext(db, idx) : isamprev(db, idx);
        at += at < row ? 1 : -1;
    }
    return moved == 1;
}

// Marks the index position first and restores it last, so the form's current record is where it
// was; hold and release bracket the walk and reads. If the mark fails nothing is read and the
// cache stays empty.
void RecordTableModel::fill(int first) const {
    cache_.clear();
    cacheFirst_ = first;
    if (!usable()) return;
    IsamDatabase* db = window_->info().database;
    IsamIndex* idx = window_->info().currentIndex;
    if (isammark(db, idx) != 1) return;
    isamhold(db);
    // The anchor map is dropped whole once it exceeds kMaxAnchors, before this window's two
    // anchors go in.
    if (anchors_.size() > kMaxAnchors) anchors_.clear();
    // last is exclusive: first 400 with 450 rows reads rows 400 to 449.
    const int last = std::min(first + kWindowRows, rows_);
    bool on = walkTo(first);
    for (int row = first; on && row < last; ++row) {
        Fields fields;
        if (!readCurrent(&fields)) break;
        cache_.push_back(std::move(fields));
        // No Next after the last row, so the walk never moves past the window.
        on = row + 1 < last && isamnext(db, idx) == 1;
    }
    if (!cache_.empty()) {
        // Both ends of the window become anchors for later walks; a one-row window stores one.
        anchors_[first] = cache_.front();
        anchors_[first + static_cast<int>(cache_.size()) - 1] = cache_.back();
    }
    isamrelease(db);
    isamrestore(db, idx);
}

// Unlike fill it neither marks nor restores, so the index stays on the row's record for rowChosen
// to read.
bool RecordTableModel::positionAt(int row) const {
    if (!usable()) return false;
    isamhold(window_->info().database);
    const bool reached = walkTo(row);
    isamrelease(window_->info().database);
    return reached;
}

RecordTable::RecordTable(DocumentWindow* window)
    : window_(window), model_(new RecordTableModel(window, this)) {
    setObjectName(kTableName);
    setModel(model_);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::StrongFocus);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Fixed row height of one text line plus 6 pixels.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setSortIndicatorShown(false);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                // following_ stops selections made by followForm from counting as the user
                // choosing a row.
                if (!following_ && current.isValid()) rowChosen(current.row());
            });
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &RecordTable::headerClicked);
    // After every reload the selection is set again from the form.
    connect(model_, &QAbstractItemModel::modelReset, this, &RecordTable::followForm);
}

void RecordTable::followForm() {
    if (!window_) return;
    const ChildInfo& info = window_->info();
    following_ = true;
    // recordNumber is 1-based, so the row is one less; an unknown place (0) or a form without a
    // stored record gives -1 and clears the selection.
    const int row = info.recordMode == kStoredRecord ? info.recordNumber - 1 : -1;
    if (row >= 0 && row < model_->rowCount()) {
        // Keeps the current column so the view does not scroll sideways.
        const QModelIndex at = model_->index(row, std::max(currentIndex().column(), 0));
        selectionModel()->setCurrentIndex(
            at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(at);
    } else {
        selectionModel()->clear();
    }
    following_ = false;
}

void RecordTable::rowChosen(int row) {
    if (!window_) return;
    ChildInfo& info = window_->info();
    // When the form's changes may not be discarded or the row cannot be reached, the selection
    // goes back to the form's record.
    if (!MayDiscard(window_) || !model_->positionAt(row)) {
        followForm();
        return;
    }
    ControlData data;
    PrepareForRead(info.database, &data);
    // A failed read leaves the form and its place as they were.
    if (ReadCurrent(info.database, info.currentIndex, &data) != 1) return;
    FillForm(window_, &data);
    info.recordMode = kStoredRecord;
    info.changed = false;
    // The place is known from the row, so ShowRecordPlace does not count it.
    info.recordNumber = row + 1;
    ShowRecordPlace(window_);
}

// Uses the first listed index whose first key field matches the clicked column's name as display
// text, ignoring case; the physical index is never used, and with no match nothing changes.
void RecordTable::headerClicked(int column) {
    if (!window_) return;
    ChildInfo& info = window_->info();
    IsamDatabase* db = info.database;
    const char* const* fields = isamfieldnames(db);
    if (fields == nullptr || column < 0 || column >= isamfieldcount(db)) return;
    const std::string field = fields[column];
    std::vector<std::string> names;
    for (const char** n = isamindexnames(db); n != nullptr && *n != nullptr; ++n) names.push_back(*n);
    for (const std::string& name : names) {
        IsamIndex* idx = isamgetindex(db, name.c_str());
        const char** keys = isamindexfields(db, idx);
        if (idx == nullptr || keys == nullptr || keys[0] == nullptr || name == kIsamPhysicalIndex ||
            QString::compare(DisplayText(keys[0]), DisplayText(field), Qt::CaseInsensitive) != 0) {
            continue;
        }
        info.currentIndex = idx;
        // The record on show stays the current one, in the new order.
        if (info.recordMode == kStoredRecord) {
            // The form's field values become the key for isamfind, putting the new index on the
            // record on show.
            ControlData data;
            CaptureForm(window_, &data);
            LockControlData(&data, isamfieldcount(db));
            isamfind(db, idx, data.fields.data());
        }
        horizontalHeader()->setSortIndicatorShown(true);
        horizontalHeader()->setSortIndicator(column, Qt::AscendingOrder);
        // A new index means a recount and an unknown place, which ShowRecordPlace then counts from
        // the found record.
        RecordsChanged(window_);
        ShowRecordPlace(window_);
        return;
    }
}

RecordTable* TableOf(DocumentWindow* window) {
    return window != nullptr ? window->findChild<RecordTable*>(kTableName) : nullptr;
}

void ToggleTableView(DocumentWindow* window) {
    if (window == nullptr || window->info().kind != DatabaseWindow ||
        window->info().database == nullptr) {
        return;
    }
    if (RecordTable* table = TableOf(window)) {
        // Once built, the table is only hidden or shown and the window resized by its width, so
        // the form keeps its width.
        const bool show = !table->isVisible();
        window->resize(window->width() + (show ? table->width() : -table->width()),
                       window->height());
        table->setVisible(show);
        if (show) table->followForm();
        return;
    }
    QWidget* form = window->widget();
    const QSize formSize = form->size();
    // The form is taken out of the window so the splitter can hold it as its first child.
    window->setWidget(nullptr);
    auto* splitter = new QSplitter(Qt::Horizontal);
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(form);
    auto* table = new RecordTable(window);
    splitter->addWidget(table);
    // The form keeps its width and the table gets kTableWidth; the window grows by the same amount
    // below.
    splitter->setSizes({formSize.width(), kTableWidth});
    window->setWidget(splitter);
    window->resize(window->width() + kTableWidth, window->height());
    table->followForm();
}
