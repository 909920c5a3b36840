/*
 * Tests for qvtool check. SetUp builds a people database with AddPeople, adds one record whose
 * picture comes from a file, and defines one more index. The tests then check the report on that
 * sound database, after a child process dies partway through an add, after single planted faults,
 * and after random damage that every command is run against. Each case first restores all files
 * from a byte Snapshot taken after SetUp, so no damage carries over into the next case. Results
 * come back as an Outcome with status, out and err.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "app/model/bitmaps/bitmap_store.h"
#include "app/model/definitions/layout_file.h"
#include "engine/isam/isam.h"
#include "qvtool_test_util.h"

namespace {

class CheckTest : public QvtoolTest {
protected:
    // The picture file must exist before the add that names it with "@". The later index define
    // brings the report to the 3 indexes that the first test expects.
    void SetUp() override {
        db = MakePeople();
        AddPeople(db);
        const std::string picture = WritePicture("p.bmp", 5, 4);
        Ok({"add", db, "Hedy", "Lamarr", "Vienna", "1", "@" + picture});
        Ok({"index", "define", db, "Place", "City"});
    }

    std::string db;
};

TEST_F(CheckTest, SoundDatabaseIsReportedOk) {
    Outcome outcome = Run({"check", db});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_TRUE(outcome.err.empty());
    // SetUp gives 5 records and 1 picture. The index line has no trailing newline, so only its
    // start is matched.
    for (const std::string& line :
         {"definition    " + db + ".qv: 10 controls, 5 fields\n",
          "data file     " + db + ".DB: 5 records, 0 free blocks (0 not reused)\n",
          "index file    " + db + ".IDX: 3 indexes, 13 entries in a tree of height 1",
          "bitmap store  " + db + ".qvn: 1 picture, 0 free entries\n", std::string("ok\n")}) {
        EXPECT_NE(outcome.out.find(line), std::string::npos) << line << "\nin\n" << outcome.out;
    }
}

// A process died with its last change ended, or in the middle of one: only the second is undone,
// and said to be.
TEST_F(CheckTest, OnlyAChangeLeftUnendedIsReportedUndone) {
    // Both rounds work on the same database. The ended round leaves Zoe behind, 5 + 1 = 6 records.
    // The unended round's add is undone, so the count stays 6 in both rounds.
    for (bool ended : {true, false}) {
        SCOPED_TRACE(ended);
        // The child adds through the ISAM layer itself, not through qvtool, and never closes the
        // handle. Only the ended round calls isamflush.
        const pid_t pid = fork();
        if (pid == 0) {
            IsamDatabase* handle = isamopen(db.c_str());
            const char* fields[] = {"Zoe", "Zed", "Zurich", "1", "0", nullptr};
            if (handle != nullptr && isamadd(handle, nullptr, fields) == 1 && ended) {
                isamflush(handle);
            }
            // _exit skips destructors and exit handlers, so nothing in the child closes or flushes
            // the handle after the add.
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        const Outcome outcome = Run({"check", db});
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(outcome.out.find("an interrupted change was undone") != std::string::npos, !ended)
            << outcome.out;
        // The ended change's record stays, the unended one's does not.
        EXPECT_NE(outcome.out.find(": 6 records"), std::string::npos) << outcome.out;
    }
}

// One fault planted in one file; the report names it and the status says so.
TEST_F(CheckTest, PlantedFaultsAreReported) {
    struct Fault {
        std::string name;
        std::function<void()> plant;
        std::string problem;
    };
    // The ASSERT fails the test when the text is absent, so a fault that no longer matches the
    // file's bytes cannot pass by planting nothing.
    auto replaceIn = [](const std::string& path, const std::string& from, const std::string& to) {
        std::string bytes = ReadBytes(path);
        const size_t at = bytes.find(from);
        ASSERT_NE(at, std::string::npos);
        bytes.replace(at, from.size(), to);
        WriteBytes(path, bytes);
    };
    // Each fault has a name for failure messages, a closure that damages one file, and the start
    // of the problem line the report must contain.
    const std::vector<Fault> faults = {
        {"a record changed behind the indexes",
         [&] { replaceIn(db + ".DB", std::string("Grace\0", 6), std::string("Bruce\0", 6)); },
         "problem: record key of index 1 is not the key of the record at "},
        {"a data file cut short",
         [&] { std::filesystem::resize_file(db + ".DB", ReadBytes(db + ".DB").size() - 3); },
         "problem: data file: impossible length word "},
        {"an index file cut short", [&] { std::filesystem::resize_file(db + ".IDX", 512); },
         "problem: index file: "},
        {"a definition with a field less",
         [&] {
             // Dropping the last control of the saved definition leaves 4 fields against the data
             // file's 5, which is the count the expected problem quotes.
             Layout layout;
             ASSERT_TRUE(ReadLayoutFile(db + ".qv", &layout).ok());
             layout.controls.pop_back();
             ASSERT_TRUE(WriteLayoutFile(db + ".qv", layout).ok());
         },
         "problem: definition: 4 fields, the data file 5\n"},
        {"junk after the last picture",
         [&] { WriteBytes(db + ".qvn", ReadBytes(db + ".qvn") + "junk"); },
         "problem: bitmap store: the entries end at byte "},
        {"two pictures under one identifier",
         [&] {
             // Two entries are written with the same identifier 77, which is what the store check
             // rejects.
             const RgbImage image = SamplePicture(4, 4);
             const ChangedBitmap twice[] = {{77, &image}, {77, &image}};
             WriteNewBitmaps(db + ".qvn", twice, [](const std::string&) {});
         },
         "problem: bitmap store: two pictures under the identifier 77\n"},
        {"a missing store", [&] { std::filesystem::remove(db + ".qvn"); },
         "problem: bitmap store: " + db + ".qvn cannot be read\n"},
    };
    // Taken once, after SetUp. Each fault begins by writing every file back from it.
    const auto pristine = Snapshot();
    for (const Fault& fault : faults) {
        for (const auto& [name, bytes] : pristine) WriteBytes(Path(name), bytes);
        fault.plant();
        Outcome outcome = Run({"check", db});
        EXPECT_EQ(outcome.status, 1) << fault.name;
        EXPECT_NE(outcome.out.find(fault.problem), std::string::npos) << fault.name << "\n"
                                                                      << outcome.out;
        // Whatever the fault, stderr carries exactly one line, and that line names the database by
        // its data file.
        ASSERT_EQ(outcome.ErrLines().size(), 1u) << fault.name;
        EXPECT_NE(outcome.err.find(" found in " + db + ".DB"), std::string::npos);
    }
}

// Every command on damaged files: no crash, a status of 0 or 1, one line for a failure, and a
// command that changes records changes nothing it does not report.
TEST_F(CheckTest, DamagedFilesAreReportedNeverTrusted) {
    // Import input for the import command: one tab-separated record with a control byte in one
    // field.
    WriteBytes(Path("in.txt"), std::string("X\tY\tZ\t\x01\t0\t"));
    const std::vector<std::vector<std::string>> commands = {
        {"check", db},
        {"info", db},
        {"list", db},
        {"list", db, "--index", "Physical Index"},
        {"find", db, "Alan"},
        {"export", db, Path("out.txt")},
        {"index", "list", db},
        {"add", db, "Bo", "B", "C", "1", "@" + Path("p.bmp")},
        {"delete", db, "Ada", "Lovelace", "London", "1", "0"},
        {"import", db, Path("in.txt")},
        {"index", "define", db, "Town", "City", "Last_name"},
        {"reindex", db},
    };
    // Kept in step with `commands` by position: true for add, delete, import and index define, the
    // commands that change records.
    const bool changes[] = {false, false, false, false, false, false,
                            false, true,  true,  true,  true,  false};
    const auto pristine = Snapshot();
    const std::vector<std::string> files = {"people.DB", "people.IDX", "people.qv", "people.qvn"};
    // A fixed seed makes the 24 rounds of damage the same on every run.
    std::mt19937 random(2024);
    for (int round = 0; round < 24; ++round) {
        for (const auto& [name, bytes] : pristine) WriteBytes(Path(name), bytes);
        const std::string victim = Path(files[random() % files.size()]);
        std::string bytes = ReadBytes(victim);
        // One round in three cuts the file to a random length from 0 up to its full size.
        // Otherwise 1 to 6 random bytes are overwritten. The empty check keeps the modulo away
        // from zero.
        if (random() % 3 == 0) {
            bytes.resize(random() % (bytes.size() + 1));
        } else {
            for (int n = 1 + random() % 6; n > 0 && !bytes.empty(); --n) {
                bytes[random() % bytes.size()] = static_cast<char>(random());
            }
        }
        WriteBytes(victim, bytes);
        // Each command starts from these same damaged bytes. The restore loop only borrows
        // pristine's file names.
        const auto damaged = Snapshot();
        for (size_t c = 0; c < commands.size(); ++c) {
            for (const auto& [file, content] : pristine) WriteBytes(Path(file), damaged.at(file));
            const std::string name = std::to_string(round) + " " + victim + " " + commands[c][0];
            Outcome outcome = Run(commands[c]);
            ASSERT_TRUE(outcome.status == 0 || outcome.status == 1) << name;
            // A status of 0 means the command got through the damage; only failures are examined
            // further.
            if (outcome.status == 0) continue;
            ASSERT_EQ(outcome.ErrLines().size(), 1u) << name << "\n" << outcome.err;
            const std::string& line = outcome.err;
            // A failure line that says a record was added or deleted, or that something changed in
            // part, reports its change. Otherwise a changing command must leave every file as
            // damaged.
            const bool reported = line.find(" was added") != std::string::npos ||
                                  line.find(" was deleted") != std::string::npos ||
                                  line.find("changed in part") != std::string::npos;
            if (changes[c] && !reported) {
                std::vector<std::string> changed = Changed(Snapshot(), damaged);
                // Export writes out.txt as its own output, so that file does not count as a
                // change.
                std::erase(changed, std::string("out.txt"));
                EXPECT_TRUE(changed.empty()) << name << "\n" << line;
            }
        }
    }
}

}  // namespace
