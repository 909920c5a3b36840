// Change journals: the input carries a data file and the journal of a change that was cut short
// (fuzz_support.h); there is no index file. The journal is made the data file's own (its device
// and inode numbers set, as a journal left beside a file has them), so that opening the database
// undoes the change it describes; the database is then exercised (database_exercise.h), closed
// and checked. Undoing a change may only put back what the journal holds: it never grows the
// file beyond the size it had and the bytes of the journal.
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "database_exercise.h"
#include "fuzz_support.h"
#include "engine/isam/isam.h"
#include "engine/isam/isamcheck.h"
#include "base/little_endian.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const FuzzFolder folder;
    folder.Clear();
    const TwoFiles input = SplitTwoFiles(data, size);
    const DatabaseFiles files{folder.Path("db"), folder.Write("db.DB", input.first),
                              folder.Path("db.IDX")};
    std::vector<uint8_t> journal(input.second.begin(), input.second.end());
    struct stat file;
    if (journal.size() >= 20 && stat(files.data.c_str(), &file) == 0) {
        PutU32(journal.data() + 4, uint32_t(file.st_dev));
        PutU32(journal.data() + 8, uint32_t(uint64_t(file.st_dev) >> 32));
        PutU32(journal.data() + 12, uint32_t(file.st_ino));
        PutU32(journal.data() + 16, uint32_t(uint64_t(file.st_ino) >> 32));
    }
    folder.Write("db.qvj", journal);
    // The layer is set up and taken down for every input: with a small pool, as its own of 8,192
    // blocks would take most of the time.
    if (isaminit(64, 512) != 1) FuzzFail("the ISAM layer cannot be set up");
    IsamDatabase* db = isamopen(files.name.c_str());
    std::error_code ignored;
    if (std::filesystem::file_size(files.data, ignored) > size) {
        FuzzFail("undoing a change grows the data file");
    }
    if (db != nullptr) {
        ExerciseDatabase(db, files);
        isamclose(db);
        isamcheck(files.name.c_str());
    }
    isamterm();
    return 0;
}
