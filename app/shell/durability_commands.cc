/*
 * Carries out the Repair Database command and the Sync Every Change setting. Repair takes the
 * definition from the active database window, or else from a file dialog. It closes any database
 * window open on that definition, repairs under a wait cursor and status text, and reports the
 * result in a message box. It then opens the window again. The sync setting is read from the
 * program settings and passed both to the ISAM layer and to the bitmap stores, at start-up through
 * ApplySyncSetting and on each toggle.
 */
#include "durability_commands.h"

#include <QApplication>

#include "app/model/bitmaps/bitmap_store.h"
#include "app/model/definitions/database_repair.h"
#include "app/model/definitions/file_names.h"
#include "app/model/strings/string_table.h"
#include "app/windows/app_state.h"
#include "app/windows/document_window.h"
#include "app/windows/mdi_client.h"
#include "app/windows/message_boxes.h"
#include "app/windows/program_settings.h"
#include "engine/isam/isam.h"
#include "definition_commands.h"

namespace {

constexpr char kDefinitionPattern[] = "*.qv";
constexpr char kDefinitionExtension[] = ".qv";

// The database window open on the definition file `path`; null when there is none.
DocumentWindow* DatabaseWindowOf(const std::string& path) {
    // Without an MDI client there are no windows to search. File names are compared with
    // SameFileName.
    if (!appState.mdiClient) return nullptr;
    for (DocumentWindow* window : appState.mdiClient->documentWindows()) {
        const ChildInfo& info = window->info();
        if (info.kind == DatabaseWindow && info.fileName && SameFileName(*info.fileName, path)) {
            return window;
        }
    }
    return nullptr;
}

// Repairs the closed database of `definition` and says what came of it.
void Repair(const std::string& definition) {
    // The cursor and status text are restored before the message box, so the report is not shown
    // under a wait cursor.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    SetStatusText(msg::Repairing);
    RepairReport report;
    std::string error;
    const bool repaired = RepairDatabase(definition, &report, &error);
    QApplication::restoreOverrideCursor();
    SetStatusText(0);
    if (repaired) {
        ShowMessageText(RepairSummary(report), msg::Confirmation, kInformationBox);
    } else {
        ShowMessageFormatted(msg::RepairFailed, msg::Error, kErrorBox, {error});
    }
}

// The database files and the bitmap stores beside them alike.
void SyncEveryWrite(bool on) {
    isamsetsync(on ? 1 : 0);
    SetBitmapStoreSync(on);
}

}  // namespace

void RepairDatabaseCommand(DocumentWindow* active) {
    std::string definition;
    if (active != nullptr && active->info().kind == DatabaseWindow) {
        // A database window without a file name leaves nothing to repair.
        if (!active->info().fileName) return;
        definition = *active->info().fileName;
    } else {
        if (!ChooseFileName(false, kDefinitionPattern)) return;
        // The chosen file's extension is replaced by ".qv", so choosing any of the database's
        // files names its definition.
        definition = HostFileName(ReplaceExtension(appState.lastFileName, kDefinitionExtension));
    }
    // The database must be closed while its files are replaced.
    DocumentWindow* window = DatabaseWindowOf(definition);
    const bool reopen = window != nullptr;
    if (window != nullptr) {
        // A busy window refuses the repair, and declining the close prompt cancels it.
        if (window->info().busy) {
            ShowMessageFormatted(msg::AlreadyOpen, msg::Warning, kWarningBox, {definition});
            return;
        }
        if (!QueryCloseWindow(window)) return;
        delete window;
    }
    Repair(definition);
    // The window is opened again whether or not the repair succeeded.
    if (reopen) OpenDefinitionFile(definition, DatabaseWindow, false);
}

void ApplySyncSetting() { SyncEveryWrite(SyncEveryChange()); }

bool ToggleSyncEveryChange() {
    const bool on = !SyncEveryChange();
    RememberSyncEveryChange(on);
    SyncEveryWrite(on);
    return on;
}
