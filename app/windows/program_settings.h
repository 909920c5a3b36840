// What the program remembers between runs, in the user's settings (QSettings, organisation and
// application "Quorvane"): the folder of the last file chosen, the files opened last, the
// place of each database window, and whether every change is synced to the disk. Nothing here is needed to read a database: a missing or damaged
// settings file only means that nothing is remembered.
#pragma once

#include <QRect>
#include <optional>
#include <string>
#include <vector>

#include "child_info.h"

// The folder that file dialogs start in: the folder of the file chosen last, when it still
// exists; empty otherwise.
std::string LastFolder();
void RememberFolderOf(const std::string& file);

// A file opened or saved lately and the kind of window it was opened in.
struct RecentFile {
    std::string path;
    WindowKind kind = DatabaseWindow;

    bool operator==(const RecentFile&) const = default;
};
inline constexpr int kMaxRecentFiles = 8;

// The recent files, the newest first, at most `kMaxRecentFiles`, each path once.
std::vector<RecentFile> RecentFiles();
// Puts `file` first; an entry of the same path goes.
void RememberRecentFile(const RecentFile& file);

// The place (MDI client coordinates) of the database window of definition `path` when it was
// last closed.
std::optional<QRect> WindowPlace(const std::string& path);
void RememberWindowPlace(const std::string& path, const QRect& place);

// Whether every change of a database reaches the disk (is synced) before it ends, and every file
// built aside before it is renamed into place; off when never chosen.
bool SyncEveryChange();
void RememberSyncEveryChange(bool on);
