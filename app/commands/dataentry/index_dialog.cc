/*
 * Runs the Define Index dialog over one database window. It lists the database's indexes and all
 * of its fields, each list sorted without regard to case. Choosing an index moves that index's key
 * fields, selected, to the top of the field list. Define builds a new index from the selected rows
 * in top-to-bottom order, and Set Default makes the chosen index the window's current one.
 * RowDragger reorders field rows with the mouse, which is how the user sets key order before
 * Define.
 */
#include "index_dialog.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <vector>

#include "app/model/strings/string_table.h"
#include "app/windows/app_state.h"
#include "app/windows/document_window.h"
#include "app/windows/message_boxes.h"
#include "app/windows/qvdlg.h"
#include "engine/isam/isam.h"
#include "platform/display_text.h"
#include "record_menu.h"

namespace {

// An index name holds at most 49 bytes, a field name 14.
constexpr int kIndexNameLength = 49;
// Each key field name passed to isamdefineindex is cut to this many bytes.
constexpr size_t kFieldNameLength = 14;
// Define passes at most this many key fields, counted over selected rows from the top.
constexpr int kMaxKeyRows = 200;

// Walks a null-terminated array of C strings. A null array gives an empty list.
QStringList Names(const char* const* names) {
    QStringList out;
    for (; names != nullptr && *names != nullptr; ++names) out << DisplayText(*names);
    return out;
}

// A sorted list box: a new entry goes before the first one greater than it, ignoring case.
void InsertSorted(QListWidget* list, const QString& text) {
    // An entry equal to an existing one, ignoring case, goes after it. For example, inserting "b"
    // into [a, B, c] passes "a" and "B" (compare gives 0) and stops at "c", so it lands at row 2.
    int row = 0;
    while (row < list->count() &&
           QString::compare(list->item(row)->text(), text, Qt::CaseInsensitive) <= 0) {
        ++row;
    }
    list->insertItem(row, text);
}

// Unlike the sort, this match is case-sensitive, and it returns -1 when no row matches.
int FindExact(const QListWidget* list, const QString& text) {
    for (int row = 0; row < list->count(); ++row) {
        if (list->item(row)->text() == text) return row;
    }
    return -1;
}

// LISTBOXSUBCLASS: a press and a release on the list move the row pressed to the row released
// on, once the list itself has handled both. Rows are counted from the top of the list's client
// area by the height of the first row.
class RowDragger : public QObject {
public:
    explicit RowDragger(QListWidget* list) : QObject(list), list_(list) {
        list->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress) {
            // Only the press position is kept; the row is worked out later from it.
            pressY_ = static_cast<QMouseEvent*>(event)->position().toPoint().y();
            pressed_ = true;
        } else if (event->type() == QEvent::MouseButtonRelease && pressed_) {
            pressed_ = false;
            const int releaseY = static_cast<QMouseEvent*>(event)->position().toPoint().y();
            const int from = pressY_;
            // The move is posted with a zero timer so the list finishes its own press and release
            // handling, selection toggling included, before the rows change.
            QTimer::singleShot(0, this, [this, from, releaseY] { moveRow(from, releaseY); });
        }
        // Returning false lets the list see every mouse event as usual.
        return false;
    }

private:
    // With rows 20 pixels high, a press at y=45 gives source row 2 and a release at y=5 gives
    // target row 0. Row 2's text is removed and reinserted as a new, unselected item at row 0.
    void moveRow(int fromY, int toY) {
        if (list_->count() == 0) return;
        const int height = list_->visualItemRect(list_->item(0)).height();
        if (height <= 0 || fromY < 0 || toY < 0) return;
        const int source = fromY / height;
        const int target = toY / height;
        // A press and release on the same row, or either one below the last row, moves nothing.
        if (source == target || source >= list_->count() || target >= list_->count()) return;
        const QString text = list_->item(source)->text();
        delete list_->takeItem(source);
        list_->insertItem(target, text);
    }

    QListWidget* list_;
    int pressY_ = 0;
    bool pressed_ = false;
};

}  // namespace

IndexDialog::IndexDialog(DocumentWindow* window)
    : ItemDialog(IDD_INDEX, " Define Index ", appState.frame),
      window_(window),
      db_(window->info().database) {
    auto* grid = new QGridLayout(this);
    auto* names = addItem(IDC_INDEXNAMES, new QListWidget(this));
    auto* name = addItem(IDC_INDEXNAME, new QLineEdit(this));
    // Keeps typed names within the 49-byte index name limit.
    name->setMaxLength(kIndexNameLength);
    auto* fields = addItem(IDC_DEFINITION, new QListWidget(this));
    // MultiSelection lets clicks toggle rows, so several key fields can be selected without
    // modifier keys.
    fields->setSelectionMode(QAbstractItemView::MultiSelection);
    auto* done = addItem(IDOK, new QPushButton("Done", this));
    done->setDefault(true);
    grid->addWidget(new QLabel("Index Names:", this), 0, 0);
    grid->addWidget(names, 1, 0, 3, 1);
    grid->addWidget(new QLabel("Index Name:", this), 0, 1);
    grid->addWidget(name, 1, 1);
    grid->addWidget(new QLabel("Current Definition:", this), 2, 1);
    grid->addWidget(fields, 3, 1);
    grid->addWidget(done, 0, 2);
    auto* define = addItem(IDC_DEFINE, new QPushButton("Define", this));
    // Define is disabled for a read-only database; Set Default stays available.
    define->setEnabled(!IsReadOnlyDatabase(window));
    grid->addWidget(define, 1, 2);
    grid->addWidget(addItem(IDC_SETDEFAULT, new QPushButton("Set Default", this)), 2, 2);

    QString current;
    IsamIndex* currentIndex = window->info().currentIndex;
    for (const QString& index : Names(isamindexnames(db_))) {
        InsertSorted(names, index);
        // The window's current index is matched by pointer, comparing it with each name's
        // isamgetindex result.
        if (isamgetindex(db_, TextBytes(index).c_str()) == currentIndex) current = index;
    }
    for (const QString& field : Names(isamfieldnames(db_))) InsertSorted(fields, field);
    const int row = FindExact(names, current);
    // When no index matched, current stays empty and nothing is selected, so the field list starts
    // with no selection.
    if (row >= 0) names->setCurrentRow(row);
    // Connected before the direct call below, so later selections refill the definition while the
    // first one is shown right away.
    connect(names, &QListWidget::itemSelectionChanged, this, &IndexDialog::indexSelected);
    indexSelected();
    // Parented to the field list, so it is destroyed with the list.
    new RowDragger(fields);
}

QListWidget* IndexDialog::indexNames() const {
    return static_cast<QListWidget*>(item(IDC_INDEXNAMES));
}

QListWidget* IndexDialog::definition() const {
    return static_cast<QListWidget*>(item(IDC_DEFINITION));
}

void IndexDialog::indexSelected() {
    const QList<QListWidgetItem*> selected = indexNames()->selectedItems();
    // With nothing selected, the name box and field list keep what they had.
    if (selected.isEmpty()) return;
    const QString name = selected.first()->text();
    setItemText(IDC_INDEXNAME, name);
    QListWidget* fields = definition();
    // Selections from an earlier index are cleared, but the rows keep the positions that index
    // gave them.
    fields->clearSelection();
    // The Physical Index walks the stored order: it has no key fields to show.
    if (name.compare(kIsamPhysicalIndex, Qt::CaseInsensitive) == 0) return;
    IsamIndex* index = isamgetindex(db_, TextBytes(name).c_str());
    if (index == nullptr) return;
    const QStringList keys = Names(isamindexfields(db_, index));
    // Keys [City, Name] end as row 0 City and row 1 Name, both selected. Every other field keeps
    // its relative order below them.
    for (int k = 0; k < keys.size(); ++k) {
        const int row = FindExact(fields, keys[k]);
        if (row >= 0) delete fields->takeItem(row);
        fields->insertItem(k, keys[k]);
        fields->item(k)->setSelected(true);
    }
}

void IndexDialog::define() {
    const QString name = itemText(IDC_INDEXNAME);
    // Reset before any ISAM call, so the error shown below comes from this definition only.
    isamerrno = 0;
    if (name.compare(kIsamPhysicalIndex, Qt::CaseInsensitive) == 0) {
        ShowError(msg::CantModifyPhysical);
        return;
    }
    QListWidget* names = indexNames();
    // Names are compared without regard to case, matching the list's sort, so "Main" is refused
    // when "MAIN" exists.
    for (int row = 0; row < names->count(); ++row) {
        if (names->item(row)->text().compare(name, Qt::CaseInsensitive) == 0) {
            ShowError(msg::IndexExists);
            return;
        }
    }
    std::vector<std::string> keys;
    QListWidget* fields = definition();
    // Only selected rows count, taken from the top, and their order becomes the key order.
    for (int row = 0; row < fields->count() && static_cast<int>(keys.size()) < kMaxKeyRows;
         ++row) {
        if (!fields->item(row)->isSelected()) continue;
        keys.push_back(TextBytes(fields->item(row)->text()).substr(0, kFieldNameLength));
    }
    if (keys.empty()) {
        ShowMessage(msg::NoItemsSelected, msg::Warning, kWarningBox);
        return;
    }
    // The pointers refer into `keys`, which outlives the call. The trailing null ends the list for
    // isamdefineindex.
    std::vector<const char*> list;
    for (const std::string& key : keys) list.push_back(key.c_str());
    list.push_back(nullptr);
    const std::string bytes = TextBytes(name);
    // The dialog is disabled while the database is held, so no second command starts meanwhile.
    setEnabled(false);
    isamhold(db_);
    if (isamdefineindex(db_, bytes.c_str(), list.data()) == 1) {
        // The new name is listed as soon as the index is defined, even if the flush below fails.
        InsertSorted(names, name);
        setEnabled(true);
        const bool written = isamflush(db_) == 1;
        // Saved before isamrelease, which may change isamerrno, and restored so ShowError reports
        // the flush failure.
        const int16_t flushError = isamerrno;
        isamrelease(db_);
        isamerrno = flushError;
        if (written) {
            ShowMessage(msg::IndexDefined, msg::Confirmation, kInformationBox);
        } else {
            ShowError(msg::ChangeNotWritten);
        }
    } else {
        setEnabled(true);
        isamrelease(db_);
        ShowError(msg::IndexFailed);
    }
}

void IndexDialog::setDefault() {
    const QList<QListWidgetItem*> selected = indexNames()->selectedItems();
    // window_ is a QPointer, so it reads null once the window is destroyed, and the choice is then
    // dropped.
    if (selected.isEmpty() || !window_) return;
    IsamIndex* index = isamgetindex(db_, TextBytes(selected.first()->text()).c_str());
    // A name that no longer resolves leaves the window's current index unchanged.
    if (index != nullptr) window_->info().currentIndex = index;
}

void IndexDialog::command(int id) {
    switch (id) {
    case IDC_DEFINE:
        define();
        break;
    case IDC_SETDEFAULT:
        setDefault();
        break;
    default:
        ItemDialog::command(id);
        break;
    }
}
