/*
 * Carries out the printing commands. PrintingCommand runs Printer Setup for any window; every
 * other command needs a database window. Print and Print Preview go through PrintRecord, and Print
 * All Records goes through PrintAllRecords. Both load the printer layout through PrintableLayout
 * and build a PageWriter that draws pages into a PrintJob. They hand it to Preview or to PrintOut,
 * which uses the print dialog on a machine with printers and a chosen PDF file otherwise. Every
 * printer built here starts from the remembered page layout.
 */
#include "printing_commands.h"

#include <QApplication>
#include <QMainWindow>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProgressDialog>
#include <filesystem>
#include <functional>
#include <utility>

#include "app/commands/dataentry/record_binding.h"
#include "app/drawing/page_settings.h"
#include "app/drawing/pdf_document.h"
#include "app/drawing/print_job.h"
#include "app/drawing/record_shows.h"
#include "app/model/definitions/file_names.h"
#include "app/model/definitions/layout_file.h"
#include "app/model/records/control_data.h"
#include "app/model/strings/string_table.h"
#include "app/windows/app_state.h"
#include "app/windows/commands.h"
#include "app/windows/document_window.h"
#include "app/windows/message_boxes.h"
#include "engine/isam/isam.h"
#include "platform/display_text.h"
#include "platform/prompter.h"
#include "form_shows.h"

namespace {

constexpr char kPrinterExtension[] = ".PRN";
constexpr char kDefinitionExtension[] = ".qv";
constexpr char kPdfPattern[] = "*.pdf";

// Prints every page of a job; false when the user cancelled it. A preview draws its pages while
// it paints itself, so it gets them without a progress bar, which would handle events midway.
using PageWriter = std::function<bool(PrintJob& job, bool withProgress)>;

bool HasPrinters() { return !QPrinterInfo::availablePrinters().isEmpty(); }

void ReportFailure(const std::string& text) { ShowMessageText(text, msg::Error, kErrorBox); }

QFont FormFont(const DocumentWindow* window) { return window->info().font.value_or(QFont()); }

// A printer on the remembered page; a PDF printer on a machine without printers.
void SetUpPrinter(QPrinter* printer) {
    // Without printers the QPrinter writes PDF instead of addressing a printer.
    if (!HasPrinters()) printer->setOutputFormat(QPrinter::PdfFormat);
    // Applied to every printer built here, so setup, preview and print all start from the saved
    // page.
    printer->setPageLayout(RememberedPageLayout());
}

// While pages are drawn the windows take no input and show the wait cursor.
class BusyWhileDrawing {
public:
    // Scoped, so the app stops being busy however the drawing code leaves.
    BusyWhileDrawing() { SetAppBusy(true); }
    ~BusyWhileDrawing() { SetAppBusy(false); }
};

void PrintToPrinter(const Layout& layout, const QFont& font, const PageWriter& write) {
    QPrinter printer(QPrinter::ScreenResolution);
    SetUpPrinter(&printer);
    QPrintDialog dialog(&printer, appState.frame.data());
    dialog.setObjectName("printDialog");
    if (CurrentPrompter().RunDialog(dialog) != QDialog::Accepted) return;
    PrintJob job(&printer, layout, font);
    if (!job.begin()) {
        ShowMessage(msg::PrinterError, msg::Error, kErrorBox);
        return;
    }
    // A cancelled run is aborted before the job ends, so the pages drawn so far are dropped and no
    // error box appears.
    if (!write(job, true)) {
        printer.abort();
        job.end();
        return;
    }
    if (!job.end()) ShowMessage(msg::PrinterError, msg::Error, kErrorBox);
}

void PrintToPdfFile(const Layout& layout, const QFont& font, const PageWriter& write) {
    // Asks for a name to save under, starting from the *.pdf pattern; the chosen name lands in
    // appState.lastFileName, and cancelling prints nothing.
    if (!ChooseFileName(true, kPdfPattern)) return;
    // A name without the extension gets it: "ann" becomes "ann.pdf", while "all.pdf" stays as it
    // is.
    const std::string path = WithPdfExtension(appState.lastFileName);
    PdfDocument document(RememberedPageLayout());
    PrintJob job(document.device(), layout, font);
    if (!job.begin()) {
        ShowMessageFormatted(msg::CantWriteFile, msg::Error, kErrorBox, {path});
        return;
    }
    const bool whole = write(job, true);
    // The job is ended whether or not the run finished, but the file is saved only when every page
    // was drawn, so a cancelled run leaves no file.
    job.end();
    std::string error;
    if (whole && !document.save(path, &error)) ReportFailure(error);
}

void PrintOut(const Layout& layout, const QFont& font, const PageWriter& write) {
    if (HasPrinters()) {
        PrintToPrinter(layout, font, write);
    } else {
        PrintToPdfFile(layout, font, write);
    }
}

// Each time the dialog asks for pages, a fresh job draws all of them again. A job that cannot
// begin leaves the preview empty without a message.
void Preview(const Layout& layout, const QFont& font, const PageWriter& write) {
    QPrinter printer(QPrinter::ScreenResolution);
    SetUpPrinter(&printer);
    QPrintPreviewDialog dialog(&printer, appState.frame.data());
    dialog.setObjectName("printPreview");
    // The lambda holds layout, font and write by reference. The dialog, and with it the
    // connection, is destroyed when Preview returns.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, [&](QPrinter* target) {
        PrintJob job(target, layout, font);
        if (!job.begin()) return;
        if (!write(job, false)) target->abort();
        job.end();
    });
    CurrentPrompter().RunDialog(dialog);
}

// The window's printer layout, loaded when needed; null after its message. A layout without
// controls has nothing to print and says so.
const Layout* PrintableLayout(DocumentWindow* window) {
    if (!LoadPrinterLayout(window)) return nullptr;
    const Layout* layout = window->info().printerLayout.get();
    if (layout->controls.empty()) {
        ShowMessage(msg::NothingToPrint, msg::Error, kErrorBox);
        return nullptr;
    }
    return layout;
}

void PrintRecord(DocumentWindow* window, bool preview) {
    const Layout* layout = PrintableLayout(window);
    if (layout == nullptr) return;
    // Read once, when the command runs, so every preview repaint shows the same values.
    const FormShows shows = WhatFormShows(window);
    // One page with nothing to cancel, so the progress flag is ignored and the run always counts
    // as whole.
    const PageWriter write = [&](PrintJob& job, bool) {
        BusyWhileDrawing busy;
        job.printPage(shows);
        return true;
    };
    if (preview) {
        Preview(*layout, FormFont(window), write);
    } else {
        PrintOut(*layout, FormFont(window), write);
    }
}

// Walks the records of the window's current index in order, each as its field strings, until
// `visit` answers false. The index keeps its place where it can be marked. False when the walk
// fails, after the ISAM layer's message.
bool ForEachRecord(DocumentWindow* window,
                   const std::function<bool(const std::vector<std::string>&)>& visit) {
    IsamDatabase* db = window->info().database;
    IsamIndex* idx = window->info().currentIndex;
    // isammark answering 1 means the index's place was saved; only then is it restored after the
    // walk.
    const bool marked = isammark(db, idx) == 1;
    ControlData data;
    PrepareForRead(db, &data);
    std::vector<std::string> record;
    int at = isamfirst(db, idx);
    // The walk goes on while both the positioning call and the read answer 1. Any other answer
    // ends it, and only -1 counts as failure. With three records the sequence is first, read,
    // visit, next, read, visit, and so on, until the next after the third answers something other
    // than 1.
    while (at == 1 && (at = ReadCurrent(db, idx, &data)) == 1) {
        record.assign(data.blocks.begin(), data.blocks.begin() + data.count);
        // Stopping here leaves at at 1, so a walk that the visitor ends is not a failure.
        if (!visit(record)) break;
        at = isamnext(db, idx);
    }
    const bool failed = at == -1;
    if (failed) ShowError(msg::CantReadRecords);
    if (marked) isamrestore(db, idx);
    // Cleared so that later ISAM calls do not see the error code this walk left behind.
    isamerrno = 0;
    return !failed;
}

int CountRecords(DocumentWindow* window) {
    int count = 0;
    ForEachRecord(window, [&](const std::vector<std::string>&) {
        ++count;
        return true;
    });
    return count;
}

void PrintAllRecords(DocumentWindow* window) {
    if (window->info().database == nullptr || window->info().currentIndex == nullptr) return;
    const Layout* layout = PrintableLayout(window);
    if (layout == nullptr) return;
    // Counted before asking, because the number goes into the question and becomes the progress
    // maximum; three records give "Print 3 records, one on each page."
    const int count = CountRecords(window);
    if (count == 0) {
        ShowMessage(msg::NoRecordsToPrint, msg::Error, kInformationBox);
        return;
    }
    const BoxAnswer answer =
        ShowMessageFormatted(msg::PreviewAllFirst, msg::Confirmation,
                             {BoxButtons::YesNoCancel, BoxIcon::Question, 1}, {long(count)});
    if (answer == BoxAnswer::Cancel) return;

    // Records read from the database are interpreted through the window's own form fields, while
    // the pages are still drawn with the printer layout.
    const Layout form = FormFieldLayout(window);
    const std::string store = BitmapStorePath(window);
    // A store that cannot be read fails for every record alike: one box tells.
    bool reported = false;
    const MessageSink reportOnce = [&reported](const std::string& text) {
        // exchange sets the flag and returns its old value, so only the first failure is reported:
        // with ten records and an unreadable store, one box appears. The flag is never reset, so
        // later preview repaints stay quiet too.
        if (!std::exchange(reported, true)) ReportFailure(text);
    };
    const auto printRecord = [&](PrintJob& job, const std::vector<std::string>& record) {
        job.printPage(RecordShows(form, record, store, reportOnce));
    };
    const PageWriter write = [&](PrintJob& job, bool withProgress) {
        if (!withProgress) {
            // Previews draw without a progress dialog; here a failed walk makes the run count as
            // not whole.
            return ForEachRecord(window, [&](const std::vector<std::string>& record) {
                printRecord(job, record);
                return true;
            });
        }
        QProgressDialog progress(DisplayText(StringText(msg::PrintingRecords)),
                                 QApplication::translate("QProgressDialog", "Cancel"), 0, count);
        progress.setObjectName("printProgress");
        progress.setWindowModality(Qt::ApplicationModal);
        progress.setMinimumDuration(0);
        bool cancelled = false;
        ForEachRecord(window, [&](const std::vector<std::string>& record) {
            // The bar shows pages already drawn: before the third of three records it reads 2 of
            // 3.
            progress.setValue(job.pages());
            // Events are handled here so that a click on Cancel reaches wasCanceled, which is
            // checked before drawing so the stop comes ahead of the next page.
            PumpMessages();
            if (progress.wasCanceled()) {
                cancelled = true;
                return false;
            }
            printRecord(job, record);
            return true;
        });
        progress.setValue(count);
        return !cancelled;
    };
    if (answer == BoxAnswer::Yes) {
        Preview(*layout, FormFont(window), write);
    } else {
        PrintOut(*layout, FormFont(window), write);
    }
}

// Needs no window. The chosen page is remembered only when the dialog is accepted, and from then
// on every printer built by SetUpPrinter uses it.
void PrinterSetup() {
    QPrinter printer(QPrinter::ScreenResolution);
    SetUpPrinter(&printer);
    QPageSetupDialog dialog(&printer, appState.frame.data());
    dialog.setObjectName("pageSetup");
    if (CurrentPrompter().RunDialog(dialog) != QDialog::Accepted) return;
    RememberPageLayout(printer.pageLayout());
}

bool IsDatabaseWindow(const DocumentWindow* window) {
    return window != nullptr && window->info().kind == DatabaseWindow;
}

}  // namespace

std::optional<std::string> PrinterLayoutFile(const DocumentWindow* window) {
    const std::optional<std::string> printer = SiblingFileName(window, kPrinterExtension);
    if (!printer) return std::nullopt;
    const std::string found = HostFileName(*printer);
    std::error_code error;
    // The error_code overload does not throw. A missing .PRN, or a failing check, falls back to
    // the definition file, and ReadLayoutFile reports whether that one can be read.
    if (std::filesystem::is_regular_file(found, error)) return found;
    return HostFileName(ReplaceExtension(*printer, kDefinitionExtension));
}

bool LoadPrinterLayout(DocumentWindow* window) {
    ChildInfo& info = window->info();
    // The cache is kept until something resets printerLayout, so later commands reuse it without
    // rereading either file.
    if (info.printerLayout) return true;
    const std::optional<std::string> file = PrinterLayoutFile(window);
    Layout layout;
    const LayoutFileStatus status =
        file ? ReadLayoutFile(*file, &layout) : LayoutFileStatus{msg::CantReadFile, ""};
    if (!status.ok()) {
        // Which file failed and why, then what it means here.
        if (!status.text.empty()) ReportFailure(status.text);
        ShowMessage(msg::CantStoreLayout, msg::Error, kErrorBox);
        return false;
    }
    // Stored only on success, so a failed load is tried again by the next command.
    info.printerLayout = std::make_unique<Layout>(std::move(layout));
    return true;
}

void PrintingCommand(DocumentWindow* window, int command) {
    if (command == cmd::PrinterSetup) {
        PrinterSetup();
        return;
    }
    if (!IsDatabaseWindow(window)) return;
    switch (command) {
    case cmd::Print:
        PrintRecord(window, false);
        break;
    case cmd::PrintPreview:
        PrintRecord(window, true);
        break;
    case cmd::PrintAll:
        PrintAllRecords(window);
        break;
    default:
        break;
    }
}
