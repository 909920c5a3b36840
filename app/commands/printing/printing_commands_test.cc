// Printing driven as a user drives it: a database window opened on its definition, the File
// menu's Print, Print Preview, Print All Records and Printer Setup, every question answered by the
// scripted prompter. With no printer on the machine pages go to PDF
// files, which are read back.
#include "printing_commands.h"

#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPrintPreviewWidget>
#include <QPrinterInfo>
#include <QRadioButton>
#include <QSettings>
#include <filesystem>

#include "app/commands/dataentry/database_window_test_fixture.h"
#include "app/drawing/page_settings.h"
#include "app/model/definitions/database_files.h"
#include "app/model/definitions/form_fields.h"
#include "app/model/definitions/layout_file.h"
#include "app/model/definitions/test_database.h"
#include "app/model/strings/string_table.h"
#include "app/windows/commands.h"
#include "base/window_styles.h"
#include "engine/isam/isam.h"
#include "testsupport/pdf_file.h"
#include "form_shows.h"

namespace {

// Shorthand for FormRecord with the same arguments; the Contacts form's controls are built with
// it.
LayoutRecord Control(const char* className, const char* text, uint32_t style, int x, int y,
                     uint16_t id) {
    return FormRecord(className, text, style, x, y, id);
}

class PrintingTest : public DatabaseWindowTest {
protected:
    void SetUp() override {
        DatabaseWindowTest::SetUp();
        // The remembered page lives in this test's own settings.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(dir_.path().string()));
        // Cleared so that each test starts from the default page; the first check of
        // ChosenPageIsRememberedAndUsedByPageSetup expects Portrait from it.
        QSettings().clear();
    }

    // Sends the four printing commands to PrintingCommand with the active window, the way the
    // menus would, and everything else to the fixture.
    void Dispatch(int command) override {
        switch (command) {
        case cmd::Print:
        case cmd::PrintPreview:
        case cmd::PrintAll:
        case cmd::PrinterSetup:
            PrintingCommand(Active(), command);
            break;
        default:
            DatabaseWindowTest::Dispatch(command);
            break;
        }
    }

    // Tests of the PDF path skip on such a machine, where PrintOut opens the print dialog instead.
    bool MachineHasPrinters() const { return !QPrinterInfo::availablePrinters().isEmpty(); }

    // "Contacts": a label, Name and City, the check box Member; its database holds `records`.
    void OpenContacts(const std::vector<std::vector<std::string>>& records = {}) {
        definition_ = File("contacts.qv");
        form_.header.title = "Contacts";
        form_.header.windowRect = {10, 10, 400, 250};
        form_.header.font = DefaultFontBlock(-13, 7);
        // Ids: the label is 65535, Name is 100, City is 101 and the check box Member is 102.
        form_.controls = {Control("static", "Name:", 0, 0, 10, 65535),
                          Control("edit", "Name", WS_BORDER | WS_TABSTOP, 80, 10, 100),
                          Control("edit", "City", WS_BORDER | WS_TABSTOP, 80, 40, 101),
                          Control("button", "Member", BS_AUTOCHECKBOX, 80, 70, 102)};
        // The definition is written, its database files are made and then opened, and the new
        // database window becomes the active one.
        ASSERT_TRUE(WriteLayoutFile(definition_, form_).ok());
        ASSERT_TRUE(CreateDatabaseFiles(definition_, form_).ok);
        ASSERT_NE(OpenDatabase(definition_), nullptr);
        ASSERT_EQ(Active()->info().kind, DatabaseWindow);
        database_ = Active();
        for (const std::vector<std::string>& record : records) {
            std::vector<const char*> fields;
            for (const std::string& field : record) fields.push_back(field.c_str());
            // isamadd answers 1 for each record added through the current index.
            ASSERT_EQ(isamadd(database_->info().database, database_->info().currentIndex,
                              fields.data()),
                      1);
        }
        // Forgets what opening asked and showed, so the checks see only the command under test.
        prompter_.ClearRecords();
    }

    std::string definition_;
    Layout form_;
    DocumentWindow* database_ = nullptr;
};

TEST_F(PrintingTest, PrinterLayoutComesFromThePrnFileElseTheDefinition) {
    OpenContacts();
    // With no .prn beside the definition, the definition's own controls become the printer layout.
    ASSERT_TRUE(LoadPrinterLayout(database_));
    EXPECT_EQ(database_->info().printerLayout->controls, form_.controls);

    // Beside the definition, in any case of its name.
    Layout printed = form_;
    // Dropping the label and moving a field to x 300 makes the .prn's layout distinguishable from
    // the form's.
    printed.controls.erase(printed.controls.begin());
    printed.controls[0].x = 300;
    ASSERT_TRUE(WriteLayoutFile(File("contacts.Prn"), printed).ok());
    // The cache has to be emptied, or LoadPrinterLayout would keep the first layout.
    database_->info().printerLayout.reset();
    ASSERT_TRUE(LoadPrinterLayout(database_));
    EXPECT_EQ(database_->info().printerLayout->controls, printed.controls);
    // The name comes back as written on disk, mixed case included.
    EXPECT_EQ(PrinterLayoutFile(database_), File("contacts.Prn"));
}

TEST_F(PrintingTest, NoReadableLayoutIsReported) {
    OpenContacts();
    // With the definition gone and no .prn, neither file can be read.
    std::filesystem::remove(definition_);
    Command(cmd::Print);
    // Two boxes appear: first the reason, naming the file, then what it means for printing.
    ASSERT_EQ(Messages().size(), 2u);
    EXPECT_NE(Messages()[0].find(definition_), std::string::npos) << "the file and the reason";
    EXPECT_EQ(Messages()[1], StringText(msg::CantStoreLayout));
    EXPECT_TRUE(prompter_.fileRequests().empty()) << "nothing printed";
}

TEST_F(PrintingTest, LayoutWithoutControlsSaysSoInsteadOfPrintingAnEmptyPage) {
    OpenContacts();
    Layout empty = form_;
    empty.controls.clear();
    // An empty .prn still wins over the definition's controls, so there is nothing to print.
    ASSERT_TRUE(WriteLayoutFile(File("contacts.prn"), empty).ok());
    Command(cmd::Print);
    EXPECT_EQ(Messages(), std::vector<std::string>{StringText(msg::NothingToPrint)});
    EXPECT_TRUE(prompter_.fileRequests().empty());
}

TEST_F(PrintingTest, PrintShowsWhatTheFormShowsUnsavedEditsIncluded) {
    OpenContacts();
    // Typing into Name and clicking Member change only the controls, not the database.
    auto* name = qobject_cast<QLineEdit*>(ControlWithId(100)->view());
    name->setFocus();
    QTest::keyClicks(name, "Ann");
    QTest::mouseClick(ControlWithId(102)->view(), Qt::LeftButton);
    const FormShows shows = WhatFormShows(database_);
    EXPECT_EQ(shows.at(100).text, "Ann");
    EXPECT_EQ(shows.at(101).text, "");
    // A clicked auto check box shows state 1.
    EXPECT_EQ(shows.at(102).checkState, 1);
    EXPECT_FALSE(shows.count(65535)) << "labels print their own text";
}

TEST_F(PrintingTest, PrintWritesTheRecordToAPdfFileWhenThereIsNoPrinter) {
    if (MachineHasPrinters()) GTEST_SKIP() << "this machine prints through its print dialog";
    OpenContacts();
    // No extension is given; PrintToPdfFile adds .pdf, which the read below relies on.
    const std::string pdf = File("ann");
    prompter_.ChooseNextFile(pdf);
    Command(cmd::Print);
    EXPECT_TRUE(Messages().empty());
    ASSERT_EQ(prompter_.fileRequests().size(), 1u);
    EXPECT_TRUE(prompter_.fileRequests()[0].save);
    EXPECT_EQ(prompter_.fileRequests()[0].initialText, "*.pdf");
    const PdfFile written = ReadPdfFile(pdf + ".pdf");
    EXPECT_TRUE(written.isPdf);
    EXPECT_EQ(written.pages, 1);
    // After drawing, the busy state has ended and the window takes input again.
    EXPECT_EQ(appState.appBusy, 0);
    EXPECT_TRUE(database_->isEnabled());
}

TEST_F(PrintingTest, PdfThatCannotBeWrittenIsReported) {
    if (MachineHasPrinters()) GTEST_SKIP() << "this machine prints through its print dialog";
    OpenContacts();
    // The directory "missing" does not exist, so the file cannot be written.
    const std::string pdf = File("missing/ann.pdf");
    prompter_.ChooseNextFile(pdf);
    Command(cmd::Print);
    ASSERT_EQ(Messages().size(), 1u);
    // Only the start of the message is fixed; the reason after it comes from the failing write.
    EXPECT_EQ(Messages()[0].rfind("Can't write the file " + pdf + ": ", 0), 0u) << Messages()[0];
}

TEST_F(PrintingTest, PrintAllWritesOnePagePerRecordOfTheCurrentIndex) {
    if (MachineHasPrinters()) GTEST_SKIP() << "this machine prints through its print dialog";
    OpenContacts({{"Cy", "Oslo", ""}, {"Ann", "Rome", "\x01"}, {"Bo", "Kiel", ""}});
    const std::string pdf = File("all.pdf");
    prompter_.AnswerNextBox(BoxAnswer::No);  // no preview
    prompter_.ChooseNextFile(pdf);
    Command(cmd::PrintAll);
    ASSERT_EQ(prompter_.boxes().size(), 1u);
    EXPECT_EQ(prompter_.boxes()[0].text,
              "Print 3 records, one on each page. Show them in a preview first?");
    const PdfFile written = ReadPdfFile(pdf);
    EXPECT_TRUE(written.isPdf);
    // Three records of the current index give three pages.
    EXPECT_EQ(written.pages, 3);
}

TEST_F(PrintingTest, PrintAllCancelledOrEmptyPrintsNothing) {
    OpenContacts();
    // No records: one information box appears and no question is asked.
    Command(cmd::PrintAll);
    EXPECT_EQ(Messages(), std::vector<std::string>{StringText(msg::NoRecordsToPrint)});

    isamterm();  // the window's database goes with it; open again with records
    DestroyAllDocuments();
    OpenContacts({{"Ann", "Rome", ""}});
    // Cancel at the question stops before any file or dialog is asked for.
    prompter_.AnswerNextBox(BoxAnswer::Cancel);
    Command(cmd::PrintAll);
    EXPECT_TRUE(prompter_.fileRequests().empty());
    EXPECT_TRUE(prompter_.dialogs().empty());
}

TEST_F(PrintingTest, PreviewShowsThePagesAsTheyWillPrint) {
    OpenContacts({{"Ann", "Rome", ""}, {"Bo", "Kiel", "\x01"}});
    int pages = -1;
    auto countPages = [&pages](QDialog& dialog) {
        auto* preview = dialog.findChild<QPrintPreviewWidget*>();
        ASSERT_NE(preview, nullptr);
        // updatePreview makes the dialog ask for its pages now, so pageCount counts what Preview's
        // writer drew.
        preview->updatePreview();
        pages = preview->pageCount();
    };
    prompter_.WorkNextDialog(countPages);
    Command(cmd::PrintPreview);
    EXPECT_EQ(prompter_.dialogs(), std::vector<std::string>{"printPreview"});
    // Print Preview shows only the record the form shows, though the database holds two.
    EXPECT_EQ(pages, 1);

    prompter_.AnswerNextBox(BoxAnswer::Yes);  // preview first
    prompter_.WorkNextDialog(countPages);
    Command(cmd::PrintAll);
    // Print All previews every record, one to a page.
    EXPECT_EQ(pages, 2);
}

TEST_F(PrintingTest, ChosenPageIsRememberedAndUsedByPageSetup) {
    // Portrait comes from the settings cleared in SetUp.
    EXPECT_EQ(RememberedPageLayout().orientation(), QPageLayout::Portrait);
    const QPageLayout chosen(QPageSize(QPageSize::A5), QPageLayout::Landscape,
                             QMarginsF(20, 30, 40, 50), QPageLayout::Point);
    RememberPageLayout(chosen);
    const QPageLayout remembered = RememberedPageLayout();
    EXPECT_TRUE(remembered.pageSize().isEquivalentTo(chosen.pageSize()));
    EXPECT_EQ(remembered.orientation(), QPageLayout::Landscape);
    EXPECT_EQ(remembered.margins(QPageLayout::Point), QMarginsF(20, 30, 40, 50));
    QRect page;
    ASSERT_TRUE(PrinterPageRect(&page));
    // PrinterPageRect follows the remembered landscape page, so its width exceeds its height.
    EXPECT_GT(page.width(), page.height()) << "the printer definition's page turns too";

    // Margins that leave no page, as a damaged settings file may hold, give the default page.
    RememberPageLayout(QPageLayout(QPageSize(QPageSize::A5), QPageLayout::Portrait,
                                   QMarginsF(), QPageLayout::Point));
    QSettings().setValue("printing/marginLeft", 5000);
    // A left margin of 5000 leaves no page, so RememberedPageLayout falls back to its default 10
    // mm margins.
    EXPECT_EQ(RememberedPageLayout().margins(QPageLayout::Millimeter), QMarginsF(10, 10, 10, 10));
}

TEST_F(PrintingTest, PrinterSetupShowsTheRememberedPage) {
    RememberPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF()));
    bool landscape = false;
    prompter_.WorkNextDialog([&landscape](QDialog& dialog) {
        auto* button = dialog.findChild<QRadioButton*>("landscape");
        ASSERT_NE(button, nullptr);
        landscape = button->isChecked();
        // Portrait is clicked but the dialog is rejected, so nothing may be stored.
        dialog.findChild<QRadioButton*>("portrait")->click();
        dialog.reject();
    });
    Command(cmd::PrinterSetup);
    EXPECT_EQ(prompter_.dialogs(), std::vector<std::string>{"pageSetup"});
    EXPECT_TRUE(landscape);
    EXPECT_EQ(RememberedPageLayout().orientation(), QPageLayout::Landscape) << "Cancel keeps it";
}

}  // namespace
