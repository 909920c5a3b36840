/*
 * Writes records of a database to a PDF file, one page each, laid out by the printer definition
 * beside the database or else by its form definition. RunPrint checks the command line and the
 * target path first, then reads both layouts and opens the chosen index. Only after that does it
 * start the offscreen GUI that fonts and PDF pages need. Records are walked either all in index
 * order or by matching values, each turned into shows by RecordShows and printed as a page; the
 * document is saved only when at least one page was printed. Pictures that cannot be read are
 * counted and the first is reported; they make the exit fail even though the PDF is saved.
 */
#include "print_command.h"

#include <QGuiApplication>
#include <filesystem>

#include "app/drawing/font_mapping.h"
#include "app/drawing/page_settings.h"
#include "app/drawing/pdf_document.h"
#include "app/drawing/print_job.h"
#include "app/drawing/record_shows.h"
#include "app/model/definitions/file_names.h"
#include "app/model/definitions/layout_file.h"
#include "database_access.h"
#include "record_commands.h"

namespace {

constexpr char kPrinterExtension[] = ".PRN";

// Fonts and PDF pages need the GUI library, which runs here without a display.
void NeedGui() {
    if (QCoreApplication::instance() != nullptr) return;
    // QGuiApplication keeps references to argc and argv, so they are static and outlive the call.
    static int argc = 3;
    static char name[] = "qvtool";
    static char platform[] = "-platform";
    static char offscreen[] = "offscreen";
    static char* argv[] = {name, platform, offscreen, nullptr};
    // A second call finds this instance and returns early, so it creates no second application
    // object.
    new QGuiApplication(argc, argv);  // kept for the rest of the process
    // The page chosen in the program's Printer Setup.
    QCoreApplication::setApplicationName("Quorvane");
}

bool ReadLayout(const std::string& path, Layout* layout, std::string* error) {
    const LayoutFileStatus status = ReadLayoutFile(path, layout);
    // The error is written only on failure and is left as it was on success.
    if (!status.ok()) *error = status.text;
    return status.ok();
}

// The printer definition beside the database, else its definition.
std::string PrinterLayoutPath(const DatabaseFileNames& files) {
    const std::string printer = HostFileName(ReplaceExtension(files.definition, kPrinterExtension));
    // The error_code overload means a path that cannot be inspected counts as no printer
    // definition rather than throwing.
    std::error_code ignored;
    return std::filesystem::is_regular_file(printer, ignored) ? printer : files.definition;
}

bool IsDatabaseFile(const DatabaseFileNames& files, const std::string& path) {
    // The store name is compared even when the database has no store, so that name cannot be used
    // for the PDF either.
    for (const std::string* file : {&files.definition, &files.data, &files.index, &files.store}) {
        if (SameFileName(path, *file)) return true;
    }
    // The printer layout path is the .PRN file when one exists, else the definition, which the
    // loop above has already compared.
    return SameFileName(path, PrinterLayoutPath(files));
}

}  // namespace

int RunPrint(const Invocation& invocation, Io& io) {
    const std::vector<std::string> values(invocation.operands.begin() + 1,
                                          invocation.operands.end());
    const bool all = invocation.Has("--all");
    // --all and values exclude each other: with --all and "Ada" both sides are true, with neither
    // both are false, and either case is a usage error.
    if (all == !values.empty()) {
        return UsageError(io, invocation, "give either --all or the values to find");
    }
    if (!invocation.Has("--pdf")) return UsageError(io, invocation, "--pdf FILE is needed");
    const std::string pdf = HostFileName(invocation.Value("--pdf"));

    Database db;
    std::string error;
    if (!db.Open(invocation.operands[0], Database::kRead, &error)) {
        return Fail(io, invocation, error);
    }
    // The target is refused before anything is written, so the PDF path cannot name the
    // definition, data, index, store or printer definition.
    if (IsDatabaseFile(db.files(), pdf)) {
        return Fail(io, invocation, pdf + " is a file of the database");
    }
    Layout form;
    Layout printer;
    // The first layout that fails to read stops the checks, and its text is left in error.
    if (!ReadLayout(db.files().definition, &form, &error) ||
        !ReadLayout(PrinterLayoutPath(db.files()), &printer, &error)) {
        return Fail(io, invocation, error);
    }
    if (printer.controls.empty()) {
        return Fail(io, invocation, "the printer definition has no controls to print");
    }
    const std::string indexName = invocation.Value("--index", kPrimaryIndex);
    IsamIndex* idx = db.Index(indexName, &error);
    if (idx == nullptr) return Fail(io, invocation, error);

    // The GUI is started only after every check that needs no GUI has passed.
    NeedGui();
    const FontBlock desktop = DesktopDefaultFontBlock();
    // The font comes from the form header's font block, with the desktop default's height and
    // width passed alongside.
    const QFont font =
        FontFromBlock(FormFontBlock(form.header.font, desktop.lfHeight, desktop.lfWidth));
    PdfDocument document(RememberedPageLayout());
    PrintJob job(document.device(), printer, font);
    if (!job.begin()) return Fail(io, invocation, "cannot start a PDF document");
    // An empty store path is passed when the database has no bitmap store.
    const std::string store = db.hasBitmapStore() ? db.files().store : std::string();
    int missingPictures = 0;
    const MessageSink report = [&](const std::string& text) {
        // Only the first unreadable picture is written to err, but every one is counted for the
        // final message.
        if (missingPictures++ == 0) io.err << "qvtool print: " << text << "\n";
    };
    const auto print = [&](const std::vector<std::string>& record) {
        job.printPage(RecordShows(form, record, store, report));
    };
    const bool walked =
        all ? db.ForEach(idx, [&](const std::vector<std::string>& record) {
                  print(record);
                  return true;
              }, &error)
            : ForEachMatch(db, idx, indexName, values, print, &error);
    // The job is ended whether or not the walk succeeded.
    job.end();
    if (!walked) return Fail(io, invocation, error);
    // With no page printed nothing is saved, so no PDF file appears.
    if (job.pages() == 0) return Fail(io, invocation, "no record found");
    if (!document.save(pdf, &error)) return Fail(io, invocation, error);
    // The PDF is already saved at this point; unreadable pictures still make the exit a failure,
    // with text such as "with 1 picture that could not be read left out".
    if (missingPictures > 0) {
        return Fail(io, invocation,
                    "printed " + pdf + " with " + std::to_string(missingPictures) +
                        (missingPictures == 1 ? " picture" : " pictures") +
                        " that could not be read left out");
    }
    io.out << "printed " << job.pages() << (job.pages() == 1 ? " record" : " records") << " to "
           << pdf << "\n";
    return kExitOk;
}
