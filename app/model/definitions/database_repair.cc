/*
 * Rebuilds a damaged database from whatever can still be read, then swaps the rebuilt files in.
 * RepairDatabase reads the old index definitions and salvages the records of the data file. It
 * then copies the pictures those records name into a new store, clearing the fields of pictures it
 * cannot read, and builds a new data and index file from the records. Each new file is renamed
 * over its old one, and the old one is kept under a second ".damaged" name. RepairSummary turns
 * the filled RepairReport into text for the user.
 */
#include "database_repair.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "app/model/bitmaps/bitmap_store.h"
#include "app/model/records/field_strings.h"
#include "app/model/strings/string_table.h"
#include "engine/isam/isam.h"
#include "engine/isam/names.h"
#include "engine/isam/salvage.h"
#include "engine/isam/sync.h"
#include "database_files.h"
#include "file_names.h"
#include "form_fields.h"
#include "layout_file.h"

namespace {

// An index to define again on the new database: its name and its fields, in order.
struct IndexDefinition {
    std::string name;
    std::vector<std::string> fields;
};

// The indexes the old index file lists, when it can be read. Opening the database undoes a
// change that a crash left half made, so the data file holds the records as they were before it.
std::vector<IndexDefinition> OldIndexes(const std::string& name) {
    std::vector<IndexDefinition> indexes;
    if (IsamDatabase* db = isamopen(name.c_str())) {
        // Indexes are listed only when the open left isamerrno at 0; otherwise the list stays
        // empty and the caller falls back to "Primary" on the first field.
        if (isamerrno == 0) {
            for (const char** index = isamindexnames(db); index && *index; ++index) {
                // The physical index is skipped because a database made by isamcreate already
                // lists it, as the CreateDatabaseFiles tests count.
                if (std::strcmp(*index, kIsamPhysicalIndex) == 0) continue;
                IndexDefinition definition{*index, {}};
                IsamIndex* idx = isamgetindex(db, *index);
                for (const char** f = isamindexfields(db, idx); f && *f; ++f) {
                    definition.fields.emplace_back(*f);
                }
                indexes.push_back(definition);
            }
        }
        isamclose(db);
    }
    return indexes;
}

// The picture fields: field i is the field control with id 100 + i.
std::vector<bool> PictureFields(const std::string& definition, size_t count) {
    // Without a readable definition, every entry stays false, so no field counts as a picture and
    // no picture is copied.
    std::vector<bool> pictures(count, false);
    Layout layout;
    if (!ReadLayoutFile(definition, &layout).ok()) return pictures;
    for (const LayoutRecord& control : layout.controls) {
        // This is unsigned arithmetic, so an id below FIRST_FIELD_ID wraps to a huge value; the
        // first condition rejects it before the index is used. With field ids starting at 100, id
        // 102 gives field 2.
        const size_t field = control.controlId - FIRST_FIELD_ID;
        if (control.controlId >= FIRST_FIELD_ID && field < count &&
            IsFieldControl(control.className, control.style)) {
            pictures[field] = SameClassName(control.className, kBitmapClass);
        }
    }
    return pictures;
}

// Text `text` with `path` and the reason of the system call that just failed.
std::string SystemError(int text, const std::string& path) {
    return StringText(text, {path, std::strerror(errno)});
}

// Puts `built` in the place of `path`, keeping the old file (if any) as `path`.damaged.
bool Replace(const std::string& built, const std::string& path, std::string* error) {
    const std::string kept = path + ".damaged";
    std::error_code ignored;
    if (std::filesystem::exists(path, ignored)) {
        // link fails when its target name already exists, so a .damaged file from an earlier
        // repair is removed first; ENOENT means there was none, which is fine.
        if (unlink(kept.c_str()) != 0 && errno != ENOENT) {
            *error = SystemError(msg::CantRemoveFile, kept);
            return false;
        }
        // The hard link gives the old file a second name, so its contents outlive the rename
        // below. If path does not exist, nothing is kept and the new file is simply moved there.
        if (link(path.c_str(), kept.c_str()) != 0) {
            *error = SystemError(msg::CantKeepFile, path);
            return false;
        }
    }
    // If rename fails, the old file stays at path and is also reachable as .damaged.
    if (rename(built.c_str(), path.c_str()) != 0) {
        *error = SystemError(msg::CantReplaceFile, path);
        return false;
    }
    return true;
}

// Copies the pictures the records name into the new store; a record whose picture cannot be
// read keeps none.
bool CopyPictures(const std::string& from, const std::string& to, const std::vector<bool>& fields,
                  SalvagedData* data, RepairReport* report, std::string* error) {
    FILE* store = std::fopen(to.c_str(), "wb");
    if (store == nullptr || std::fclose(store) != 0) {
        *error = SystemError(msg::CantMakeFile, to);
        return false;
    }
    std::string failure;
    // Keeps only the first message from writing; the loop stops as soon as there is one.
    const MessageSink sink = [&](const std::string& text) {
        if (failure.empty()) failure = text;
    };
    // Reading the old store can fail picture by picture. Those messages are dropped, because the
    // record simply loses its picture and the loss is counted.
    const MessageSink quiet = [](const std::string&) {};
    for (std::vector<std::string>& record : data->records) {
        for (size_t i = 0; i < record.size(); ++i) {
            // Identifier 0 means the field names no picture; fields that are not picture fields
            // are treated the same way.
            const int32_t id = fields[i] ? BitmapIdentifier(record[i]) : 0;
            if (id == 0) continue;
            const StoredBitmapPlace place = FindStoredBitmap(from, id, quiet);
            std::optional<RgbImage> image;
            if (place.found) image = ReadStoredBitmap(from, place.used, place.offset, quiet);
            if (!image) {
                // The record now names no picture, so the new database never refers to one that
                // the new store lacks.
                record[i] = BitmapFieldString(0);
                ++report->missingPictures;
                continue;
            }
            const ChangedBitmap picture{id, &*image};
            // Each picture is written on its own under its old identifier, so the records need no
            // renumbering.
            WriteNewBitmaps(to, {&picture, 1}, sink);
            if (!failure.empty()) {
                *error = failure;
                return false;
            }
            ++report->pictures;
        }
    }
    return true;
}

// A new database of the salvaged records at `built`.
bool BuildDatabase(const std::string& built, const SalvagedData& data,
                   const std::vector<IndexDefinition>& indexes, std::string* error) {
    std::vector<const char*> names;
    for (const std::string& field : data.fieldNames) names.push_back(field.c_str());
    names.push_back(nullptr);
    IsamDatabase* db = isamcreate(built.c_str(), kIndexBlockSize, names.data());
    if (db == nullptr) {
        *error = StringText(msg::CantMakeNewFiles, {isamerrmsg(isamerrno)});
        return false;
    }
    bool made = true;
    for (const IndexDefinition& index : indexes) {
        std::vector<const char*> fields;
        for (const std::string& field : index.fields) fields.push_back(field.c_str());
        fields.push_back(nullptr);
        // Once one step fails, made stays false, and no further index or record is tried.
        made = made && isamdefineindex(db, index.name.c_str(), fields.data()) == 1;
    }
    for (size_t r = 0; made && r < data.records.size(); ++r) {
        std::vector<const char*> fields;
        for (const std::string& field : data.records[r]) fields.push_back(field.c_str());
        made = isamadd(db, nullptr, fields.data()) == 1;
    }
    made = made && isamflush(db) == 1;
    if (!made) *error = StringText(msg::CantBuildNewFiles, {isamerrmsg(isamerrno)});
    // The database is closed even after a failure. A close failure is reported only when nothing
    // failed before it, so an earlier message is kept.
    if (isamclose(db) != 1 && made) {
        *error = StringText(msg::CantCloseNewFiles, {isamerrmsg(isamerrno)});
        made = false;
    }
    return made;
}

}  // namespace

bool RepairDatabase(const std::string& name, RepairReport* report, std::string* error) {
    // The definition and the store are named from `name` by changing the extension only, which is
    // why any of the database's files will do.
    const std::string definition = HostFileName(ReplaceExtension(name, ".qv"));
    const std::string store = HostFileName(ReplaceExtension(name, ".qvn"));
    std::unique_ptr<char[]> data(datafilename(name.c_str()));
    std::unique_ptr<char[]> index(indexfilename(name.c_str()));
    if (!data || !index) {
        *error = StringText(msg::CantNameFiles, {isamerrmsg(isamerrno)});
        return false;
    }
    // This runs before salvaging because opening the old database undoes a half-made change, so
    // the salvage sees the data file as it stood before that change.
    std::vector<IndexDefinition> indexes = OldIndexes(name);
    SalvagedData salvaged;
    if (!salvagedatafile(data.get(), &salvaged, error)) {
        *error = StringText(msg::NothingSalvaged, {*error});
        return false;
    }
    // When no old index could be read, "Primary" goes on the first salvaged field, as a new
    // database would have it.
    if (indexes.empty()) indexes.push_back({kPrimaryIndex, {salvaged.fieldNames.front()}});
    std::error_code ignored;
    report->hasStore = std::filesystem::exists(store, ignored);

    // The new files, beside the old ones.
    const std::string built = ReplaceExtension(data.get(), "") + "-repaired";
    const std::string builtStore = built + ".qvn";
    std::unique_ptr<char[]> builtData(datafilename(built.c_str()));
    std::unique_ptr<char[]> builtIndex(indexfilename(built.c_str()));
    if (!builtData || !builtIndex) {
        *error = StringText(msg::CantNameNewFiles, {isamerrmsg(isamerrno)});
        return false;
    }
    // Leftovers of an earlier repair are removed first; a file that is missing here is not an
    // error.
    for (const std::string& path :
         {std::string(builtData.get()), std::string(builtIndex.get()), builtStore}) {
        std::filesystem::remove(path, ignored);
    }
    // This must run before BuildDatabase, because CopyPictures rewrites the salvaged records whose
    // pictures are lost.
    if (report->hasStore &&
        !CopyPictures(store, builtStore,
                      PictureFields(definition, salvaged.fieldNames.size()), &salvaged, report,
                      error)) {
        return false;
    }
    if (!BuildDatabase(built, salvaged, indexes, error)) return false;
    // Each replacement is tried only when the one before it succeeded; the store is replaced only
    // when the database had one.
    if (!Replace(builtData.get(), data.get(), error) ||
        !Replace(builtIndex.get(), index.get(), error) ||
        (report->hasStore && !Replace(builtStore, store, error))) {
        return false;
    }
    // The new files were synced as they were built, when changes are; now their names.
    if (!syncdirectory(data.get())) {
        *error = SystemError(msg::CantSyncFolder, data.get());
        return false;
    }
    // The report's counts are filled in only on success; CopyPictures has already kept the picture
    // counts.
    report->records = salvaged.records.size();
    report->skippedBytes = salvaged.skippedBytes;
    report->damagedPlaces = salvaged.damagedPlaces;
    for (const IndexDefinition& definition : indexes) report->indexes.push_back(definition.name);
    return true;
}

std::string RepairSummary(const RepairReport& report) {
    std::string text = StringText(msg::SalvagedRecords, {static_cast<long>(report.records)});
    // The dropped-bytes part is added only when some place was damaged; CountedText picks the
    // singular or plural wording by the count.
    if (report.damagedPlaces > 0) {
        text += StringText(msg::DroppedBytes,
                           {report.skippedBytes,
                            CountedText(report.damagedPlaces, msg::OnePlace, msg::Places)});
    }
    text += "\n";
    // The picture line appears only for a database with a store, and the unreadable count is added
    // only when it is nonzero.
    if (report.hasStore) {
        text += StringText(msg::KeptPictures, {report.pictures});
        if (report.missingPictures > 0) {
            text += StringText(msg::UnreadablePictures, {report.missingPictures});
        }
        text += "\n";
    }
    text += StringText(msg::RepairedIndexes);
    // The index names follow the RepairedIndexes text, each preceded by a space.
    for (const std::string& index : report.indexes) text += " " + index;
    text += "\n" + StringText(msg::DamagedFilesKept) + "\n";
    return text;
}
