// Working through many records as a user does: the place "n of N" in the status line kept right
// by every command (checked against a model of the index after each step of a random walk),
// Find with its count, and the table of records beside the form with its selection following
// the form and the form following the selection.
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <algorithm>
#include <filesystem>
#include <random>

#include "app/model/definitions/database_files.h"
#include "app/model/definitions/form_fields.h"
#include "app/model/definitions/layout_file.h"
#include "app/model/definitions/test_database.h"
#include "app/windows/commands.h"
#include "base/window_styles.h"
#include "engine/isam/isam.h"
#include "database_window_test_fixture.h"
#include "find_dialog.h"
#include "record_find.h"
#include "record_menu.h"
#include "record_place.h"
#include "table_view.h"

namespace {

LayoutRecord Control(const char* className, const char* text, uint32_t style, int y,
                     uint16_t id) {
    return FormRecord(className, text, style, 80, y, id);
}

// "p0007", "Town3": names that sort as their numbers do.
std::string Name(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "p%04d", i);
    return name;
}
std::string Town(int i) { return "Town" + std::to_string(i % 7); }

class BrowsingTest : public DatabaseWindowTest {
protected:
    // The database "People" (Name, City, Member; Primary on Name, Town on City and Name) with
    // the records of `numbers`, opened.
    void OpenPeople(const std::vector<int>& numbers) {
        definition_ = File("people.qv");
        ASSERT_TRUE(MakeTestDatabase(
            definition_, "People",
            {Control("edit", "Name", WS_BORDER | WS_TABSTOP, 10, 100),
             Control("edit", "City", WS_BORDER | WS_TABSTOP, 40, 101),
             Control("button", "Member", BS_AUTOCHECKBOX | WS_TABSTOP, 70, 102)},
            {10, 10, 400, 200}));
        IsamDatabase* db = isamopen(definition_.c_str());
        ASSERT_NE(db, nullptr);
        const char* town[] = {"City", "Name", nullptr};
        ASSERT_EQ(isamdefineindex(db, "Town", town), 1);
        for (int i : numbers) {
            const std::string name = Name(i), city = Town(i);
            const char* record[] = {name.c_str(), city.c_str(), i % 2 ? "\x01" : "", nullptr};
            ASSERT_EQ(isamadd(db, nullptr, record), 1);
            names_.push_back(name);
        }
        ASSERT_EQ(isamflush(db), 1);
        ASSERT_EQ(isamclose(db), 1);
        std::sort(names_.begin(), names_.end());
        ASSERT_NE(OpenDatabase(definition_), nullptr);
    }

    QLineEdit* Edit(int i) const {
        for (FormControl* control : Controls()) {
            if (control->controlId() == FIRST_FIELD_ID + i) {
                return qobject_cast<QLineEdit*>(control->view());
            }
        }
        return nullptr;
    }
    std::string Shown(int i = 0) const { return Edit(i)->text().toStdString(); }
    void Type(int i, const std::string& text) {
        Edit(i)->setFocus();
        Edit(i)->selectAll();
        QTest::keyClick(Edit(i), Qt::Key_Delete);
        QTest::keyClicks(Edit(i), QString::fromStdString(text));
    }
    std::string Place() const { return Active()->info().recordPlace; }
    // What the status line must say with the form on the record named `name`.
    std::string PlaceOf(const std::string& name) const {
        const auto at = std::find(names_.begin(), names_.end(), name);
        EXPECT_NE(at, names_.end()) << name;
        return std::to_string(at - names_.begin() + 1) + " of " + std::to_string(names_.size()) +
               " - Primary";
    }
    std::string Total() const { return std::to_string(names_.size()) + " records - Primary"; }

    std::string definition_;
    // The stored names in the order of Primary: the model of the index.
    std::vector<std::string> names_;
};

TEST_F(BrowsingTest, ThePlaceFollowsEveryMoveAndEveryChange) {
    std::vector<int> numbers;
    for (int i = 0; i < 60; ++i) numbers.push_back(i * 5);
    OpenPeople(numbers);
    EXPECT_EQ(Place(), "60 records - Primary");
    // It is painted at the right end of the status line, in its own strip.
    const QRect strip = appState.mdiClient->statusLineRect();
    const QImage image = appState.mdiClient->grab(strip).toImage();
    bool inked = false;
    for (int x = image.width() / 2; x < image.width() && !inked; ++x) {
        for (int y = 1; y < image.height() && !inked; ++y) {
            inked = image.pixelColor(x, y) != image.pixelColor(image.width() / 2, 1);
        }
    }
    EXPECT_TRUE(inked);

    std::mt19937 random(16);
    int next = 1;  // numbers not yet stored: 5k + 1, 5k + 2, ...
    for (int step = 0; step < 150; ++step) {
        const int what = static_cast<int>(random() % 10);
        if (what <= 3) {
            static const int moves[] = {cmd::RecordFirst, cmd::RecordLast, cmd::RecordNext,
                                        cmd::RecordPrevious};
            Shortcut(moves[random() % 4]);
        } else if (what <= 5) {
            Shortcut(cmd::RecordClear);
            const std::string name = Name(next);
            next += next % 5 == 4 ? 2 : 1;
            Type(0, name);
            Type(1, "Added");
            Shortcut(cmd::RecordAdd);
            names_.insert(std::upper_bound(names_.begin(), names_.end(), name), name);
        } else if (what == 6 && Active()->info().recordMode == 2 && names_.size() > 1) {
            const std::string gone = Shown();
            Shortcut(cmd::RecordDelete);
            names_.erase(std::find(names_.begin(), names_.end(), gone));
            EXPECT_EQ(Place(), Total());
            continue;
        } else if (what == 7 && Active()->info().recordMode == 2) {
            // Modify to another key: the record moves in the index.
            const std::string before = Shown();
            const std::string after = Name(next);
            next += next % 5 == 4 ? 2 : 1;
            Type(0, after);
            Shortcut(cmd::RecordModify);
            names_.erase(std::find(names_.begin(), names_.end(), before));
            names_.insert(std::upper_bound(names_.begin(), names_.end(), after), after);
        } else if (what == 8) {
            Shortcut(cmd::RecordClear);
            const std::string key = names_[random() % names_.size()];
            Type(0, key);
            Type(1, "");
            Shortcut(cmd::RecordSearch);
        } else {
            Shortcut(cmd::RecordClear);
            EXPECT_EQ(Place(), Total());
            continue;
        }
        if (Active()->info().recordMode == 2 && !Shown().empty()) {
            ASSERT_EQ(Place(), PlaceOf(Shown())) << "step " << step;
        }
    }
}

TEST_F(BrowsingTest, ReindexAnotherIndexAndDeleteAllRecordsCountAgain) {
    OpenPeople({3, 1, 2});
    Shortcut(cmd::RecordLast);
    EXPECT_EQ(Place(), "3 of 3 - Primary");
    // Set Default through the table's header: City is the first key field of Town.
    Command(cmd::TableView);
    RecordTable* table = TableOf(Active());
    ASSERT_NE(table, nullptr);
    table->horizontalHeader()->sectionClicked(1);
    Settle();
    EXPECT_EQ(Active()->info().currentIndex, isamgetindex(Active()->info().database, "Town"));
    // p0003 lives in Town3, after Town1 and Town2.
    EXPECT_EQ(Place(), "3 of 3 - Town");
    prompter_.AnswerNextBox(BoxAnswer::Yes);
    Command(cmd::Reindex);
    EXPECT_EQ(Place(), "3 records - Primary");
    prompter_.AnswerNextBox(BoxAnswer::Yes);
    Command(cmd::DeleteAllRecords);
    EXPECT_EQ(Place(), "No records - Primary");
}

TEST_F(BrowsingTest, FindLooksInAnyFieldOrOneWithoutRegardToCaseAndCounts) {
    OpenPeople({1, 2, 3, 8, 9, 10, 15});  // towns 1, 2, 3, 1, 2, 3, 1
    const auto find = [this](const char* text, int field, bool previous = false) {
        prompter_.WorkNextDialog([text, field, previous](QDialog& d) {
            auto& dialog = static_cast<FindDialog&>(d);
            dialog.setItemText(FindDialog::IDC_FINDTEXT, QString::fromUtf8(text));
            ASSERT_TRUE(dialog.chooseField(field));
            dialog.clickItem(previous ? FindDialog::IDC_FINDPREVIOUS : FindDialog::IDOK);
        });
        Shortcut(cmd::RecordFind);
    };
    find("TOWN1", 1);
    EXPECT_EQ(prompter_.dialogs().back(), "dialog331");
    EXPECT_EQ(Shown(), "p0001");
    EXPECT_EQ(Place(), "1 of 7 - Primary - 3 found");
    Shortcut(cmd::RecordFindNext);
    EXPECT_EQ(Shown(), "p0008");
    Shortcut(cmd::RecordFindNext);
    EXPECT_EQ(Shown(), "p0015");
    Shortcut(cmd::RecordFindNext);  // round to the first again
    EXPECT_EQ(Shown(), "p0001");
    Shortcut(cmd::RecordFindPrevious);
    EXPECT_EQ(Shown(), "p0015");
    EXPECT_EQ(Place(), "7 of 7 - Primary - 3 found");

    // In any field: "p00" is in every name; "1" in names and towns alike.
    find("1", -1);
    EXPECT_EQ(Place(), "1 of 7 - Primary - 4 found");  // p0001, p0008, p0010, p0015
    // In the Name field only, looking back from p0001: the last name holding "1".
    find("1", 0, true);
    EXPECT_EQ(Shown(), "p0015");
    EXPECT_EQ(Place(), "7 of 7 - Primary - 3 found");

    // Nothing holds it: a warning, form and place unchanged.
    const size_t boxes = prompter_.boxes().size();
    find("Atlantis", -1);
    ASSERT_EQ(prompter_.boxes().size(), boxes + 1);
    EXPECT_EQ(prompter_.boxes().back().text, "No record holds \"Atlantis\".");
    EXPECT_EQ(Shown(), "p0015");
    EXPECT_EQ(Place(), "7 of 7 - Primary - 0 found");
    // A changed form goes only after the question.
    Type(1, "edited");
    prompter_.AnswerNextBox(BoxAnswer::No);
    find("p0002", 0);
    EXPECT_EQ(Shown(1), "edited");
}

TEST_F(BrowsingTest, FieldsHoldComparesLettersWithoutRegardToCaseInTheChosenFields) {
    const std::vector<std::string> fields = {"Ärger", "Oslo", "\x01"};
    EXPECT_TRUE(FieldsHold(fields, {0, 1}, "äRG"));
    EXPECT_TRUE(FieldsHold(fields, {0, 1}, "SLO"));
    EXPECT_FALSE(FieldsHold(fields, {0}, "slo"));
    EXPECT_FALSE(FieldsHold(fields, {7}, "slo"));
}

TEST_F(BrowsingTest, TheTableShowsTheIndexAndFollowsTheForm) {
    OpenPeople({4, 2, 7, 1});
    Command(cmd::TableView);
    RecordTable* table = TableOf(Active());
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(table->isVisible());
    RecordTableModel* model = table->records();
    ASSERT_EQ(model->rowCount(), 4);
    ASSERT_EQ(model->columnCount(), 3);
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), "City");
    const auto cell = [model](int row, int column) {
        return model->data(model->index(row, column)).toString().toStdString();
    };
    EXPECT_EQ(cell(0, 0), "p0001");
    EXPECT_EQ(cell(3, 0), "p0007");
    EXPECT_EQ(cell(1, 1), "Town2");
    EXPECT_EQ(cell(0, 2), "\u2713");  // odd numbers are members
    EXPECT_EQ(cell(1, 2), "");

    // The form moves the selection.
    Shortcut(cmd::RecordFirst);
    Shortcut(cmd::RecordNext);
    EXPECT_EQ(table->currentIndex().row(), 1);
    Shortcut(cmd::RecordClear);
    EXPECT_FALSE(table->selectionModel()->hasSelection());
    // The selection moves the form.
    table->selectRow(2);
    Settle();
    EXPECT_EQ(Shown(), "p0004");
    EXPECT_EQ(Place(), "3 of 4 - Primary");
    Shortcut(cmd::RecordNext);
    EXPECT_EQ(Shown(), "p0007");
    // Adding and deleting change the rows.
    Shortcut(cmd::RecordClear);
    Type(0, "p0003");
    Shortcut(cmd::RecordAdd);
    EXPECT_EQ(model->rowCount(), 5);
    EXPECT_EQ(cell(2, 0), "p0003");
    EXPECT_EQ(table->currentIndex().row(), 2);
    // Hidden and shown again by the same command.
    Command(cmd::TableView);
    EXPECT_FALSE(table->isVisible());
    Command(cmd::TableView);
    EXPECT_TRUE(table->isVisible());
}

// An import adds with Add record after record and counts the place once, at the end.
TEST_F(BrowsingTest, AddsOneAfterAnotherKeepTheCountAndThePlaceComesAtTheEnd) {
    OpenPeople({10, 20, 30});
    Command(cmd::TableView);
    for (const char* name : {"p0025", "p0005", "p0015"}) {
        Type(0, name);
        ASSERT_EQ(AddRecord(Active()), 1);
    }
    EXPECT_EQ(Place(), "6 records - Primary");
    ShowRecordPlace(Active());
    EXPECT_EQ(Place(), "3 of 6 - Primary");  // p0015 after p0005 and p0010
    EXPECT_EQ(TableOf(Active())->records()->rowCount(), 6);
    EXPECT_EQ(TableOf(Active())->currentIndex().row(), 2);
}

TEST_F(BrowsingTest, TheTableReadsOnlyTheRowsAroundThoseShown) {
    std::vector<int> numbers;
    for (int i = 0; i < 3000; ++i) numbers.push_back(i);
    OpenPeople(numbers);
    Command(cmd::TableView);
    RecordTableModel* model = TableOf(Active())->records();
    ASSERT_EQ(model->rowCount(), 3000);
    const long long before = model->recordsRead();
    for (int row : {1500, 1510, 1499, 2999, 0, 2000}) {
        EXPECT_EQ(model->data(model->index(row, 0)).toString().toStdString(), Name(row));
    }
    EXPECT_LE(model->recordsRead() - before, 5 * RecordTableModel::kWindowRows);
    // The form's place is left where it was.
    Shortcut(cmd::RecordNext);
    EXPECT_EQ(Shown(), "p0000");
}

}  // namespace
