/*
 * Carries out two destructive File commands on a database window: deleting the database's files,
 * and emptying its records. Each asks first and does nothing unless the answer is Yes, and each
 * refuses, with an error box, a window that has no file name. Deleting destroys the window before
 * any file goes, then removes the required siblings of the definition, reporting each that could
 * not be removed, and removes the optional ones without a word. Emptying clears the records in
 * place, resets the current index to Primary and truncates the bitmap store, after which
 * DatabaseFileCommand refreshes the window's records and its place.
 */
#include "database_commands.h"

#include <filesystem>

#include "app/model/definitions/database_files.h"
#include "app/model/definitions/file_names.h"
#include "app/model/definitions/layout_file.h"
#include "app/model/strings/string_table.h"
#include "app/windows/app_state.h"
#include "app/windows/commands.h"
#include "app/windows/document_window.h"
#include "app/windows/mdi_client.h"
#include "app/windows/message_boxes.h"
#include "engine/isam/isam.h"
#include "record_binding.h"
#include "record_menu.h"
#include "record_place.h"

namespace {

// Removes the file of `definition` with `extension`; false when there was none to remove. A
// directory of that name is never removed.
bool RemoveSibling(const std::string& definition, const char* extension) {
    const std::string path = HostFileName(ReplaceExtension(definition, extension));
    std::error_code error;
    // symlink_status looks at a link itself, so a link to a directory is not taken for one and is
    // removed as a file; the error_code overloads keep a missing or refused path from throwing.
    if (std::filesystem::is_directory(std::filesystem::symlink_status(path, error))) return false;
    // remove answers false when nothing was there, and for a required file the caller reports that
    // as a failure.
    return std::filesystem::remove(path, error);
}

// Removes the required files, reporting each that could not be removed, then the optional ones
// silently.
void RemoveFiles(const std::string& definition, std::initializer_list<const char*> required,
                 std::initializer_list<const char*> optional) {
    for (const char* extension : required) {
        if (!RemoveSibling(definition, extension)) {
            const std::string path = ReplaceExtension(definition, extension);
            // The box names the path built from the definition, not the host file name that the
            // removal used.
            ShowMessageFormatted(msg::CantDeleteFile, msg::Error, kErrorBox, {path});
        }
    }
    for (const char* extension : optional) RemoveSibling(definition, extension);
}

bool Confirmed() {
    // These two texts are the platform's own, not the program's.
    const MessageBoxRequest box{StringText(msg::SureToDestroy), StringText(msg::WarningTitle),
                                BoxIcon::Warning, BoxButtons::YesNo};
    return CurrentPrompter().ShowBox(box, appState.mdiClient) == BoxAnswer::Yes;
}

}  // namespace

void DeleteDatabase(DocumentWindow* window) {
    if (window == nullptr || window->info().kind != DatabaseWindow) return;
    if (!Confirmed()) return;
    if (!window->info().fileName) {
        ShowMessage(msg::CantDeleteDatabase, msg::Error, kErrorBox);
        return;
    }
    // Copied out first, because the window, and its info with it, is deleted on the next line.
    const std::string definition = *window->info().fileName;
    // Its database closes with it.
    delete window;
    RemoveFiles(definition, {".qv", ".db", ".idx"}, {".qvn", ".bak", ".prn", ".qvj", ".qvi"});
}

void DeleteAllRecords(DocumentWindow* window) {
    if (window == nullptr || window->info().kind != DatabaseWindow) return;
    const BoxStyle question{BoxButtons::YesNo, BoxIcon::Question};
    if (ShowMessage(msg::AreYouSure, msg::Confirmation, question) != BoxAnswer::Yes) return;
    ChildInfo& info = window->info();
    if (!info.fileName) {
        ShowMessage(msg::CantDeleteDatabase, msg::Error, kErrorBox);
        return;
    }
    // Set before the database is looked at, so it is set even when the database turns out to be
    // missing.
    appState.lastFileName = *info.fileName;
    IsamDatabase* db = info.database;
    if (db == nullptr) {
        ShowError(msg::CantOpenDatabase);
        return;
    }
    if (!ClearRecords(db)) {
        ShowError(msg::ChangeNotWritten);
        UndoFailedChange(window);
        return;
    }
    info.currentIndex = isamgetindex(db, kPrimaryIndex);
    // The pictures go once no record names them: a store emptied in one call.
    const std::string store = BitmapStorePath(window);
    std::error_code error;
    if (!store.empty()) std::filesystem::resize_file(store, 0, error);
    // Only the resize can set error, so an empty store path reports nothing.
    if (error) {
        ShowMessageFormatted(msg::CantWriteFile, msg::Error, kErrorBox, {store});
    }
}

void DatabaseFileCommand(DocumentWindow* window, int command) {
    if (command == cmd::DeleteDatabase) {
        DeleteDatabase(window);
    } else if (command == cmd::DeleteAllRecords) {
        DeleteAllRecords(window);
        // These run whatever DeleteAllRecords did, even after a No. DeleteDatabase gets no such
        // follow-up, because its window may have been deleted by then.
        RecordsChanged(window);
        ShowRecordPlace(window);
    }
}
