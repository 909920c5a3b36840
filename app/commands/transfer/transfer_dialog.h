// The Export Data / Import Data dialog (310): a modeless dialog over one database window that
// moves records between the database and a text file, one press at a time.
//
// Records: Single moves one record per press, All every record up to the end (Cancel stops it
// between two records), Part the number typed (below 2 counts as 1; a count that is no number
// moves nothing and ends the dialog's work). Delimiter: Tab, Space, Carriage Return (CR LF),
// Other (the text typed, at most 9 characters) or CSV (text_records.h); a file named .csv
// starts with CSV chosen, any other with Tab.
//
// Export: the file was made empty when the dialog opened, and every press appends to it (a CSV
// file gets its header row when the first record goes into the empty file). The form shows the
// record that the next press writes; the record written is the one stored, read through the
// window's current index, and Next (Record menu) moves on. Skip moves on without writing.
//
// Import: the form shows the record that the next press adds, read from the stored position of
// the file; a press adds it with the Record menu's Add (its messages included; a failed Add does
// not stop a run) and reads the next one. Skip reads the next one without adding; Reset File
// reads from the start again. Changing the delimiter starts the file again at the next read.
// Text that is no record (too long, no delimiter, a bad CSV row) is named in the dialog with its
// record number and byte, counted as skipped and passed over. The file is opened for each press.
//
// When the end is reached (Next fails on export, no record is left on import) the controls stay
// disabled and only Done is left; but when an import found no record in the whole file, the
// delimiter options and Reset File stay too, to read it again another way. While the dialog is
// open the frame and its windows are disabled and the window is `busy`; Done undoes both.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <string>
#include <vector>

#include "app/model/transfer/text_records.h"
#include "platform/item_dialog.h"

class DocumentWindow;
class QLabel;
class QProgressBar;

class TransferDialog : public ItemDialog {
    Q_OBJECT

public:
    enum class Role { kExport, kImport };

    // Over `window`, whose `busy` is set, for the file `path`, which export has made empty and
    // import has found readable as text.
    TransferDialog(Role role, DocumentWindow* window, const std::string& path);
    ~TransferDialog() override;

    // What the dialog has done since it opened.
    struct Counts {
        int written = 0;  // export
        int added = 0;    // import
        int refused = 0;  // import: the Add failed
        int skipped = 0;  // import: text that is no record, and records passed over with Skip
    };
    const Counts& counts() const { return counts_; }
    // Whether an All run is going on.
    bool running() const { return running_; }
    QLabel* note() const { return note_; }
    QProgressBar* progress() const { return progress_; }

protected:
    void command(int id) override;

private:
    void build();
    void press();
    // One press on export and on import: `count` records, -1 for All. Whether records are left.
    bool exportRecords(int count);
    bool importRecords(int count);
    void skip();
    void resetFile();
    void finish();
    // Reads the delimiter and records options from the buttons and the Other edit.
    void takeDelimiter();
    // How many records a press moves: 1 for Single, -1 for All, the count for Part, 0 when the
    // count is no number.
    int pressCount();
    void setControlsEnabled(bool enabled);
    void showStop(bool stop);
    // Lets waiting events run (Cancel among them) at most every few milliseconds.
    void pump(int done, int total);
    void tell(const std::string& text);

    // Export.
    bool writeCurrent(FILE* file);
    bool browse(int command);
    int countRecords();

    // Import: the next record into the form; false at the end of the file or when it cannot be
    // read.
    bool readNext();
    bool openSource(FILE* file);
    // The controls after the last record: only Done, and on import, when nothing of the file
    // could be read with the delimiter chosen, the delimiter options and Reset File as well.
    void stopAtEnd();
    void reportImport();

    Role role_;
    QPointer<DocumentWindow> window_;
    std::string path_;
    TextFormat format_;
    std::vector<std::string> fieldNames_;
    std::vector<FieldKind> kinds_;
    int delimiterOption_ = 0;
    int recordsOption_ = 0;
    Counts counts_;
    bool running_ = false;
    bool cancelled_ = false;
    bool closing_ = false;
    QElapsedTimer sincePump_;
    // Import: where the next record starts, how the file is read, whether `source_` must be made
    // again (after a change of delimiter), and the number of the next record from the start.
    int64_t position_ = 0;
    TextSource source_;
    bool sourceStale_ = true;
    int recordNumber_ = 1;
    bool readAny_ = false;
    // Export: records that import cannot read back in the delimited format.
    int longRecords_ = 0;

    QLabel* fileLabel_ = nullptr;
    QLabel* note_ = nullptr;
    QProgressBar* progress_ = nullptr;
};

// Import (1014) and Export (1015) on a database window: asks for the file and opens the dialog.
void TransferCommand(DocumentWindow* window, int command);
