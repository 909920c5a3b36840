#include "durability_commands.h"

#include <QApplication>

#include "app_state.h"
#include "bitmap_store.h"
#include "database_repair.h"
#include "definition_commands.h"
#include "document_window.h"
#include "file_names.h"
#include "isam.h"
#include "mdi_client.h"
#include "message_boxes.h"
#include "program_settings.h"
#include "string_table.h"

namespace {

constexpr char kDefinitionPattern[] = "*.qv";
constexpr char kDefinitionExtension[] = ".qv";

// The database window open on the definition file `path`; null when there is none.
DocumentWindow* DatabaseWindowOf(const std::string& path) {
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
        if (!active->info().fileName) return;
        definition = *active->info().fileName;
    } else {
        if (!ChooseFileName(false, kDefinitionPattern)) return;
        definition = HostFileName(ReplaceExtension(appState.lastFileName, kDefinitionExtension));
    }
    // The database must be closed while its files are replaced.
    DocumentWindow* window = DatabaseWindowOf(definition);
    const bool reopen = window != nullptr;
    if (window != nullptr) {
        if (window->info().busy) {
            ShowMessageFormatted(msg::AlreadyOpen, msg::Warning, kWarningBox, {definition});
            return;
        }
        if (!QueryCloseWindow(window)) return;
        delete window;
    }
    Repair(definition);
    if (reopen) OpenDefinitionFile(definition, DatabaseWindow, false);
}

void ApplySyncSetting() { SyncEveryWrite(SyncEveryChange()); }

bool ToggleSyncEveryChange() {
    const bool on = !SyncEveryChange();
    RememberSyncEveryChange(on);
    SyncEveryWrite(on);
    return on;
}
