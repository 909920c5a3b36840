#include "repair_command.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>

#include "bitmap_store.h"
#include "database_access.h"
#include "field_strings.h"
#include "file_names.h"
#include "layout_file.h"
#include "salvage.h"

namespace {

constexpr uint16_t kIndexBlockSize = 512;

struct IndexDefinition {
    std::string name;
    std::vector<std::string> fields;
};

// The indexes the old index file lists, when it can be read; else Primary on the first field.
std::vector<IndexDefinition> OldIndexes(const std::string& name, const SalvagedData& data) {
    std::vector<IndexDefinition> indexes;
    if (IsamDatabase* db = isamopen(name.c_str())) {
        if (isamerrno == 0) {
            for (const char** index = isamindexnames(db); index && *index; ++index) {
                if (std::strcmp(*index, kPhysicalIndex) == 0) continue;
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
    if (indexes.empty()) indexes.push_back({kPrimaryIndex, {data.fieldNames.front()}});
    return indexes;
}

// The picture fields, by the definition beside the database.
std::vector<bool> PictureFields(const DatabaseFileNames& files, size_t count) {
    std::vector<bool> pictures(count, false);
    Layout layout;
    std::vector<LayoutRecord> fields;
    std::string ignored;
    if (!ReadLayoutFile(files.definition, &layout).ok() || !FieldsById(layout, &fields, &ignored) ||
        fields.size() != count) {
        return pictures;
    }
    for (size_t i = 0; i < count; ++i) pictures[i] = KindOfField(fields[i]) == FieldKind::kBitmap;
    return pictures;
}

std::string SystemError(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// Puts `built` in the place of `path`, keeping the old file (if any) as `path`.damaged: the old
// file gets that second name before the new one is renamed over it.
bool Replace(const std::string& built, const std::string& path, std::string* error) {
    const std::string kept = path + ".damaged";
    std::error_code ignored;
    if (std::filesystem::exists(path, ignored)) {
        if (unlink(kept.c_str()) != 0 && errno != ENOENT) {
            *error = SystemError("cannot remove", kept);
            return false;
        }
        if (link(path.c_str(), kept.c_str()) != 0) {
            *error = SystemError("cannot keep", path);
            return false;
        }
    }
    if (rename(built.c_str(), path.c_str()) != 0) {
        *error = SystemError("cannot put the new file in place of", path);
        return false;
    }
    return true;
}

}  // namespace

int RunRepair(const Invocation& invocation, Io& io) {
    const std::string& name = invocation.operands[0];
    const DatabaseFileNames files = DatabaseFileNamesOf(name);
    SalvagedData data;
    std::string error;
    if (!salvagedatafile(files.data, &data, &error)) {
        return Fail(io, invocation, "nothing can be salvaged: " + error);
    }
    const std::vector<IndexDefinition> indexes = OldIndexes(name, data);
    const std::vector<bool> pictureFields = PictureFields(files, data.fieldNames.size());
    std::error_code ignored;
    const bool hasStore = std::filesystem::exists(files.store, ignored);

    // The new files, beside the old ones.
    const std::string built = ReplaceExtension(files.data, "") + "-repaired";
    const DatabaseFileNames fresh = DatabaseFileNamesOf(built);
    for (const std::string& path : {fresh.data, fresh.index, fresh.store}) {
        std::filesystem::remove(path, ignored);
    }
    int pictures = 0;
    int missingPictures = 0;
    if (hasStore) {
        FILE* store = std::fopen(fresh.store.c_str(), "wb");
        if (store == nullptr || std::fclose(store) != 0) {
            return Fail(io, invocation, SystemError("cannot make", fresh.store));
        }
        std::string failure;
        const MessageSink report = [&](const std::string& text) {
            if (failure.empty()) failure = text;
        };
        for (std::vector<std::string>& record : data.records) {
            for (size_t i = 0; i < record.size(); ++i) {
                const int32_t id = pictureFields[i] ? BitmapIdentifier(record[i]) : 0;
                if (id == 0) continue;
                StoredBitmapPlace place = FindStoredBitmap(files.store, id, [](const std::string&) {});
                std::optional<RgbImage> image;
                if (place.found) {
                    image = ReadStoredBitmap(files.store, place.used, place.offset,
                                             [](const std::string&) {});
                }
                if (!image) {
                    record[i] = BitmapFieldString(0);
                    ++missingPictures;
                    continue;
                }
                const ChangedBitmap picture{id, &*image};
                WriteNewBitmaps(fresh.store, {&picture, 1}, report);
                if (!failure.empty()) return Fail(io, invocation, failure);
                ++pictures;
            }
        }
    }

    std::vector<const char*> names;
    for (const std::string& field : data.fieldNames) names.push_back(field.c_str());
    names.push_back(nullptr);
    IsamDatabase* db = isamcreate(built.c_str(), kIndexBlockSize, names.data());
    if (db == nullptr) return Fail(io, invocation, IsamFailure("cannot make " + fresh.data));
    bool made = true;
    for (const IndexDefinition& index : indexes) {
        std::vector<const char*> fields;
        for (const std::string& field : index.fields) fields.push_back(field.c_str());
        fields.push_back(nullptr);
        if (isamdefineindex(db, index.name.c_str(), fields.data()) != 1) {
            error = IsamFailure("cannot define the index " + index.name);
            made = false;
            break;
        }
    }
    for (size_t r = 0; made && r < data.records.size(); ++r) {
        std::vector<const char*> fields;
        for (const std::string& field : data.records[r]) fields.push_back(field.c_str());
        if (isamadd(db, nullptr, fields.data()) != 1) {
            error = IsamFailure("cannot add a salvaged record");
            made = false;
        }
    }
    if (made && isamflush(db) != 1) {
        error = IsamFailure("cannot write " + fresh.index);
        made = false;
    }
    if (isamclose(db) != 1 && made) {
        error = IsamFailure("cannot close " + fresh.data);
        made = false;
    }
    if (!made) return Fail(io, invocation, error + "; the database was left as it was");

    if (!Replace(fresh.data, files.data, &error) || !Replace(fresh.index, files.index, &error) ||
        (hasStore && !Replace(fresh.store, files.store, &error))) {
        return Fail(io, invocation, error);
    }
    io.out << "salvaged " << data.records.size() << " records";
    if (data.damagedPlaces > 0) {
        io.out << "; dropped " << data.skippedBytes << " damaged bytes at " << data.damagedPlaces
               << (data.damagedPlaces == 1 ? " place" : " places");
    }
    io.out << "\n";
    if (hasStore) {
        io.out << "kept " << pictures << " pictures";
        if (missingPictures > 0) io.out << "; " << missingPictures << " could not be read";
        io.out << "\n";
    }
    io.out << "indexes:";
    for (const IndexDefinition& index : indexes) io.out << " " << index.name;
    io.out << "\nthe damaged files are kept with \".damaged\" added to their names\n";
    return kExitOk;
}
