#include "database_files.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "file_names.h"
#include "form_fields.h"
#include "isam.h"
#include "names.h"

namespace {

constexpr int kMessageCantWrite = 4;
constexpr uint16_t kIndexBlockSize = 512;
constexpr char kPrimaryIndex[] = "Primary";
constexpr char kBitmapStoreExtension[] = ".qvn";

// Removes the data and index file that the ISAM layer names after `definitionPath`.
void RemoveDatabaseFiles(const std::string& definitionPath) {
    for (char* (*name)(const char*) : {datafilename, indexfilename}) {
        std::unique_ptr<char[]> path(name(definitionPath.c_str()));
        if (path) std::remove(path.get());
    }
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
    bool bitmapField = false;
    for (const LayoutRecord* record : fieldControls) {
        names.push_back(DatabaseFieldName(record->fieldName));
        bitmapField = bitmapField || SameClassName(record->className, kBitmapClass);
    }
    if (names.empty() || names.size() > kMaxDatabaseFields) return result;

    std::vector<const char*> fields;
    for (const std::string& name : names) fields.push_back(name.c_str());
    fields.push_back(nullptr);
    IsamDatabase* db = isamcreate(definitionPath.c_str(), kIndexBlockSize, fields.data());
    if (db == nullptr) return result;
    const char* primary[] = {fields[0], nullptr};
    const bool defined = isamdefineindex(db, kPrimaryIndex, primary) == 1;
    int16_t failure = isamerrno;
    // Closing writes the index file: only then is "Primary" on disk.
    if (isamclose(db) != 1 && defined) failure = isamerrno;
    if (!defined || failure != 0) {
        // A database without "Primary" would take no record: it is not left behind.
        RemoveDatabaseFiles(definitionPath);
        isamerrno = failure;
        return result;
    }

    if (bitmapField) {
        const std::string store = HostFileName(ReplaceExtension(definitionPath,
                                                                kBitmapStoreExtension));
        FILE* file = std::fopen(store.c_str(), "wb");
        if (file == nullptr || std::fclose(file) != 0) {
            result.message = kMessageCantWrite;
            result.text = "Can't write the file " + store;
            return result;
        }
    }
    result.ok = true;
    result.hasBitmapStore = bitmapField;
    return result;
}
