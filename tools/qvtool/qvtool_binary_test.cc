// The program itself: its arguments reach the commands, its exit status is theirs, and a damaged
// database is reported by a status and a line, not a crash.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "qvtool_test_util.h"

namespace {

// Runs the built program through the shell, so that its real exit status and output streams are
// checked rather than the in-process result of RunQvtool.
class BinaryTest : public QvtoolTest {
protected:
    // Runs the program through the shell; stdin from `input`.
    Outcome Program(const std::vector<std::string>& args, const std::string& input = "") {
        // Standard input always comes from a file, even an empty one, so the program never waits
        // on the terminal.
        WriteBytes(Path("stdin"), input);
        std::string line = Quoted(QVTOOL_PROGRAM);
        for (const std::string& arg : args) line += " " + Quoted(arg);
        line += " <" + Quoted(Path("stdin")) + " >" + Quoted(Path("stdout")) + " 2>" +
                Quoted(Path("stderr"));
        const int status = std::system(line.c_str());
        Outcome outcome;
        // A normal exit gives its status; death by a signal gives 128 plus the signal number, as
        // shells report it, so a crash cannot pass for 0, 1 or 2 (signal 6 gives 134).
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        outcome.out = ReadBytes(Path("stdout"));
        outcome.err = ReadBytes(Path("stderr"));
        return outcome;
    }

    static std::string Quoted(const std::string& arg) {
        std::string quoted = "'";
        // Inside single quotes the shell expands nothing; a quote in the argument closes the
        // quotes, adds an escaped quote and reopens them, so it's becomes 'it'\''s'.
        for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return quoted + "'";
    }
};

TEST_F(BinaryTest, ExitStatusAndStreamsAreTheCommands) {
    Outcome help = Program({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: qvtool [--sync] COMMAND", 0), 0u);
    Outcome listHelp = Program({"help", "list"});
    EXPECT_EQ(listHelp.out.rfind("usage: qvtool list DB [OPTIONS]", 0), 0u);
    EXPECT_EQ(Program({}).status, 2);
    EXPECT_EQ(Program({"frobnicate"}).err,
              "qvtool: unknown command frobnicate (see qvtool --help)\n");

    const std::string db = MakePeople();
    Outcome missing = Program({"list", Path("none")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err,
              "qvtool list: cannot open the database " + Path("none") +
                  ".DB: No such file or directory\n");
    Outcome imported = Program({"import", db, "-", "--csv"},
                               "First_name,Last_name,City,Member,Photo\nAda,L,X,1,0\n");
    EXPECT_EQ(imported.out, "imported 1 records\n");
    EXPECT_EQ(Program({"list", db}).out, "First_name|Last_name|City|Member|Photo\nAda|L|X|1|0\n");

    // Overwrites the index file with 2000 copies of one byte; check and list must then fail with
    // status 1 and one error line, not crash.
    WriteBytes(db + ".IDX", std::string(2000, '\x5A'));
    Outcome check = Program({"check", db});
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(check.err.rfind("qvtool check: ", 0), 0u);
    Outcome list = Program({"list", db});
    EXPECT_EQ(list.status, 1);
    EXPECT_EQ(list.err.find('\n'), list.err.size() - 1);
}

}  // namespace
