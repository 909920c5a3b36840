/*
 * Reads and writes remembered values in a QSettings store opened fresh for each call. The recent
 * list is stored as tag, tab, path strings, read back with malformed entries dropped and capped at
 * kMaxRecentFiles. RememberRecentFile rebuilds that list from RecentFiles with the new file first.
 * Window places sit under a hashed key per definition path, and a stored folder is returned only
 * while it still exists.
 */
#include "program_settings.h"

#include <QCryptographicHash>
#include <QSettings>
#include <filesystem>

namespace {

constexpr char kLastFolderKey[] = "files/lastFolder";
constexpr char kRecentKey[] = "files/recent";
constexpr char kPlacesGroup[] = "windowPlaces";
constexpr char kSyncKey[] = "durability/syncEveryChange";
constexpr char kDatabaseTag[] = "database";
constexpr char kDefinitionTag[] = "definition";

QSettings Settings() { return QSettings(QStringLiteral("Quorvane"), QStringLiteral("Quorvane")); }

QString FromPath(const std::string& path) { return QString::fromStdString(path); }

// A settings key of a path: its hash, since a path may hold every character a key must not.
QString PlaceKey(const std::string& path) {
    // SHA-1 of the path's bytes in hex gives each path a fixed-length key. Paths differing only in
    // case get different keys.
    const QByteArray hash = QCryptographicHash::hash(QByteArray::fromStdString(path),
                                                     QCryptographicHash::Sha1);
    return QStringLiteral("%1/%2").arg(QLatin1String(kPlacesGroup),
                                       QString::fromLatin1(hash.toHex()));
}

}  // namespace

std::string LastFolder() {
    const std::string folder = Settings().value(kLastFolderKey).toString().toStdString();
    std::error_code error;
    // An error from is_directory goes into the error code and counts as a missing folder, so an
    // empty string comes back instead of an exception.
    if (folder.empty() || !std::filesystem::is_directory(folder, error)) return {};
    return folder;
}

void RememberFolderOf(const std::string& file) {
    const std::filesystem::path folder = std::filesystem::path(file).parent_path();
    // A bare file name has an empty parent, and the stored folder is then left as it was.
    if (!folder.empty()) Settings().setValue(kLastFolderKey, FromPath(folder.string()));
}

// Each entry is "database" or "definition", a tab, and the path.
std::vector<RecentFile> RecentFiles() {
    std::vector<RecentFile> files;
    for (const QString& entry : Settings().value(kRecentKey).toStringList()) {
        const qsizetype tab = entry.indexOf(QLatin1Char('\t'));
        // An entry needs a tag before the tab and a path after it, so a tab at position 0 or at
        // the last position skips it.
        if (tab <= 0 || tab + 1 == entry.size()) continue;
        const QString tag = entry.left(tab);
        RecentFile file{entry.mid(tab + 1).toStdString(), DatabaseWindow};
        if (tag == QLatin1String(kDefinitionTag)) {
            file.kind = DefinitionWindow;
        } else if (tag != QLatin1String(kDatabaseTag)) {
            continue;
        }
        files.push_back(file);
        // Reading stops at the cap even when the store holds more.
        if (files.size() == kMaxRecentFiles) break;
    }
    return files;
}

void RememberRecentFile(const RecentFile& file) {
    QStringList entries;
    const auto entry = [](const RecentFile& f) {
        const char* tag = f.kind == DefinitionWindow ? kDefinitionTag : kDatabaseTag;
        return QStringLiteral("%1\t%2").arg(QLatin1String(tag), FromPath(f.path));
    };
    entries.append(entry(file));
    for (const RecentFile& older : RecentFiles()) {
        // Entries of the same path are dropped and the list stops growing at the cap, so eight
        // stored plus a new file still writes eight.
        if (older.path != file.path && entries.size() < kMaxRecentFiles) {
            entries.append(entry(older));
        }
    }
    Settings().setValue(kRecentKey, entries);
}

std::optional<QRect> WindowPlace(const std::string& path) {
    const QRect place = Settings().value(PlaceKey(path)).toRect();
    // A missing key yields an invalid QRect, reported as none.
    if (!place.isValid()) return std::nullopt;
    return place;
}

void RememberWindowPlace(const std::string& path, const QRect& place) {
    Settings().setValue(PlaceKey(path), place);
}

// Off when never stored.
bool SyncEveryChange() { return Settings().value(kSyncKey, false).toBool(); }

void RememberSyncEveryChange(bool on) { Settings().setValue(kSyncKey, on); }
