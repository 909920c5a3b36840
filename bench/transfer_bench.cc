// Measures Import and Export of many records through the program's dialog, as a user runs them:
// the database opened in its window, the file chosen, All, then Import or Export. Runs headless.
//
//   transfer_bench [records]     (10,000 by default)
#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>

#include "app/commands/transfer/transfer_dialog.h"
#include "app/model/definitions/test_database.h"
#include "app/shell/frame_window.h"
#include "app/windows/app_state.h"
#include "app/windows/commands.h"
#include "app/windows/document_window.h"
#include "app/windows/qvdlg.h"
#include "base/window_styles.h"
#include "engine/cbt/cbt.h"
#include "engine/isam/isam.h"
#include "engine/isam/isamcheck.h"
#include "platform/scripted_prompter.h"
#include "testsupport/temp_dir.h"

namespace {

void Settle() {
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

struct Timing {
    double wall = 0;
    double cpu = 0;  // of this process: the machine may be busy with other work
};

// Opens the dialog on `path`, runs All and closes it; the seconds the run took.
Timing RunAll(FrameWindow& frame, ScriptedPrompter& prompter, int command,
              const std::string& path) {
    prompter.ChooseNextFile(path);
    frame.DispatchCommand(command);
    Settle();
    auto* dialog = qobject_cast<TransferDialog*>(appState.modelessDialog.data());
    if (dialog == nullptr) {
        std::fprintf(stderr, "the dialog did not open\n");
        std::exit(1);
    }
    dialog->clickItem(IDC_ALL);
    QElapsedTimer timer;
    timer.start();
    const std::clock_t cpu = std::clock();
    dialog->clickItem(IDC_TRANSFER);
    const Timing timing{static_cast<double>(timer.nsecsElapsed()) / 1e9,
                        static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC};
    dialog->clickItem(IDCANCEL);
    Settle();
    return timing;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int records = argc > 1 ? std::atoi(argv[1]) : 10000;
    TempDir dir;
    const std::string definition = dir.file("people.qv");
    const auto field = [](const char* className, const char* text, uint32_t style, int y,
                          uint16_t id) { return FormRecord(className, text, style, 80, y, id); };
    const std::vector<LayoutRecord> controls = {
        field("edit", "Name", WS_BORDER | WS_TABSTOP, 10, 100),
        field("edit", "Street", WS_BORDER | WS_TABSTOP, 40, 101),
        field("edit", "City", WS_BORDER | WS_TABSTOP, 70, 102),
        field("edit", "Phone", WS_BORDER | WS_TABSTOP, 100, 103),
        field("button", "Member", BS_AUTOCHECKBOX | WS_TABSTOP, 130, 104)};
    if (!MakeTestDatabase(definition, "People", controls, {10, 10, 500, 300})) {
        std::fprintf(stderr, "cannot make the database\n");
        return 1;
    }
    const std::string in = dir.file("people.txt");
    {
        std::ofstream text(in, std::ios::binary);
        for (int i = 0; i < records; ++i) {
            // Keys in an order unlike the file's, as real data comes.
            text << "Person " << (i * 7919) % records << "\t" << i << " Long Street\tTown "
                 << i % 97 << "\t+1 555 " << 1000000 + i << "\t" << (i % 2 ? "\x01" : "")
                 << "\t\r\n";
        }
    }

    ScriptedPrompter prompter;  // answers every box with its default button
    FrameWindow frame;
    frame.show();
    prompter.ChooseNextFile(definition);
    frame.DispatchCommand(cmd::OpenDatabase);
    Settle();
    DocumentWindow* window = appState.activeDocument;
    if (window == nullptr) return 1;

    const Timing imported = RunAll(frame, prompter, cmd::Import, in);
    const Timing exported = RunAll(frame, prompter, cmd::Export, dir.file("out.txt"));
    IsamDatabase* db = window->info().database;
    IsamIndex* primary = isamgetindex(db, "Primary");
    int stored = 0;
    for (int r = isamfirst(db, primary); r == 1; r = isamnext(db, primary)) ++stored;
    DestroyAllDocuments();
    isamterm();
    const bool sound = isamcheck(definition.c_str()).ok();
    std::printf("%d records: import %.2f s (%.2f s of CPU), export %.2f s (%.2f s of CPU); "
                "%d stored, %s\n",
                records, imported.wall, imported.cpu, exported.wall, exported.cpu, stored,
                sound ? "the checker finds the database sound" : "THE CHECKER FAILS");
    return sound && stored == records ? 0 : 1;
}
