// Every write command, interrupted at every file call: killed just before it, or with that call
// failing. Each command runs in a child process on a fresh copy of a small database with pictures;
// afterwards the database is opened (which undoes an interrupted change) and must pass the
// checker, hold exactly the records of before or of after the command with every named picture in
// the store, and a command that said it succeeded must have done all of it.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>

#include "app/model/bitmaps/bitmap_store.h"
#include "app/model/records/field_strings.h"
#include "engine/isam/isamcheck.h"
#include "testsupport/fault_injection.h"
#include "database_access.h"
#include "qvtool_test_util.h"

namespace {

// What a database holds, as a user sees it: its indexes, and its records with every picture by
// its content (identifiers of new pictures depend on the clock).
struct Contents {
    // Any problem makes operator== false, even when both sides hold the same problem, so a damaged
    // database never equals before or after.
    std::string problem;  // why the database is not usable; empty when it is
    std::vector<std::string> indexes;
    std::multiset<std::string> records;

    bool operator==(const Contents& other) const {
        return problem.empty() && other.problem.empty() && indexes == other.indexes &&
               records == other.records;
    }
};

// Reduces a stored picture to width, height and pixel bytes, so the same picture under a new
// identifier still compares equal. Returns "" when the picture is not found or cannot be read.
std::string PictureContent(const std::string& store, int32_t id) {
    StoredBitmapPlace place = FindStoredBitmap(store, id, [](const std::string&) {});
    if (!place.found) return "";
    std::string failure;
    std::optional<RgbImage> image =
        ReadStoredBitmap(store, place.used, place.offset, [&](const std::string& text) {
            failure = text;
        });
    if (!image) return "";
    return std::to_string(image->width) + "x" + std::to_string(image->height) + ":" +
           std::string(image->pixels.begin(), image->pixels.end());
}

Contents ReadContents(const std::string& name) {
    Contents contents;
    {
        Database db;
        std::string error;
        if (!db.Open(name, Database::kRead, &error)) {
            contents.problem = "does not open: " + error;
            return contents;
        }
        if (!db.indexProblem().empty()) {
            contents.problem = db.indexProblem();
            return contents;
        }
        // The name list ends at a null entry. Each line is the index name followed by its fields,
        // and the lines are sorted so that their order does not matter.
        for (const char** index = isamindexnames(db.handle()); index && *index; ++index) {
            std::string line = *index;
            IsamIndex* idx = isamgetindex(db.handle(), *index);
            for (const char** field = isamindexfields(db.handle(), idx); field && *field; ++field) {
                line += std::string(" ") + *field;
            }
            contents.indexes.push_back(line);
        }
        std::sort(contents.indexes.begin(), contents.indexes.end());
        IsamIndex* physical = db.Index(kIsamPhysicalIndex, &error);
        IsamIndex* primary = db.Index(kPrimaryIndex, &error);
        size_t byPrimary = 0;
        // The records are walked in physical order and counted through Primary. The && chain skips
        // the Primary walk if the physical one fails.
        bool walked = physical != nullptr && primary != nullptr &&
                      db.ForEach(
                          physical,
                          [&](const std::vector<std::string>& record) {
                              std::string text;
                              for (size_t i = 0; i < record.size(); ++i) {
                                  std::string value = record[i];
                                  // An identifier of 0 means the field holds no picture, so it is
                                  // kept as it is.
                                  if (db.kinds()[i] == FieldKind::kBitmap &&
                                      BitmapIdentifier(value) != 0) {
                                      value = PictureContent(db.files().store,
                                                             BitmapIdentifier(value));
                                      if (value.empty()) contents.problem = "a picture is missing";
                                  }
                                  // The 0x1f separator keeps field boundaries: ("ab", "c") and
                                  // ("a", "bc") give different texts.
                                  text += value + '\x1f';
                              }
                              // A multiset, because two records may be identical.
                              contents.records.insert(text);
                              return true;
                          },
                          &error) &&
                      db.ForEach(
                          primary,
                          [&](const std::vector<std::string>&) {
                              ++byPrimary;
                              return true;
                          },
                          &error);
        if (!walked) contents.problem = "cannot be read: " + error;
        // For example, 5 records read physically but 4 through Primary gives "Primary holds 4 of 5
        // records".
        if (walked && byPrimary != contents.records.size()) {
            contents.problem = "Primary holds " + std::to_string(byPrimary) + " of " +
                               std::to_string(contents.records.size()) + " records";
        }
    }
    IsamCheckResult check = isamcheck(name.c_str());
    // The checker's first problem is used only when nothing else has been found.
    if (!check.ok() && contents.problem.empty()) contents.problem = check.problems.front();
    return contents;
}

// What one run of a command in a child process came to.
struct ChildRun {
    // True when the child died by a signal; status is then -1.
    bool killed = false;
    int status = 0;
    // File calls the child made, read back through Shared.
    int64_t calls = 0;
    bool injected = false;
};

// Lives in an anonymous shared mapping, so what the child writes after fork is seen by the parent.
struct Shared {
    int64_t calls;
    bool injected;
};

ChildRun RunChild(const std::string& directory, FaultMode mode, int64_t at,
                  const std::function<int()>& command) {
    // Static, so it is mapped once and reused by every RunChild; it is reset on each call.
    static Shared* shared = static_cast<Shared*>(
        mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    *shared = Shared{0, false};
    // Flushing before fork leaves no buffered stdio output to be copied into the child.
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        // Faults are armed only in the child, so the parent's own file calls are neither counted
        // nor failed.
        ArmFaults(directory, mode, at);
        // Stays 99 if the command throws.
        int status = 99;
        // Nothing may leave the child but its exit status: it shares the test's files.
        try {
            status = command();
        } catch (...) {
        }
        // Copied out before _exit, since the child's own memory goes with it.
        shared->calls = FaultCalls();
        shared->injected = FaultInjected();
        _exit(status);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    ChildRun run;
    run.killed = WIFSIGNALED(wstatus);
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    run.calls = shared->calls;
    // A killed child never reaches the writes to Shared, so being killed counts as injected.
    run.injected = shared->injected || run.killed;
    return run;
}

// Tallies of one command under one kind of fault.
struct Tally {
    int points = 0;
    // Counted once per interruption point.
    int damaged = 0;         // unusable, failing the checker, a picture missing, or neither
                             // before nor after
    int silentSuccess = 0;   // said it succeeded but did not do it all
    int reportedFailure = 0; // said it failed
    std::vector<std::string> examples;
};

class CrashTest : public QvtoolTest {
protected:
    // Builds the base database: 6 people, three of them with pictures and two sharing one file,
    // plus a ByCity index. A delete then leaves 5 records.
    void SetUp() override {
        std::filesystem::create_directory(Path("base"));
        std::filesystem::create_directory(Path("work"));
        picture_ = WritePicture("base/picture.bmp", 16, 12);
        other_ = WritePicture("base/other.bmp", 12, 16);
        base_ = MakePeople("base/people");
        const std::vector<std::vector<std::string>> people = {
            {"Ada", "Lovelace", "London", "1", "@" + picture_},
            {"alan", "Turing", "Wilmslow", "0", ""},
            {"Grace", "Hopper", "Arlington", "1", "@" + other_},
            {"Alan", "Kay", "Boston", "0", ""},
            {"Edsger", "Dijkstra", "Nuenen", "1", "@" + picture_},
            {"Barbara", "Liskov", "Boston", "1", ""},
        };
        for (const auto& person : people) {
            std::vector<std::string> args = {"add", base_};
            args.insert(args.end(), person.begin(), person.end());
            Ok(args);
        }
        Ok({"index", "define", base_, "ByCity", "City"});
        // A free block in the data file and a released picture in the store.
        Ok({"delete", base_, "Alan", "Kay", "Boston", "0", BitmapFieldString(0)});
        db_ = Path("work/people");
    }

    // Empties work, then copies only base files named "people.*". The picture and import files
    // stay in base, where the commands read them.
    void FreshCopy() {
        for (const auto& entry : std::filesystem::directory_iterator(Path("work"))) {
            std::filesystem::remove_all(entry.path());
        }
        for (const auto& entry : std::filesystem::directory_iterator(Path("base"))) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("people.", 0) == 0) {
                std::filesystem::copy_file(entry.path(), Path("work/" + name));
            }
        }
    }

    // Runs qvtool in-process with its output discarded; only the status counts.
    static int Qvtool(const std::vector<std::string>& args, const std::string& input = "") {
        std::istringstream in(input);
        std::ostringstream out, err;
        return RunQvtool(args, in, out, err);
    }

    // Runs `command` at every file call of its faultless run, killed there and failing there.
    void Interrupt(const std::string& name, const std::function<int()>& command) {
        // Two fresh copies: one for reading `before`, and one for the counting run, which changes
        // the files.
        FreshCopy();
        const Contents before = ReadContents(db_);
        ASSERT_EQ(before.problem, "");
        FreshCopy();
        // The kCount run counts the command's file calls, which bounds the interruption points.
        const ChildRun clean = RunChild(Path("work"), FaultMode::kCount, 0, command);
        ASSERT_EQ(clean.status, 0) << name;
        const Contents after = ReadContents(db_);
        ASSERT_EQ(after.problem, "") << name;
        // A command that changed nothing would match `before` at every point and prove nothing.
        ASSERT_FALSE(after == before) << name << " changes nothing";
        for (FaultMode mode : {FaultMode::kKill, FaultMode::kFail}) {
            Tally tally;
            for (int64_t at = 1; at <= clean.calls; ++at) {
                FreshCopy();
                const ChildRun run = RunChild(Path("work"), mode, at, command);
                const Contents now = ReadContents(db_);
                ++tally.points;
                const bool success = !run.killed && run.status == 0;
                std::string fault;
                // The problem is tested first, because a database with a problem equals neither
                // before nor after.
                if (!now.problem.empty()) {
                    fault = now.problem;
                } else if (!(now == before) && !(now == after)) {
                    fault = "neither before nor after";
                }
                if (!fault.empty()) ++tally.damaged;
                // Only a run that was not killed and exited with 0 counts as a success, and it
                // must match `after` exactly.
                if (success && !(now == after)) {
                    ++tally.silentSuccess;
                    if (fault.empty()) fault = "success reported, not done";
                }
                if (!run.killed && run.status != 0) ++tally.reportedFailure;
                // At most three examples are kept for the failure message.
                if (!fault.empty() && tally.examples.size() < 3) {
                    tally.examples.push_back("call " + std::to_string(at) + ": " + fault);
                }
            }
            const char* how = mode == FaultMode::kKill ? "killed" : "failing";
            std::printf("%-13s %-8s %4d points  %3d damaged  %3d silent successes  %3d reported "
                        "failures\n",
                        name.c_str(), how, tally.points, tally.damaged, tally.silentSuccess,
                        tally.reportedFailure);
            EXPECT_EQ(tally.damaged, 0) << name << " " << how << ": "
                                        << ::testing::PrintToString(tally.examples);
            EXPECT_EQ(tally.silentSuccess, 0) << name << " " << how << ": "
                                              << ::testing::PrintToString(tally.examples);
        }
    }

    std::string base_;
    std::string db_;
    std::string picture_;
    std::string other_;
};

TEST_F(CrashTest, Add) {
    Interrupt("add", [&] {
        return Qvtool({"add", db_, "Zoe", "Zed", "Zurich", "1", "@" + other_});
    });
}

// With --sync every change is synced: a failing fsync fails the command too.
TEST_F(CrashTest, AddSynced) {
    Interrupt("add --sync", [&] {
        // "--sync" goes before the command word.
        return Qvtool({"--sync", "add", db_, "Zoe", "Zed", "Zurich", "1", "@" + other_});
    });
}

TEST_F(CrashTest, AddWithoutPicture) {
    Interrupt("add", [&] { return Qvtool({"add", db_, "Al", "B", "C", "0", ""}); });
}

TEST_F(CrashTest, Modify) {
    // A record made longer moves; one made shorter gives its tail back.
    for (const std::string city : {"Arlington, Virginia, in the United States", "A"}) {
        Interrupt("modify", [&] {
            Database db;
            std::string error;
            if (!db.Open(db_, Database::kChange, &error)) return 1;
            IsamIndex* primary = db.Index(kPrimaryIndex, &error);
            std::vector<std::string> record;
            // `at` holds the last ISAM result, where 1 means success. The walk ends at Grace, at
            // the end of the index, or on an error.
            int at = isamfirst(db.handle(), primary);
            while (at == 1 && (at = db.ReadCurrent(primary, &record)) == 1 && record[0] != "Grace") {
                at = isamnext(db.handle(), primary);
            }
            // Not finding Grace fails the command before anything is changed.
            if (at != 1) return 1;
            record[2] = city;
            std::vector<const char*> fields;
            for (const std::string& field : record) fields.push_back(field.c_str());
            if (isamupdate(db.handle(), primary, fields.data()) != 1) return 1;
            // The status comes from the flush, so an update that was never flushed is not reported
            // as a success.
            return isamflush(db.handle()) == 1 ? 0 : 1;
        });
    }
}

TEST_F(CrashTest, DeleteAllRecords) {
    Interrupt("delete all", [&] {
        Database db;
        std::string error;
        // The records are cleared first and the store is cut to zero length after, since the
        // emptied database names no pictures.
        if (!db.Open(db_, Database::kChange, &error) || !ClearRecords(db.handle())) return 1;
        std::error_code failure;
        std::filesystem::resize_file(db.files().store, 0, failure);
        return failure ? 1 : 0;
    });
}

TEST_F(CrashTest, Delete) {
    // The delete command is given all five fields, including Grace's stored picture field, which
    // is read here from a fresh copy.
    FreshCopy();
    std::string photo;
    {
        Database db;
        std::string error;
        ASSERT_TRUE(db.Open(db_, Database::kRead, &error)) << error;
        ASSERT_TRUE(db.ForEach(
            db.Index(kIsamPhysicalIndex, &error),
            [&](const std::vector<std::string>& record) {
                if (record[0] == "Grace") photo = record[4];
                return true;
            },
            &error));
    }
    // Grace was added with a picture, so her field must name a nonzero identifier.
    ASSERT_NE(BitmapIdentifier(photo), 0);
    Interrupt("delete", [&] {
        return Qvtool({"delete", db_, "Grace", "Hopper", "Arlington", "1", photo});
    });
}

TEST_F(CrashTest, Import) {
    // A CSV header, CRLF line ends, and two rows naming picture files with "@".
    const std::string text = "First_name,Last_name,City,Member,Photo\r\n"
                             "Ann,Bee,Cork,1,@" + picture_ + "\r\n"
                             "Cy,Dee,Eton,0,\r\n"
                             "Flo,Gee,Hull,1,@" + other_ + "\r\n";
    WriteBytes(Path("base/import.csv"), text);
    Interrupt("import", [&] { return Qvtool({"import", "--csv", db_, Path("base/import.csv")}); });
}

TEST_F(CrashTest, DefineIndex) {
    Interrupt("index define", [&] {
        return Qvtool({"index", "define", db_, "ByLast", "Last_name"});
    });
}

TEST_F(CrashTest, Reindex) {
    Interrupt("reindex", [&] { return Qvtool({"reindex", db_}); });
}

// A read that fails is an error, never the end of the records: an export either writes every
// record or says that it failed.
TEST_F(CrashTest, ExportWritesEveryRecordOrFails) {
    FreshCopy();
    const std::string file = Path("base/export.txt");
    const auto exportAll = [&] {
        return Qvtool({"export", "--index", "Physical Index", db_, file});
    };
    const ChildRun clean = RunChild(Path("work"), FaultMode::kCount, 0, exportAll);
    ASSERT_EQ(clean.status, 0);
    // The faultless run's output is the reference each failing run is compared with.
    const std::string all = ReadBytes(file);
    int silent = 0;
    for (int64_t at = 1; at <= clean.calls; ++at) {
        // Removed before each run, so a file left by an earlier run cannot pass for this run's
        // output.
        std::filesystem::remove(file);
        const ChildRun run = RunChild(Path("work"), FaultMode::kFail, at, exportAll);
        // Only runs that exit with 0 are checked; a reported failure may leave any partial file.
        if (run.status == 0 && ReadBytes(file) != all) ++silent;
    }
    std::printf("%-13s %-8s %4lld points  %3d silent successes\n", "export", "failing",
                static_cast<long long>(clean.calls), silent);
    EXPECT_EQ(silent, 0);
}

}  // namespace
