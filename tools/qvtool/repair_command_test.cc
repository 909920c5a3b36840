/*
 * Tests qvtool repair on a database of four people, three of them with a picture, with a ByCity
 * index. Each test damages the files directly or leaves a change half made. It then runs repair
 * and checks the summary text, which records are listed and that check passes again. A last test
 * covers a header that cannot be salvaged, where repair must fail without moving any file aside.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/little_endian.h"
#include "engine/isam/isam.h"
#include "engine/isam/isamcheck.h"
#include "qvtool_test_util.h"

namespace {

class RepairTest : public QvtoolTest {
protected:
    void SetUp() override {
        db_ = MakePeople();
        // All three pictured people name the same .bmp file, yet each is given a picture of its
        // own when added.
        const std::string picture = WritePicture("picture.bmp", 16, 12);
        for (const std::vector<std::string>& person : std::vector<std::vector<std::string>>{
                 {"Ada", "Lovelace", "London", "1", "@" + picture},
                 {"Grace", "Hopper", "Arlington", "1", "@" + picture},
                 {"Edsger", "Dijkstra", "Nuenen", "0", ""},
                 {"Barbara", "Liskov", "Boston", "1", "@" + picture}}) {
            std::vector<std::string> args = {"add", db_};
            args.insert(args.end(), person.begin(), person.end());
            Ok(args);
        }
        Ok({"index", "define", db_, "ByCity", "City"});
    }

    // The offsets of the data file's blocks.
    std::vector<size_t> Blocks(const std::string& bytes) const {
        std::vector<size_t> blocks;
        // Each block begins with a signed 16-bit length word, and the block's bytes follow the
        // word. For example, a length of 20 puts the first block at byte 24, and a word of -30
        // there puts the next block at byte 56.
        size_t p = 4 + GetU16(reinterpret_cast<const uint8_t*>(bytes.data()));
        // Stops once fewer than two bytes are left for another length word.
        while (p + 2 <= bytes.size()) {
            blocks.push_back(p);
            int16_t word = GetI16(reinterpret_cast<const uint8_t*>(bytes.data() + p));
            // The word's sign is ignored for the length.
            p += 2 + size_t(word < 0 ? -word : word);
        }
        return blocks;
    }

    std::vector<std::string> FirstNames() {
        std::vector<std::string> names;
        for (const std::string& row : Rows(Ok({"list", db_, "--tsv"}))) {
            // Keeps only the first tab-separated column, the first name.
            names.push_back(row.substr(0, row.find('\t')));
        }
        return names;
    }

    std::string db_;
};

TEST_F(RepairTest, DamagedBlocksAreSkippedAndEveryOtherRecordKept) {
    const std::string data = Path("people.DB");
    std::string bytes = ReadBytes(data);
    const std::vector<size_t> blocks = Blocks(bytes);
    // One block for each person, in the order added, so blocks[1] is Grace's and blocks[3] is
    // Barbara's.
    ASSERT_EQ(blocks.size(), 4u);
    // Grace's length word runs past the end; garbage in the middle of Barbara's block.
    bytes[blocks[1]] = '\xff';
    // Read little-endian, the bytes 0xff 0x7f make the word 32767, far past the end of the file.
    bytes[blocks[1] + 1] = '\x7f';
    bytes.replace(blocks[3] + 3, 4, "\0\0\0\0", 4);
    WriteBytes(data, bytes);
    EXPECT_NE(Run({"check", db_}).status, 0);

    const std::string out = Ok({"repair", db_});
    // Grace and Barbara are dropped, so Ada and Edsger are the 2 records salvaged.
    EXPECT_NE(out.find("salvaged 2 records; dropped"), std::string::npos) << out;
    EXPECT_NE(out.find("at 2 places"), std::string::npos) << out;
    // Edsger has no picture, so only Ada's is still named by a record.
    EXPECT_NE(out.find("kept 1 pictures"), std::string::npos) << out;
    EXPECT_NE(out.find("indexes: Primary ByCity"), std::string::npos) << out;
    EXPECT_EQ(Run({"check", db_}).status, 0) << Run({"check", db_}).out;
    EXPECT_EQ(FirstNames(), (std::vector<std::string>{"Ada", "Edsger"}));
    // The damaged files are moved aside with a ".damaged" suffix, byte for byte as damaged.
    EXPECT_EQ(ReadBytes(data + ".damaged"), bytes);
    EXPECT_TRUE(std::filesystem::exists(Path("people.IDX.damaged")));
    EXPECT_TRUE(std::filesystem::exists(Path("people.qvn.damaged")));
    // The repaired database takes changes again.
    Ok({"add", db_, "Alan", "Kay", "Boston", "0", ""});
    EXPECT_EQ(Ok({"list", db_, "--index", "ByCity", "--tsv"}).find("Kay") != std::string::npos,
              true);
}

TEST_F(RepairTest, AnIndexFileThatCannotBeReadGetsPrimaryAlone) {
    // Records survive, but the index definitions are lost, so only Primary is rebuilt.
    WriteBytes(Path("people.IDX"), "garbage");
    const std::string out = Ok({"repair", db_});
    EXPECT_NE(out.find("salvaged 4 records\n"), std::string::npos) << out;
    EXPECT_NE(out.find("indexes: Primary\n"), std::string::npos) << out;
    EXPECT_EQ(FirstNames(), (std::vector<std::string>{"Ada", "Barbara", "Edsger", "Grace"}));
    EXPECT_EQ(Run({"check", db_}).status, 0);
}

// A change that a crash left half made is undone before the records are salvaged.
TEST_F(RepairTest, AChangeLeftHalfMadeIsUndoneFirst) {
    // The child adds a record and leaves by `_exit` without ending the change, which leaves the
    // journal people.qvj behind.
    const pid_t pid = fork();
    if (pid == 0) {
        IsamDatabase* db = isamopen(db_.c_str());
        const char* fields[] = {"Zoe", "Zed", "Zurich", "1", "0", nullptr};
        if (db != nullptr) isamadd(db, nullptr, fields);
        _exit(0);  // before the change ends
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The journal file shows that the change was left half made.
    ASSERT_TRUE(std::filesystem::exists(Path("people.qvj")));

    const std::string out = Ok({"repair", db_});
    // Four records, so the half-added Zoe is gone and no one else is lost.
    EXPECT_NE(out.find("salvaged 4 records\n"), std::string::npos) << out;
    EXPECT_NE(out.find("indexes: Primary ByCity"), std::string::npos) << out;
    EXPECT_EQ(FirstNames(), (std::vector<std::string>{"Ada", "Barbara", "Edsger", "Grace"}));
    EXPECT_EQ(Run({"check", db_}).status, 0);
}

TEST_F(RepairTest, AHeaderWithoutFieldNamesCannotBeRepaired) {
    // Four bytes only, too short to hold any field names.
    WriteBytes(Path("people.DB"), std::string("\x05\x00\x02\x00", 4));
    const Outcome outcome = Run({"repair", db_});
    EXPECT_ONE_LINE_FAILURE(outcome, "repair");
    EXPECT_NE(outcome.err.find("nothing can be salvaged"), std::string::npos);
    // With nothing to salvage, no file is moved aside.
    EXPECT_FALSE(std::filesystem::exists(Path("people.DB.damaged")));
}

}  // namespace
