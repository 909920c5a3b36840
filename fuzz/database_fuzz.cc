// Databases: the input carries the data file and the index file (fuzz_support.h). The data file
// is salvaged as a repair reads it: every record it gives has the fields that the header names,
// and no more bytes are skipped than the file has. The checker reads both files; then the
// database is opened and exercised (database_exercise.h), closed and checked once more.
#include <cstdint>
#include <filesystem>
#include <string>

#include "database_exercise.h"
#include "engine/isam/isam.h"
#include "engine/isam/isamcheck.h"
#include "engine/isam/salvage.h"
#include "fuzz_support.h"

namespace {

void Salvage(const std::string& path) {
    SalvagedData salvaged;
    std::string error;
    if (!salvagedatafile(path, &salvaged, &error)) return;
    for (const auto& record : salvaged.records) {
        if (record.size() != salvaged.fieldNames.size()) {
            FuzzFail("a salvaged record does not have the header's fields");
        }
    }
    std::error_code ignored;
    if (salvaged.skippedBytes > int64_t(std::filesystem::file_size(path, ignored))) {
        FuzzFail("a salvage skips more bytes than the file has");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const FuzzFolder folder;
    const TwoFiles input = SplitTwoFiles(data, size);
    const DatabaseFiles files{folder.Path("db"), folder.Write("db.DB", input.first),
                              folder.Write("db.IDX", input.second)};
    Salvage(files.data);
    // The layer is set up and taken down for every input: with a small pool, as its own of 8,192
    // blocks would take most of the time.
    if (isaminit(64, 512) != 1) FuzzFail("the ISAM layer cannot be set up");
    isamcheck(files.name.c_str());
    if (IsamDatabase* db = isamopen(files.name.c_str())) {
        ExerciseDatabase(db, files);
        isamclose(db);
        isamcheck(files.name.c_str());
    }
    isamterm();
    return 0;
}
