// A fixture that runs qvtool command lines in-process on a temporary directory, and the sample
// "people" database the tests share.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "examples/sample_picture.h"
#include "testsupport/temp_dir.h"
#include "qvtool.h"

// What one run of a command gave: its return status and all it wrote to the output and error
// streams.
struct Outcome {
    int status = 0;
    std::string out;
    std::string err;

    // Splits the error text at newlines; a final newline adds no empty entry, so a one-line
    // message gives exactly one.
    std::vector<std::string> ErrLines() const {
        std::vector<std::string> lines;
        std::istringstream in(err);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
};

// Reads a whole file in binary mode; a file that cannot be opened gives an empty string.
inline std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the file's contents with exactly these bytes, creating the file if needed.
inline void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

class QvtoolTest : public ::testing::Test {
protected:
    // Calls RunQvtool in-process with string streams, so `input` is what the command reads and
    // both outputs are captured.
    Outcome Run(std::vector<std::string> args, const std::string& input = "") {
        std::istringstream in(input);
        std::ostringstream out;
        std::ostringstream err;
        Outcome outcome;
        outcome.status = RunQvtool(args, in, out, err);
        outcome.out = out.str();
        outcome.err = err.str();
        return outcome;
    }

    // Runs a command that must succeed.
    std::string Ok(std::vector<std::string> args, const std::string& input = "") {
        // EXPECT, not ASSERT: a failing command marks the test failed but its output is still
        // returned; the message uses args[0], so `args` must not be empty.
        Outcome outcome = Run(args, input);
        EXPECT_EQ(outcome.status, 0) << args[0] << ": " << outcome.err;
        return outcome.out;
    }

    std::string Path(const std::string& name) const { return dir.file(name); }

    // The people database: First_name, Last_name, City, Member (check box), Photo (picture),
    // Primary on First_name.
    std::string MakePeople(const std::string& name = "people") {
        // Defines the form, then creates the database from it; the returned path has no extension
        // and is what the commands are given.
        const std::string definition = Path(name + ".qv");
        Ok({"form", "new", definition, "--title", "People", "--label", "Members", "--edit",
            "First name", "--edit", "Last name", "--edit", "City", "--check", "Member", "--bitmap",
            "Photo"});
        Ok({"create", definition});
        return Path(name);
    }

    // Adds four records; "alan" and "Alan" are equal keys under the case-blind Primary index,
    // which the list and find tests rely on.
    void AddPeople(const std::string& db) {
        const std::vector<std::vector<std::string>> people = {
            {"Ada", "Lovelace", "London", "1", "0"},
            {"alan", "Turing", "Wilmslow", "0", "0"},
            {"Grace", "Hopper", "Arlington", "1", "0"},
            {"Alan", "Kay", "Boston", "0", "0"},
        };
        for (const auto& person : people) {
            std::vector<std::string> args = {"add", db};
            args.insert(args.end(), person.begin(), person.end());
            Ok(args);
        }
    }

    std::string WritePicture(const std::string& name, int width, int height) {
        const std::vector<uint8_t> bytes = BmpFileBytes(SamplePicture(width, height));
        const std::string path = Path(name);
        WriteBytes(path, std::string(bytes.begin(), bytes.end()));
        return path;
    }

    // The bytes of every file in the directory, to show that a command changed nothing.
    std::map<std::string, std::string> Snapshot() const {
        std::map<std::string, std::string> files;
        // Reads each entry directly in the directory, not inside subdirectories, keyed by file
        // name.
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            files[entry.path().filename().string()] = ReadBytes(entry.path().string());
        }
        return files;
    }

    // The names of the files that differ between two snapshots.
    static std::vector<std::string> Changed(const std::map<std::string, std::string>& a,
                                            const std::map<std::string, std::string>& b) {
        std::vector<std::string> names;
        // First the names missing from `b` or holding other bytes there, then the names only `b`
        // has; each name appears at most once.
        for (const auto& [name, bytes] : a) {
            auto other = b.find(name);
            if (other == b.end() || other->second != bytes) names.push_back(name);
        }
        for (const auto& [name, bytes] : b) {
            if (a.count(name) == 0) names.push_back(name);
        }
        return names;
    }

    // Data rows of a plain listing, without the header row.
    std::vector<std::string> Rows(const std::string& listing) const {
        std::vector<std::string> rows;
        std::istringstream in(listing);
        std::string line;
        // Drops the header row; an empty listing gives no rows.
        std::getline(in, line);
        while (std::getline(in, line)) rows.push_back(line);
        return rows;
    }

    // Each fixture's files live in this temporary directory; Path names files in it.
    TempDir dir;
};

// A failure: status 1 (or `status`), and one line on the error stream naming the command.
#define EXPECT_ONE_LINE_FAILURE(outcome, command)                                                 \
    do {                                                                                          \
        EXPECT_NE((outcome).status, 0);                                                           \
        ASSERT_EQ((outcome).ErrLines().size(), 1u) << (outcome).err;                              \
        EXPECT_EQ((outcome).ErrLines()[0].rfind("qvtool " command ": ", 0), 0u) << (outcome).err; \
    } while (0)
