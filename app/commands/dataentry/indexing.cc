/*
 * Handles the Reindex and Define Index commands for a database window. Reindex confirms with the
 * user, clears every index, defines "Primary" over the first field and flushes. It then points the
 * window at that index, or at the physical index if "Primary" is missing, and compacts any bitmap
 * store. After either command, IndexCommand refreshes the window's records and place display.
 */
#include "indexing.h"

#include <QApplication>
#include <string>

#include "app/model/bitmaps/bitmap_store.h"
#include "app/model/definitions/database_files.h"
#include "app/model/strings/string_table.h"
#include "app/windows/app_state.h"
#include "app/windows/commands.h"
#include "app/windows/document_window.h"
#include "app/windows/mdi_client.h"
#include "app/windows/message_boxes.h"
#include "engine/isam/isam.h"
#include "platform/prompter.h"
#include "index_dialog.h"
#include "record_binding.h"
#include "record_place.h"

namespace {

// A window qualifies only if it is a database window with an open database.
bool Usable(const DocumentWindow* window) {
    return window != nullptr && window->info().kind == DatabaseWindow &&
           window->info().database != nullptr;
}

void ReportStoreFailure(const std::string& text) { ShowMessageText(text, msg::Error, kErrorBox); }

}  // namespace

void ReindexDatabase(DocumentWindow* window) {
    if (window == nullptr || window->info().kind != DatabaseWindow) return;
    const MessageBoxRequest box{StringText(msg::SureToDestroy), StringText(msg::WarningTitle),
                                BoxIcon::Warning, BoxButtons::YesNo};
    if (CurrentPrompter().ShowBox(box, appState.mdiClient) != BoxAnswer::Yes) return;
    // The database itself is checked only after the user has answered Yes.
    if (!Usable(window)) return;
    ChildInfo& info = window->info();
    IsamDatabase* db = info.database;
    const char* const* fields = isamfieldnames(db);
    // With no fields there is nothing to key "Primary" on, so the database is left untouched.
    if (fields == nullptr || fields[0] == nullptr) return;
    // Copied into its own string so `primary` points at storage owned here.
    const std::string first = fields[0];

    QApplication::setOverrideCursor(Qt::WaitCursor);
    SetStatusText(msg::Reindexing);
    const char* primary[] = {first.c_str(), nullptr};
    // Each step runs only if the one before returned 1, so the first failure skips the rest.
    const bool rebuilt = isamclearindexes(db, kIndexBlockSize, 1) == 1 &&
                         isamdefineindex(db, kPrimaryIndex, primary) == 1 &&
                         isamflush(db) == 1;
    // Saved before the isamgetindex calls below, which may change isamerrno, and restored for the
    // error box.
    const int16_t failure = isamerrno;
    // The old index descriptors are gone in any case; without "Primary" the records can still
    // be browsed in stored order.
    info.currentIndex = isamgetindex(db, kPrimaryIndex);
    if (info.currentIndex == nullptr) info.currentIndex = isamgetindex(db, kIsamPhysicalIndex);
    if (!rebuilt) {
        QApplication::restoreOverrideCursor();
        isamerrno = failure;
        ShowError(msg::ReindexFailed);
        SetStatusText(0);
        return;
    }
    // A new index stands on its first record; the rebuilt one has no current record, so that
    // Next shows the first record.
    if (info.currentIndex != nullptr) isamprev(db, info.currentIndex);
    const std::string store = BitmapStorePath(window);
    // An empty path means the window has no bitmap store to compact.
    if (!store.empty()) CompactBitmapStore(store, ReportStoreFailure);
    QApplication::restoreOverrideCursor();
    SetStatusText(msg::ReindexDone);
}

void IndexCommand(DocumentWindow* window, int command) {
    if (command == cmd::Reindex) {
        ReindexDatabase(window);
    } else if (command == cmd::DefineIndex && Usable(window)) {
        IndexDialog dialog(window);
        CurrentPrompter().RunDialog(dialog);
    }
    // The current index may be another, or rebuilt.
    RecordsChanged(window);
    ShowRecordPlace(window);
}
