// Change journals: the input carries a data file and the journal of a change that was cut short
// (fuzz_support.h); there is no index file. The journal is made the data file's own (its device
// and inode numbers set, as a journal left beside a file has them), and a journal of the present
// layout ("QVJ2") has its header's and images' checksums made right, so that mutations reach what
// the checksums guard (a failed checksum is the journal tests' concern). Opening the database
// then undoes the change the journal describes; the database is exercised (database_exercise.h),
// closed and checked. Undoing a change may only put back what the journal holds: it never grows
// the file beyond the size it had and the bytes of the journal.
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "database_exercise.h"
#include "fuzz_support.h"
#include "engine/isam/isam.h"
#include "engine/isam/isamcheck.h"
#include "base/little_endian.h"
#include "testsupport/png_crc.h"

namespace {

// Writes the data file's device and inode numbers at `at` of the journal.
void PutIdentity(std::vector<uint8_t>* journal, size_t at, const struct stat& file) {
    PutU32(journal->data() + at, uint32_t(file.st_dev));
    PutU32(journal->data() + at + 4, uint32_t(uint64_t(file.st_dev) >> 32));
    PutU32(journal->data() + at + 8, uint32_t(file.st_ino));
    PutU32(journal->data() + at + 12, uint32_t(uint64_t(file.st_ino) >> 32));
}

// Makes the checksums of a "QVJ2" journal right, as far as its header and images are whole: the
// header's over bytes 8 up to the end of its directory, each image's over its first 12 bytes and
// its bytes.
void SealJournal(std::vector<uint8_t>* journal) {
    std::vector<uint8_t>& j = *journal;
    constexpr size_t kDirectory = 36;
    if (j.size() < kDirectory) return;
    const uint16_t entries = GetU16(&j[34]);
    size_t p = kDirectory;
    for (uint16_t e = 0; entries != 0xFFFF && e < entries; ++e) {
        if (j.size() - p < 4) return;
        const size_t key = GetU16(&j[p + 2]);
        if (j.size() - p - 4 < key) return;
        p += 4 + key;
    }
    if (j.size() - p < 4) return;
    PutU32(&j[p], PngCrc32(std::span(j).subspan(8, p - 8)));
    for (p += 4; j.size() - p >= 16;) {
        const size_t length = GetU32(&j[p + 8]);
        if (j.size() - p - 16 < length) return;
        std::vector<uint8_t> summed(j.begin() + p, j.begin() + p + 12);
        summed.insert(summed.end(), j.begin() + p + 16, j.begin() + p + 16 + length);
        PutU32(&j[p + 12], PngCrc32(summed));
        p += 16 + length;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const FuzzFolder folder;
    folder.Clear();
    const TwoFiles input = SplitTwoFiles(data, size);
    const DatabaseFiles files{folder.Path("db"), folder.Write("db.DB", input.first),
                              folder.Path("db.IDX")};
    std::vector<uint8_t> journal(input.second.begin(), input.second.end());
    struct stat file;
    if (stat(files.data.c_str(), &file) == 0) {
        if (journal.size() >= 28 && std::memcmp(journal.data(), "QVJ2", 4) == 0) {
            PutIdentity(&journal, 12, file);
            SealJournal(&journal);
        } else if (journal.size() >= 20) {
            PutIdentity(&journal, 4, file);
        }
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
