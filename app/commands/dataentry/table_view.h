// Table (Window menu, Ctrl+T): the records of a database window as a table beside its form, in
// the order of the window's current index, one column per field; a check box shows as a tick, a
// picture as a mark.
//
// The model never reads all records: it reads a window of rows around those asked for, walking
// the index from the nearest row whose record it knows (found again by its fields), and always
// gives the index back the position it had. Selecting a row makes that record the form's current
// record (after the Clear question when the form changed); moving in the form moves the
// selection. Clicking a column header orders by an index whose first key field is that field,
// when there is one. The Physical Index cannot be found in or marked, so no table is shown for
// it.
#pragma once

#include <QAbstractTableModel>
#include <QPointer>
#include <QTableView>
#include <QTimer>
#include <map>
#include <string>
#include <vector>

class DocumentWindow;

class RecordTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    // Rows read at a time, around the row asked for.
    static constexpr int kWindowRows = 200;

    explicit RecordTableModel(DocumentWindow* window, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // The records changed, or the index: everything cached goes.
    void reload();
    // The same once the changes have paused (an import adds records one after another), or at
    // once with `reloadIfPending`.
    void reloadSoon();
    void reloadIfPending();
    // Puts the window's index on the record of `row`; false when it cannot be reached.
    bool positionAt(int row) const;
    // The number of records read from the database so far, for tests and benchmarks.
    long long recordsRead() const { return recordsRead_; }

private:
    using Fields = std::vector<std::string>;

    bool usable() const;
    // Reads rows from `first` on into the cache.
    void fill(int first) const;
    // Walks the index to `row`, from the nearest known row; the index must be marked.
    bool walkTo(int row) const;
    bool readCurrent(Fields* fields) const;

    QPointer<DocumentWindow> window_;
    int rows_ = 0;
    int columns_ = 0;
    std::vector<bool> checkBoxes_;
    std::vector<bool> pictures_;
    QStringList headers_;
    mutable int cacheFirst_ = 0;
    mutable std::vector<Fields> cache_;
    // Rows whose records are known, to find the index's way back to them.
    mutable std::map<int, Fields> anchors_;
    mutable long long recordsRead_ = 0;
    QTimer reloadTimer_;
    static constexpr int kReloadDelayMs = 150;
};

class RecordTable : public QTableView {
    Q_OBJECT

public:
    explicit RecordTable(DocumentWindow* window);

    RecordTableModel* records() const { return model_; }
    // Selects the row of the form's current record, or none.
    void followForm();

private:
    void rowChosen(int row);
    void headerClicked(int column);

    QPointer<DocumentWindow> window_;
    RecordTableModel* model_;
    bool following_ = false;
};

// Shows or hides the table of a database window.
void ToggleTableView(DocumentWindow* window);
// The window's table, or none.
RecordTable* TableOf(DocumentWindow* window);
