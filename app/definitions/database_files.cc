#include "database_files.h"

#include <cstdio>
#include <vector>

#include "file_names.h"
#include "form_fields.h"
#include "isam.h"

namespace {

constexpr int kMessageCantWrite = 4;
constexpr uint16_t kIndexBlockSize = 512;
constexpr char kPrimaryIndex[] = "Primary";
constexpr char kBitmapStoreExtension[] = ".qvn";

}  // namespace

DatabaseFilesResult CreateDatabaseFiles(const std::string& definitionPath, const Layout& layout) {
    DatabaseFilesResult result;
    std::vector<std::string> names;
    bool bitmapField = false;
    for (const LayoutRecord& record : layout.controls) {
        if (!IsFieldControl(record.className, record.style)) continue;
        names.push_back(DatabaseFieldName(record.fieldName));
        bitmapField = bitmapField || SameClassName(record.className, kBitmapClass);
    }
    if (names.empty() || names.size() > kMaxDatabaseFields) return result;

    std::vector<const char*> fields;
    for (const std::string& name : names) fields.push_back(name.c_str());
    fields.push_back(nullptr);
    IsamDatabase* db = isamcreate(definitionPath.c_str(), kIndexBlockSize, fields.data());
    if (db == nullptr) return result;
    const char* primary[] = {fields[0], nullptr};
    isamdefineindex(db, kPrimaryIndex, primary);
    isamclose(db);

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
