// Export and Import driven as a user drives them: File > Export... and File > Import... on an
// open database window (the program's main window around it), the file chosen through the scripted prompter, the dialog worked through
// its buttons; afterwards the file's bytes, the stored records and the database checker.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "app/commands/dataentry/database_window_test_fixture.h"
#include "app/model/bitmaps/bitmap_store.h"
#include "app/model/definitions/database_files.h"
#include "app/model/definitions/form_fields.h"
#include "app/model/definitions/layout_file.h"
#include "app/model/definitions/test_database.h"
#include "app/model/records/field_strings.h"
#include "app/windows/commands.h"
#include "base/window_styles.h"
#include "engine/isam/isam.h"
#include "engine/isam/isamcheck.h"
#include "transfer_dialog.h"

namespace {

using Record = std::vector<std::string>;
using Records = std::vector<Record>;

// Every field control is placed at x 80, so fields differ only in their row `y` and their id;
// `FormRecord` fills in the rest of the layout record.
LayoutRecord Field(const char* className, const char* text, uint32_t style, int y, uint16_t id) {
    return FormRecord(className, text, style, 80, y, id);
}

// Reads the whole file as raw bytes, with no newline translation. A file that cannot be opened
// reads as an empty string, which the Export test also expects of a file that was made empty.
std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes exactly `bytes` over whatever the file held. The stream is a temporary, so the file is
// closed and complete before the next statement opens it again.
void Put(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The base fixture's dispatch knows nothing of Import or Export; only these two commands are sent
// to `TransferCommand` on the active window.
class TransferDialogTest : public DatabaseWindowTest {
protected:
    void Dispatch(int command) override {
        if (command == cmd::Import || command == cmd::Export) {
            TransferCommand(Active(), command);
        } else {
            DatabaseWindowTest::Dispatch(command);
        }
    }

    // The database "Members" (Name, City, Paid: edit, edit, check box), made empty under `name`
    // and opened for data entry.
    void OpenMembers(const std::string& name = "members") {
        // The order Name, City, Paid gives the column order of every `Record` below: index 0 is
        // Name, 1 is City and 2 is the check box.
        OpenForm(name, {Field("edit", "Name", WS_BORDER | WS_TABSTOP, 10, 100),
                        Field("edit", "City", WS_BORDER | WS_TABSTOP, 40, 101),
                        Field("button", "Paid", BS_AUTOCHECKBOX | WS_TABSTOP, 70, 102)});
    }
    // Keeps the definition path in `definition_`, which `ExpectSound` checks later. A failed
    // ASSERT leaves only this helper, not the calling test.
    void OpenForm(const std::string& name, const std::vector<LayoutRecord>& controls) {
        definition_ = File(name + ".qv");
        ASSERT_TRUE(MakeTestDatabase(definition_, "Members", controls, {10, 10, 400, 200}));
        ASSERT_NE(OpenDatabase(definition_), nullptr);
        window_ = Active();
    }

    IsamDatabase* Db() const { return window_->info().database; }
    // Each record must hold at least three strings, passed to `isamadd` as a null-ended array. The
    // flush makes the records reach the files that `isamcheck` and later reads open by path.
    void Store(const Records& records) {
        for (const Record& r : records) {
            const char* fields[] = {r[0].c_str(), r[1].c_str(), r[2].c_str(), nullptr};
            ASSERT_EQ(isamadd(Db(), nullptr, fields), 1);
        }
        ASSERT_EQ(isamflush(Db()), 1);
    }
    // The stored records in the order of Primary.
    Records Stored() const {
        Records out;
        IsamIndex* primary = isamgetindex(Db(), "Primary");
        for (int r = isamfirst(Db(), primary); r == 1; r = isamnext(Db(), primary)) {
            char buffer[1024];
            const char* fields[4] = {};
            EXPECT_EQ(isamread(Db(), primary, fields, buffer, sizeof buffer), 1);
            out.emplace_back(fields, fields + isamfieldcount(Db()));
        }
        return out;
    }
    // Checks the database files by the definition's path; on failure the message shows only the
    // first problem.
    void ExpectSound() const {
        const IsamCheckResult check = isamcheck(definition_.c_str());
        EXPECT_TRUE(check.ok()) << (check.problems.empty() ? "" : check.problems[0]);
    }

    // Yields null when no control has that id or when its view is not a line edit.
    QLineEdit* Edit(int i) const {
        for (FormControl* control : window_->surface()->controls()) {
            if (control->controlId() == FIRST_FIELD_ID + i) {
                return qobject_cast<QLineEdit*>(control->view());
            }
        }
        return nullptr;
    }
    // Looks up the third field, Paid; null when it is missing or is not a `QCheckBox`.
    QCheckBox* Box() const {
        for (FormControl* control : window_->surface()->controls()) {
            if (control->controlId() == FIRST_FIELD_ID + 2) {
                return qobject_cast<QCheckBox*>(control->view());
            }
        }
        return nullptr;
    }
    // A checked box is written as "\x01" and an unchecked one as "", the same strings the stored
    // records carry for Paid, so form and store compare directly.
    Record Form() const {
        return {Edit(0)->text().toStdString(), Edit(1)->text().toStdString(),
                Box()->isChecked() ? "\x01" : ""};
    }

    // Opens the dialog on `path` with Export or Import; null when it did not open.
    TransferDialog* Open(int command, const std::string& path) {
        // Queues the path as the answer to the next file prompt; the command then opens its dialog
        // on that file.
        prompter_.ChooseNextFile(path);
        Command(command);
        // The dialog is modeless and is reached only through `appState.modelessDialog`; the cast
        // gives null when no dialog was opened.
        return qobject_cast<TransferDialog*>(appState.modelessDialog.data());
    }
    // Clicks `id` and lets what it posted run.
    void Click(TransferDialog* dialog, int id) {
        // Clicking a disabled item would prove nothing, so a disabled item fails the calling test
        // at once.
        ASSERT_TRUE(dialog->item(id)->isEnabled()) << "item " << id;
        dialog->clickItem(id);
        // Runs the work the click posted, so that the checks after a click see its effect.
        Settle();
    }
    // Cancel serves as Done. After it, the dialog must be gone, the main window usable again and
    // the database window no longer busy.
    void Done(TransferDialog* dialog) {
        Click(dialog, IDCANCEL);
        EXPECT_EQ(appState.modelessDialog, nullptr);
        EXPECT_TRUE(mainWindow_->isEnabled());
        EXPECT_FALSE(window_->info().busy);
    }
    std::string LastBox() const {
        // Empty when no message box has been shown yet.
        return prompter_.boxes().empty() ? std::string() : prompter_.boxes().back().text;
    }
    static std::string Note(TransferDialog* dialog) {
        return dialog->note()->text().toStdString();
    }

    std::string definition_;
    DocumentWindow* window_ = nullptr;
};

// By Primary these come in the order Ann, Bob, Cid. Ann and Cid have Paid checked.
const Records kThree = {{"Ann", "Oslo", "\x01"}, {"Bob", "Kiel", ""}, {"Cid", "Rome", "\x01"}};

TEST_F(TransferDialogTest, ExportOpensOverTheWindowAndDoneGivesEverythingBack) {
    OpenMembers();
    Store(kThree);
    const std::string out = File("out.txt");
    // Old content is put in the file first, so the empty file seen below shows that opening Export
    // truncated it.
    Put(out, "old text");
    TransferDialog* dialog = Open(cmd::Export, out);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(prompter_.fileRequests().back().save, true);
    EXPECT_EQ(dialog->windowTitle(), "Export Data");
    EXPECT_EQ(dialog->itemText(IDC_TRANSFER), "&Export");
    EXPECT_EQ(Bytes(out), "");  // made empty once, at the start
    // The defaults: Tab as the delimiter and Single as the amount. Other's text box and Part's
    // count stay disabled until their options are chosen.
    EXPECT_TRUE(dialog->isChecked(IDC_TAB));
    EXPECT_TRUE(dialog->isChecked(IDC_SINGLE));
    EXPECT_FALSE(dialog->item(IDC_OTHERTEXT)->isEnabled());
    EXPECT_FALSE(dialog->item(IDC_PARTCOUNT)->isEnabled());
    EXPECT_TRUE(dialog->item(IDC_RESETFILE)->isHidden());
    EXPECT_TRUE(dialog->item(IDC_STOP)->isHidden());
    EXPECT_FALSE(dialog->item(IDC_TERMINATOR)->isHidden());
    // The form shows the first record, which the next press writes.
    EXPECT_EQ(Form(), kThree[0]);
    // The rest of the program waits; the window's commands are grayed.
    EXPECT_FALSE(mainWindow_->isEnabled());
    EXPECT_TRUE(dialog->isEnabled());
    EXPECT_TRUE(window_->info().busy);
    // While the dialog runs, record navigation is not offered, so the record on the form stays the
    // one the dialog will write next.
    for (int command : {cmd::RecordNext, cmd::RecordFirst}) {
        EXPECT_FALSE(Offered(command)) << command;
    }
    // A second Import or Export opens nothing.
    Command(cmd::Import);
    EXPECT_EQ(appState.modelessDialog, dialog);
    Done(dialog);
}

TEST_F(TransferDialogTest, ExportAllWithTabAndTerminatorWritesEveryRecordInIndexOrder) {
    OpenMembers();
    // Stored out of order, so the export must follow Primary and write "a" before "d".
    Store({{"d", "e", ""}, {"a", "b", "c"}});
    const std::string out = File("out.txt");
    TransferDialog* dialog = Open(cmd::Export, out);
    ASSERT_NE(dialog, nullptr);
    Click(dialog, IDC_TERMINATOR);
    Click(dialog, IDC_ALL);
    Click(dialog, IDC_TRANSFER);
    // Each field is followed by a tab, and the terminator adds CR LF after each record. For
    // example, {"a","b","c"} becomes "a\tb\tc\t\r\n".
    EXPECT_EQ(Bytes(out), "a\tb\tc\t\r\nd\te\t\t\r\n");
    // The end of the index: the warning, and only Done is left.
    EXPECT_EQ(LastBox(), "End of file.");
    for (int id : {IDC_TRANSFER, IDC_SKIP, IDC_TAB, IDC_ALL}) {
        EXPECT_FALSE(dialog->item(id)->isEnabled()) << id;
    }
    EXPECT_TRUE(dialog->item(IDCANCEL)->isVisible());
    EXPECT_EQ(dialog->counts().written, 2);
    EXPECT_EQ(appState.statusMessage, "Export: 2 records written.");
    Done(dialog);
}

TEST_F(TransferDialogTest, EachPressAppendsWhatItsOptionsSay) {
    OpenMembers();
    Store(kThree);
    // Together with `kThree`, Primary gives Ann, Bob, Cid, Dan, Eve.
    Store({{"Dan", "Bonn", ""}, {"Eve", "Graz", ""}});
    const std::string out = File("out.txt");
    TransferDialog* dialog = Open(cmd::Export, out);
    ASSERT_NE(dialog, nullptr);
    // Single, Space.
    Click(dialog, IDC_SPACE);
    Click(dialog, IDC_TRANSFER);
    // Space follows every field, the empty-looking Paid "\x01" included: "Ann " + "Oslo " + "\x01
    // " makes 11 bytes.
    EXPECT_EQ(Bytes(out), "Ann Oslo \x01 ");
    EXPECT_EQ(Form(), kThree[1]);
    // Skip passes Bob over; Carriage Return writes every field on a line of its own.
    Click(dialog, IDC_SKIP);
    Click(dialog, IDC_CRLF);
    Click(dialog, IDC_TRANSFER);
    // The 14 bytes for Cid come after the 11 for Ann, so what follows starts at byte 25; the
    // `substr(25)` below reads from there.
    EXPECT_EQ(Bytes(out), "Ann Oslo \x01 Cid\r\nRome\r\n\x01\r\n");
    // Part with a count below 2 writes one; Other takes the text typed.
    Click(dialog, IDC_PART);
    dialog->setItemText(IDC_PARTCOUNT, "0");
    Click(dialog, IDC_OTHER);
    dialog->setItemText(IDC_OTHERTEXT, "<;>");
    Click(dialog, IDC_TRANSFER);
    // A count of 0 writes just Dan. Other puts "<;>" after each field, Dan's empty Paid included.
    EXPECT_EQ(Bytes(out).substr(25), "Dan<;>Bonn<;><;>");
    // A count that is no number writes nothing, and the dialog's work is over.
    dialog->setItemText(IDC_PARTCOUNT, "two");
    Click(dialog, IDC_TRANSFER);
    // Nothing was appended for Eve, yet Terminator is still enabled while Export is not.
    EXPECT_EQ(Bytes(out).substr(25), "Dan<;>Bonn<;><;>");
    EXPECT_EQ(Note(dialog), "The count of records is not a number.");
    EXPECT_FALSE(dialog->item(IDC_TRANSFER)->isEnabled());
    EXPECT_TRUE(dialog->item(IDC_TERMINATOR)->isEnabled());
    Done(dialog);
}

TEST_F(TransferDialogTest, ExportWritesTheStoredRecordNeverTheFormsEdits) {
    OpenMembers();
    Store(kThree);
    const std::string out = File("out.txt");
    TransferDialog* dialog = Open(cmd::Export, out);
    ASSERT_NE(dialog, nullptr);
    // The edit changes only the form. The written City is still the stored "Oslo", with no
    // terminator because Tab is the default.
    Edit(1)->setText("Bergen");
    Click(dialog, IDC_TRANSFER);
    EXPECT_EQ(Bytes(out), "Ann\tOslo\t\x01\t");
    Done(dialog);
}

TEST_F(TransferDialogTest, ExportAllCanBeCancelledBetweenRecords) {
    OpenMembers();
    Records many;
    // The suffixes 100 to 139 all have three digits, so name order in Primary is the same as `i`.
    for (int i = 0; i < 40; ++i) many.push_back({"n" + std::to_string(100 + i), "c", ""});
    Store(many);
    const std::string out = File("out.txt");
    TransferDialog* dialog = Open(cmd::Export, out);
    ASSERT_NE(dialog, nullptr);
    Click(dialog, IDC_ALL);
    bool stopShown = false;
    // Fires once the run returns to the event loop. It records whether Stop is showing in place of
    // Cancel, then clicks Stop.
    QTimer::singleShot(0, dialog, [&] {
        stopShown = dialog->running() && dialog->item(IDC_STOP)->isVisible() &&
                    dialog->item(IDCANCEL)->isHidden();
        dialog->clickItem(IDC_STOP);
    });
    Click(dialog, IDC_TRANSFER);
    EXPECT_TRUE(stopShown);
    const int written = dialog->counts().written;
    EXPECT_GT(written, 0);
    EXPECT_LT(written, 40);
    const std::string bytes = Bytes(out);
    // Three fields, each followed by a tab and with no terminator, give three tabs per record. For
    // example, 4 records written give 12 tabs.
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\t'), 3 * written);
    // Cancelled, not at the end: the controls are back, the form shows the next record.
    EXPECT_TRUE(dialog->item(IDC_TRANSFER)->isEnabled());
    EXPECT_TRUE(dialog->item(IDCANCEL)->isVisible());
    // After records n100 through n(100 + written − 1) are written, the form holds the next one,
    // n(100 + written).
    EXPECT_EQ(Form()[0], "n" + std::to_string(100 + written));
    Done(dialog);
}

TEST_F(TransferDialogTest, ExportNeverWritesOverTheDatabaseOrReportsAFailedWriteAsDone) {
    OpenMembers();
    Store(kThree);
    const std::string data = File("members.DB");
    const std::string before = Bytes(data);
    // The name differs from the data file "members.DB" only in case, and it is still refused. The
    // byte comparison that follows shows the data file was left as it was.
    EXPECT_EQ(Open(cmd::Export, File("MEMBERS.db")), nullptr);
    EXPECT_EQ(LastBox(), "Can't write the file " + File("MEMBERS.db") +
                             "\nIt is a file of this database.");
    EXPECT_EQ(Bytes(data), before);
    EXPECT_FALSE(window_->info().busy);

    EXPECT_EQ(Open(cmd::Export, File("no/such/dir.txt")), nullptr);
    EXPECT_EQ(LastBox(), "Can't write the file " + File("no/such/dir.txt") +
                             "\nNo such file or directory");

    // On systems that have it, "/dev/full" opens for writing but every write fails with "No space
    // left on device", so the dialog opens and the failure comes from the write.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    TransferDialog* dialog = Open(cmd::Export, "/dev/full");
    ASSERT_NE(dialog, nullptr);
    Click(dialog, IDC_ALL);
    Click(dialog, IDC_TRANSFER);
    EXPECT_EQ(LastBox(), "Can't write the file /dev/full\nNo space left on device");
    // A failed write must not end with the status text of a complete export.
    EXPECT_NE(appState.statusMessage, "Export: 3 records written.");
    EXPECT_FALSE(dialog->item(IDC_TRANSFER)->isEnabled());
    Done(dialog);
}

TEST_F(TransferDialogTest, ImportAddsEachRecordThroughAdd) {
    OpenMembers();
    const std::string in = File("in.txt");
    // Tab with the terminator: the CR LF after each record is passed over.
    Put(in, "Bob\tKiel\t\t\r\nAnn\tOslo\t\x01\t\r\nCid\tRome\t\x01\t\r\n");
    TransferDialog* dialog = Open(cmd::Import, in);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(prompter_.fileRequests().back().save, false);
    EXPECT_EQ(dialog->windowTitle(), "Import Data");
    EXPECT_EQ(dialog->itemText(IDC_TRANSFER), "&Import");
    EXPECT_TRUE(dialog->item(IDC_TERMINATOR)->isHidden());
    EXPECT_FALSE(dialog->item(IDC_RESETFILE)->isHidden());
    EXPECT_EQ(dialog->findChild<QLabel*>()->text().toStdString(), "in.txt: read as UTF-8");
    // The form shows the first record, which the next press adds.
    EXPECT_EQ(Form(), (Record{"Bob", "Kiel", ""}));
    Click(dialog, IDC_TRANSFER);
    EXPECT_EQ(Stored(), (Records{{"Bob", "Kiel", ""}}));
    EXPECT_EQ(Form(), (Record{"Ann", "Oslo", "\x01"}));
    // Ann is passed over, never added, so only Bob and Cid end up stored.
    Click(dialog, IDC_SKIP);
    EXPECT_EQ(Form(), (Record{"Cid", "Rome", "\x01"}));
    Click(dialog, IDC_TRANSFER);
    EXPECT_EQ(Stored(), (Records{{"Bob", "Kiel", ""}, {"Cid", "Rome", "\x01"}}));
    // The end of the file: only Done is left, and the form keeps the last record.
    EXPECT_FALSE(dialog->item(IDC_TRANSFER)->isEnabled());
    EXPECT_FALSE(dialog->item(IDC_RESETFILE)->isEnabled());
    EXPECT_EQ(Form(), (Record{"Cid", "Rome", "\x01"}));
    // 2 added (Bob and Cid) and 1 skipped (Ann).
    EXPECT_EQ(appState.statusMessage, "Import: 2 records added, 1 skipped, 0 refused.");
    Done(dialog);
    ExpectSound();
}

TEST_F(TransferDialogTest, ResetAndANewDelimiterReadTheFileFromItsStart) {
    OpenMembers();
    const std::string in = File("in.txt");
    // Holds no tab at all, so with the default Tab delimiter not even the first record is whole.
    Put(in, "a;b;;c;d;;");
    TransferDialog* dialog = Open(cmd::Import, in);
    ASSERT_NE(dialog, nullptr);
    // With Tab the file holds no whole record; another delimiter reads it from the start.
    EXPECT_EQ(Note(dialog),
              "Record 1: The text from byte 0 on is not a whole record; it was skipped. The end "
              "of the file is reached.");
    EXPECT_FALSE(dialog->item(IDC_TRANSFER)->isEnabled());
    EXPECT_FALSE(dialog->item(IDC_SKIP)->isEnabled());
    // Other stays enabled after the failure, so a new delimiter can still be chosen.
    EXPECT_TRUE(dialog->item(IDC_OTHER)->isEnabled());
    Click(dialog, IDC_OTHER);
    dialog->setItemText(IDC_OTHERTEXT, ";");
    // Reset reads again from byte 0 with ";", giving "a;b;;" as {"a","b",""}.
    Click(dialog, IDC_RESETFILE);
    EXPECT_EQ(Form(), (Record{"a", "b", ""}));
    EXPECT_EQ(Note(dialog), "");
    EXPECT_TRUE(dialog->item(IDC_TRANSFER)->isEnabled());
    Done(dialog);

    Put(in, "a\tb\t\tc\td\t\t");
    dialog = Open(cmd::Import, in);
    ASSERT_NE(dialog, nullptr);
    // After one Skip the form holds the second record of the tab file.
    Click(dialog, IDC_SKIP);
    EXPECT_EQ(Form(), (Record{"c", "d", ""}));
    Click(dialog, IDC_RESETFILE);
    EXPECT_EQ(Form(), (Record{"a", "b", ""}));
    Click(dialog, IDC_SKIP);
    // The file is rewritten under the open dialog, and the delimiter is changed without a Reset.
    Put(in, "a;b;;c;d;;");
    Click(dialog, IDC_OTHER);
    dialog->setItemText(IDC_OTHERTEXT, ";");
    // The form is read again only at the next Skip, from the first record.
    EXPECT_EQ(Form(), (Record{"c", "d", ""}));
    Click(dialog, IDC_SKIP);
    // The Skip after the change reads the new text from its start, so the form shows its first
    // record, not its third.
    EXPECT_EQ(Form(), (Record{"a", "b", ""}));
    Click(dialog, IDC_ALL);
    Click(dialog, IDC_TRANSFER);
    EXPECT_EQ(Stored(), (Records{{"a", "b", ""}, {"c", "d", ""}}));
    Done(dialog);
    ExpectSound();
}

// Text that is no record is named in the dialog and passed over, so that All always ends; a
// record that the database refuses is reported by Add and the run goes on.
TEST_F(TransferDialogTest, ImportAllPassesOverBadTextAndRefusedRecords) {
    OpenMembers();
    const std::string in = File("in.txt");
    // The fifth record fits the reading but its key is too long for the index.
    Put(in, "Ann\tOslo\t\t" + std::string(600, 'x') + "\tb\t\tBob\tKiel\t\t" +
                std::string(495, 'K') + "\tx\t\tCid\tRome");
    TransferDialog* dialog = Open(cmd::Import, in);
    ASSERT_NE(dialog, nullptr);
    Click(dialog, IDC_ALL);
    Click(dialog, IDC_TRANSFER);
    EXPECT_EQ(Stored(), (Records{{"Ann", "Oslo", ""}, {"Bob", "Kiel", ""}}));
    EXPECT_EQ(Note(dialog),
              "Record 5: The text from byte 1123 on is not a whole record; it was skipped. The "
              "end of the file is reached.");
    // Of the five records, Ann and Bob are added and the K record is refused. That leaves the
    // 600-x record and the unfinished tail as the two skipped.
    EXPECT_EQ(dialog->counts().skipped, 2);
    EXPECT_EQ(dialog->counts().refused, 1);
    // A refusal is shown in a message box, and All still goes on past it.
    EXPECT_TRUE(std::any_of(prompter_.boxes().begin(), prompter_.boxes().end(),
                            [](const MessageBoxRequest& box) {
                                return box.text ==
                                       "The field 'Name' is too long for the index 'Primary': "
                                       "its key would take 497 bytes, at most 484 fit.";
                            }));
    EXPECT_TRUE(dialog->item(IDCANCEL)->isVisible());
    Done(dialog);

    // A record whose body would pass 32,767 bytes (CSV carries one) is refused by Add.
    const std::string csv = File("in.csv");
    // The 40,000 y's in Eve's City go over the record size, so only Dan and Fay are added. Paid
    // "0" and "1" become "" and "\x01".
    Put(csv, "Name,City,Paid\r\nDan,Bonn,0\r\nEve," + std::string(40000, 'y') +
                 ",0\r\nFay,Graz,1\r\n");
    dialog = Open(cmd::Import, csv);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isChecked(IDC_CSV));
    EXPECT_EQ(Form(), (Record{"Dan", "Bonn", ""}));
    Click(dialog, IDC_ALL);
    Click(dialog, IDC_TRANSFER);
    EXPECT_EQ(dialog->counts().added, 2);
    EXPECT_EQ(dialog->counts().refused, 1);
    // The import goes into the same members database, so Ann and Bob from the first import are
    // still there.
    EXPECT_EQ(Stored(), (Records{{"Ann", "Oslo", ""},
                                 {"Bob", "Kiel", ""},
                                 {"Dan", "Bonn", ""},
                                 {"Fay", "Graz", "\x01"}}));
    Done(dialog);
    ExpectSound();
}

TEST_F(TransferDialogTest, ImportAllCanBeCancelled) {
    OpenMembers();
    std::string text;
    // Each line is "nNNN\tc\t\t\r\n", 11 bytes, so the file holds 440 bytes.
    for (int i = 0; i < 40; ++i) text += "n" + std::to_string(100 + i) + "\tc\t\t\r\n";
    const std::string in = File("in.txt");
    Put(in, text);
    TransferDialog* dialog = Open(cmd::Import, in);
    ASSERT_NE(dialog, nullptr);
    Click(dialog, IDC_ALL);
    QTimer::singleShot(0, dialog, [dialog] { dialog->clickItem(IDC_STOP); });
    Click(dialog, IDC_TRANSFER);
    const int added = dialog->counts().added;
    EXPECT_GT(added, 0);
    EXPECT_LT(added, 40);
    EXPECT_EQ(Stored().size(), static_cast<size_t>(added));
    EXPECT_EQ(Form()[0], "n" + std::to_string(100 + added));
    EXPECT_TRUE(dialog->item(IDC_TRANSFER)->isEnabled());
    // The progress bar counts bytes of the file, 440 here, not records.
    EXPECT_EQ(dialog->progress()->maximum(), static_cast<int>(text.size()));
    Done(dialog);
    ExpectSound();
}

// Escape or the window's close button during All: the run stops, then the dialog closes.
TEST_F(TransferDialogTest, ClosingDuringAllStopsTheRunFirst) {
    OpenMembers();
    std::string text;
    for (int i = 0; i < 40; ++i) text += "n" + std::to_string(100 + i) + "\tc\t\t";
    const std::string in = File("in.txt");
    Put(in, text);
    TransferDialog* dialog = Open(cmd::Import, in);
    ASSERT_NE(dialog, nullptr);
    Click(dialog, IDC_ALL);
    // `reject` is what Escape and the close button call; it fires once the run yields.
    QTimer::singleShot(0, dialog, [dialog] { dialog->reject(); });
    // Called directly, not through `Click`, so no `Settle` runs before the records are counted.
    // The checks on the closed dialog come only after the `Settle` that follows.
    dialog->clickItem(IDC_TRANSFER);
    const size_t added = Stored().size();
    EXPECT_GT(added, 0u);
    EXPECT_LT(added, 40u);
    Settle();
    EXPECT_EQ(appState.modelessDialog, nullptr);
    EXPECT_TRUE(mainWindow_->isEnabled());
    EXPECT_FALSE(window_->info().busy);
    ExpectSound();
}

TEST_F(TransferDialogTest, CsvRoundTripKeepsQuotesCommasAndLineBreaks) {
    OpenMembers();
    // Has a comma, quotes, a CR LF inside a field and the UTF-8 bytes C3 AB, each of which CSV
    // must carry through.
    const Records tricky = {{"Comma, Inc.", "\"Quoted\"", "\x01"},
                            {"Two\r\nlines", "Zo\xC3\xAB", ""},
                            {"plain", "", ""}};
    Store(tricky);
    const std::string csv = File("out.csv");
    TransferDialog* dialog = Open(cmd::Export, csv);
    ASSERT_NE(dialog, nullptr);
    // No option is clicked: the ".csv" name alone selects CSV, and the terminator is disabled with
    // it.
    EXPECT_TRUE(dialog->isChecked(IDC_CSV));  // the file's name says so
    EXPECT_FALSE(dialog->item(IDC_TERMINATOR)->isEnabled());
    // The first press writes the header and the first record by Primary.
    Click(dialog, IDC_TRANSFER);
    Click(dialog, IDC_PART);
    dialog->setItemText(IDC_PARTCOUNT, "5");
    // Part with 5 writes the two records left and stops at the end of the index.
    Click(dialog, IDC_TRANSFER);
    // The header once, when the file gets its first record.
    EXPECT_EQ(Bytes(csv),
              "Name,City,Paid\r\n\"Comma, Inc.\",\"\"\"Quoted\"\"\",1\r\nplain,,0\r\n"
              "\"Two\r\nlines\",Zo\xC3\xAB,0\r\n");
    Done(dialog);
    const Records stored = Stored();

    window_->close();
    Settle();
    // A second, empty database named "copy" receives the import, so the comparison is against the
    // records exported above.
    OpenMembers("copy");
    dialog = Open(cmd::Import, csv);
    ASSERT_NE(dialog, nullptr);
    Click(dialog, IDC_ALL);
    Click(dialog, IDC_TRANSFER);
    EXPECT_EQ(Stored(), stored);
    EXPECT_EQ(dialog->counts().skipped, 0);
    Done(dialog);
    ExpectSound();
}

TEST_F(TransferDialogTest, CsvHeaderNamesTheFieldsInAnyOrderOrIsRefused) {
    OpenMembers();
    const std::string csv = File("in.csv");
    // The header gives the columns in a different order and case; the columns are matched to
    // fields by name.
    Put(csv, "paid,CITY,Name\nyes,Ulm,Al\n1,Paris,Marie\n");
    TransferDialog* dialog = Open(cmd::Import, csv);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Note(dialog), "Record 1: Paid is a check box: give 0 or 1, not 'yes'; it was "
                            "skipped.");
    // Record 1 was skipped for its "yes", so the form already holds record 2.
    EXPECT_EQ(Form(), (Record{"Marie", "Paris", "\x01"}));
    Click(dialog, IDC_TRANSFER);
    EXPECT_EQ(Stored(), (Records{{"Marie", "Paris", "\x01"}}));
    Done(dialog);

    // A column that names no field refuses the whole file, not one record.
    Put(csv, "Name,City,Paid,Age\nAl,Ulm,0,7\n");
    dialog = Open(cmd::Import, csv);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Note(dialog),
              "In the header row: the header row's column Age is no field of the database.");
    EXPECT_FALSE(dialog->item(IDC_TRANSFER)->isEnabled());
    Done(dialog);
    // Still only Marie from the first import: nothing of the refused file was added.
    EXPECT_EQ(Stored().size(), 1u);
}

TEST_F(TransferDialogTest, AFileThatIsNotUtf8IsReadAsWindows1252) {
    OpenMembers();
    const std::string in = File("in.txt");
    // Bytes EB and 80 are not valid UTF-8 here, so the whole file is read as Windows-1252.
    Put(in, "Zo\xEB\tG\x80\t\t");
    TransferDialog* dialog = Open(cmd::Import, in);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>()->text().toStdString(),
              "in.txt: not UTF-8, read as Windows-1252");
    Click(dialog, IDC_TRANSFER);
    // The stored strings are the UTF-8 that Windows-1252 gives for those two bytes.
    EXPECT_EQ(Stored(), (Records{{"Zo\xC3\xAB", "G\xE2\x82\xAC", ""}}));
    Done(dialog);
}

// A picture field carries its store identifier. Imported, the identifier shows the picture that
// this database's store holds under it, and the Add stores that picture again under a new one.
TEST_F(TransferDialogTest, AnImportedPictureIsStoredAgainUnderANewIdentifier) {
    OpenForm("album", {Field("edit", "Name", WS_BORDER | WS_TABSTOP, 10, 100),
                       Field("Bitmap", "Photo", WS_BORDER, 40, 101)});
    // The picture store sits next to "album.qv" under the ".qvn" extension, the name
    // `BitmapStorePath` builds.
    const std::string store = File("album.qvn");
    RgbImage picture;
    picture.width = 2;
    picture.height = 1;
    picture.pixels = {255, 0, 0, 0, 0, 255};
    const ChangedBitmap stored[] = {{4242, &picture}};
    // Writes the picture into the store under identifier 4242; any store error fails the test.
    WriteNewBitmaps(store, stored, [](const std::string& text) { ADD_FAILURE() << text; });
    const std::string in = File("in.txt");
    // Two records of two fields: Ann names picture 4242, Bob names 777, which the store does not
    // hold.
    Put(in, "Ann\t4242\tBob\t777\t");
    TransferDialog* dialog = Open(cmd::Import, in);
    ASSERT_NE(dialog, nullptr);
    Click(dialog, IDC_ALL);
    Click(dialog, IDC_TRANSFER);
    const Records records = Stored();
    ASSERT_EQ(records.size(), 2u);
    // With no picture found, `FillBitmap` sets identifier 0, and the Add then stores
    // `BitmapFieldString(0)`, read back as "0".
    EXPECT_EQ(records[1], (Record{"Bob", "0"}));  // no picture under 777
    // In add mode `CaptureBitmap` drops the identifier, so Ann's picture gets a new nonzero one,
    // different from 4242.
    const int32_t copy = BitmapIdentifier(records[0][1]);
    EXPECT_NE(copy, 0);
    EXPECT_NE(copy, 4242);
    const auto report = [](const std::string& text) { ADD_FAILURE() << text; };
    const StoredBitmapPlace place = FindStoredBitmap(store, copy, report);
    ASSERT_TRUE(place.found);
    // The copy under the new identifier holds the same pixels as the original.
    EXPECT_EQ(ReadStoredBitmap(store, place.used, place.offset, report), picture);
    Done(dialog);
    ExpectSound();
}

TEST_F(TransferDialogTest, FilesThatCannotBeImportedAreRefusedWithTheReason) {
    OpenMembers();
    std::filesystem::create_directory(File("folder"));
    Put(File("empty.txt"), "");
    // The length 8 is needed because the literal holds NULs and would otherwise end at the first
    // one. "B", "M" and one byte come first, so the first NUL is at byte 3.
    Put(File("picture.bmp"), std::string("BM\x46\0\0\0\0\0", 8) + "rest");
    const struct {
        std::string path;
        std::string why;
    } cases[] = {
        {File("gone.txt"), "No such file or directory"},
        {File("folder"), "It is a directory."},
        {File("empty.txt"), "The file is empty."},
        {File("picture.bmp"), "It is not a text file: it holds a NUL byte at byte 3."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Open(cmd::Import, c.path), nullptr) << c.path;
        EXPECT_EQ(LastBox(), "Can't read the file '" + c.path + "'\n" + c.why);
        EXPECT_FALSE(window_->info().busy);
        EXPECT_TRUE(mainWindow_->isEnabled());
    }
    // Cancel in the file dialog opens nothing either.
    prompter_.ChooseNextFile(std::nullopt);
    Command(cmd::Import);
    EXPECT_EQ(appState.modelessDialog, nullptr);
    EXPECT_FALSE(window_->info().busy);
    EXPECT_TRUE(Stored().empty());
    ExpectSound();
}

}  // namespace
