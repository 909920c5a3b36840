#include "database_files.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/model/strings/string_table.h"
#include "engine/isam/isam.h"
#include "engine/isam/names.h"
#include "file_names.h"
#include "form_fields.h"

namespace {

constexpr char kBitmapStoreExtension[] = ".qvn";

// The data and index file that the ISAM layer names after `definitionPath`, as the host finds
// them; a name it cannot build is left out.
std::vector<std::string> EngineFileNames(const std::string& definitionPath) {
    std::vector<std::string> files;
    for (char* (*name)(const char*) : {datafilename, indexfilename}) {
        std::unique_ptr<char[]> path(name(definitionPath.c_str()));
        if (path) files.emplace_back(path.get());
    }
    return files;
}

std::string BitmapStoreName(const std::string& definitionPath) {
    return HostFileName(ReplaceExtension(definitionPath, kBitmapStoreExtension));
}

}  // namespace

DatabaseFilesResult CreateDatabaseFiles(const std::string& definitionPath, const Layout& layout) {
    DatabaseFilesResult result;
    // Field i of every record is the field control with id 100 + i. A first save numbers the
    // controls in record order, but a later save sorts the records by position and keeps the
    // ids, so the list goes by id (a database made again from such a definition keeps its order).
    std::vector<const LayoutRecord*> fieldControls;
    for (const LayoutRecord& record : layout.controls) {
        if (IsFieldControl(record.className, record.style)) fieldControls.push_back(&record);
    }
    std::stable_sort(fieldControls.begin(), fieldControls.end(),
                     [](const LayoutRecord* a, const LayoutRecord* b) {
                         return a->controlId < b->controlId;
                     });
    std::vector<std::string> names;
    for (const LayoutRecord* record : fieldControls) {
        names.push_back(DatabaseFieldName(record->fieldName));
    }
    const bool bitmapField = HasBitmapField(layout);
    if (names.empty() || names.size() > kMaxDatabaseFields) return result;

    std::vector<const char*> fields;
    for (const std::string& name : names) fields.push_back(name.c_str());
    fields.push_back(nullptr);
    IsamDatabase* db = isamcreate(definitionPath.c_str(), kIndexBlockSize, fields.data());
    if (db == nullptr) return result;
    const char* primary[] = {fields[0], nullptr};
    bool made = isamdefineindex(db, kPrimaryIndex, primary) == 1;
    int16_t failure = isamerrno;
    // Closing writes the index file: only then is "Primary" on disk.
    if (isamclose(db) != 1 && made) {
        made = false;
        failure = isamerrno;
    }
    if (!made) {
        // A database without "Primary" would take no record: it is not left behind.
        for (const std::string& file : EngineFileNames(definitionPath)) std::remove(file.c_str());
        isamerrno = failure;
        return result;
    }

    if (bitmapField) {
        const std::string store = BitmapStoreName(definitionPath);
        FILE* file = std::fopen(store.c_str(), "wb");
        if (file == nullptr || std::fclose(file) != 0) {
            result.message = msg::CantWriteFile;
            result.text = StringText(msg::CantWriteFile, {store});
            return result;
        }
    }
    result.ok = true;
    result.hasBitmapStore = bitmapField;
    return result;
}

bool ClearRecords(IsamDatabase* db) {
    const char* const* fields = isamfieldnames(db);
    const char* primary[] = {fields != nullptr ? fields[0] : nullptr, nullptr};
    return primary[0] != nullptr && isamclearrecords(db, kIndexBlockSize) == 1 &&
           isamdefineindex(db, kPrimaryIndex, primary) == 1 && isamflush(db) == 1;
}

std::vector<std::string> FilesReplacedByFirstSave(const std::string& definitionPath,
                                                  const Layout& layout) {
    std::vector<std::string> candidates{HostFileName(definitionPath)};
    for (std::string& file : EngineFileNames(definitionPath)) candidates.push_back(std::move(file));
    if (HasBitmapField(layout)) candidates.push_back(BitmapStoreName(definitionPath));
    std::vector<std::string> existing;
    for (const std::string& file : candidates) {
        // A directory of that name is no file of a database; creating the database fails on it.
        std::error_code ignored;
        const auto type = std::filesystem::status(file, ignored).type();
        if (type != std::filesystem::file_type::not_found &&
            type != std::filesystem::file_type::directory) {
            existing.push_back(file);
        }
    }
    return existing;
}
