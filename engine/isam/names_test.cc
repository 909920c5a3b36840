#include "names.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "testsupport/temp_dir.h"
#include "frame.h"

namespace {

// Current drive E: with the current directory \WORK\SUB.
DriveState workdrive() {
    DriveState drives;
    // Index 4 is E:, and the directory is stored without its leading backslash, as DriveState
    // expects.
    drives.current = 'E' - 'A';
    drives.directory['E' - 'A'] = "WORK\\SUB";
    return drives;
}

std::string drivefile(const char* name, const char* extension, const DriveState& drives) {
    char result[kDriveNameCapacity];
    return drivefilename(name, extension, drives, result) ? result : "<none>";
}

TEST(IsamDriveNames, FileNamesOfTheWorkExamples) {
    struct Case {
        const char* name;
        const char* extension;
        const char* expected;
    };
    const Case cases[] = {
        {"data", ".DB", "E:\\WORK\\SUB\\DATA.DB"},
        {"data", ".IDX", "E:\\WORK\\SUB\\DATA.IDX"},
        {"d:\\x\\addr.qv", ".DB", "D:\\X\\ADDR.DB"},
        {"..\\addr", ".DB", "E:\\WORK\\ADDR.DB"},
        {".\\addr", ".DB", "E:\\WORK\\SUB\\ADDR.DB"},
        {"e:addr.qv", ".IDX", "E:\\WORK\\SUB\\ADDR.IDX"},
        {"..\\..\\top", ".DB", "E:\\TOP.DB"},
        {"x\\y.z", ".DB", "E:\\WORK\\SUB\\X\\Y.DB"},
        {"\\abs\\file.", ".DB", "E:\\ABS\\FILE.DB"},
        {"12345678.123", ".DB", "E:\\WORK\\SUB\\12345678.DB"},
        // A dot in a directory is no extension: it is appended.
        {"\\dir.ext\\noext", ".DB", "E:\\DIR.EXT\\NOEXT.DB"},
    };
    // For example, "..\addr" resolves "\WORK\SUB\" up one level to "\WORK\" and so gives
    // E:\WORK\ADDR.DB, while "12345678.123" keeps its eight-character base and has ".123"
    // replaced.
    DriveState drives = workdrive();
    for (const Case& c : cases) {
        EXPECT_EQ(drivefile(c.name, c.extension, drives), c.expected) << c.name;
    }
}

TEST(IsamDriveNames, NamesThatCannotBeMade) {
    DriveState drives = workdrive();
    // C: is current but no directory is set, so its directory is the root, and ".." from there
    // fails.
    DriveState root;
    root.current = 'C' - 'A';
    // The 63-character directory sits exactly at the limit for the directory as written; at 64 it
    // is refused.
    const std::string longdir = "\\" + std::string(61, 'D') + "\\";     // 63 characters
    const std::string toolongdir = "\\" + std::string(62, 'D') + "\\";  // 64 characters
    EXPECT_EQ(drivefile("abcdefghi", ".DB", drives), "<none>");     // base of 9
    EXPECT_EQ(drivefile("addr.abcd", ".DB", drives), "<none>");     // extension of 4
    EXPECT_EQ(drivefile("ab:c", ".DB", drives), "<none>");          // ":" not second
    EXPECT_EQ(drivefile("..\\addr", ".DB", root), "<none>");        // above the root
    // Q: has no directory set, so it is its root, and ".." has nowhere to go.
    EXPECT_EQ(drivefile("q:..\\addr", ".DB", drives), "<none>");    // Q:'s directory is its root
    EXPECT_EQ(drivefile((toolongdir + "a").c_str(), ".DB", drives), "<none>");
    EXPECT_EQ(drivefile((longdir + "a").c_str(), ".DB", drives), "E:" + longdir + "A.DB");
}

TEST(IsamDriveNames, LimitsOfTheAbsoluteDirectoryAndTheWhole) {
    DriveState drives;
    drives.current = 'E' - 'A';
    // Stored as 62 characters, the resolved directory "\" + 62 + "\" is exactly the 64-character
    // limit, so the plain name "a" still fits.
    std::string current(62, 'C');  // "\" + 62 + "\" = 64 characters
    drives.directory['E' - 'A'] = current.c_str();
    char result[kDriveNameCapacity];
    EXPECT_TRUE(drivefilename("a", ".DB", drives, result));
    EXPECT_EQ(std::string(result), "E:\\" + current + "\\A.DB");
    // Adding "SUB\" makes the resolved directory 64 + 4 = 68 characters.
    EXPECT_FALSE(drivefilename("sub\\a", ".DB", drives, result));  // 68 characters of directory
    // 2 + 64 + 8 + 4 = 78 characters: one more than the normal form may hold.
    EXPECT_FALSE(drivefilename("abcdefgh.qvx", ".DB", drives, result));
    // 2 + 64 + 8 + 3 = 77 characters fits the normal form, and ".DB" replacing ".QV" keeps the
    // file name within 79.
    EXPECT_TRUE(drivefilename("abcdefgh.qv", ".DB", drives, result));
    char small[12];
    // "D:\X\ADD.QV" has 11 characters, so it needs 12 bytes with the NUL.
    EXPECT_FALSE(normalisename("d:\\x\\add.qv", 11, drives, small));
    EXPECT_TRUE(normalisename("d:\\x\\add.qv", 12, drives, small));
    EXPECT_STREQ(small, "D:\\X\\ADD.QV");
}

TEST(IsamSetExtension, LastDotInDriveFormFirstDotInAHostPath) {
    char result[64];
    // In drive form only the last dot of the last component starts the extension. In a host path
    // it is the first dot after the last slash, so "addr.old.qv" loses ".old.qv".
    ASSERT_TRUE(setextension("E:\\A.B\\C.D.E", ".DB", false, result, sizeof result));
    EXPECT_STREQ(result, "E:\\A.B\\C.D.DB");
    ASSERT_TRUE(setextension("/x.y/addr.old.qv", ".DB", true, result, sizeof result));
    EXPECT_STREQ(result, "/x.y/addr.DB");
    ASSERT_TRUE(setextension("/x.y/addr", ".IDX", true, result, sizeof result));
    EXPECT_STREQ(result, "/x.y/addr.IDX");
    // "/x.y/addr.IDX" has 13 characters, so 14 bytes are needed.
    EXPECT_FALSE(setextension("/x.y/addr", ".IDX", true, result, 13));
    EXPECT_TRUE(setextension("/x.y/addr", ".IDX", true, result, 14));
}

// The host tests run in a temporary current directory.
class IsamHostNames : public ::testing::Test {
protected:
    // The process's current directory is changed. Relative host names and the drive form's C: both
    // depend on it, and TearDown puts it back for later tests.
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
    }
    void TearDown() override { std::filesystem::current_path(previous_); }
    std::string path(const std::string& name) const {
        // canonical resolves any symlinks in the temporary directory's path, as the current
        // directory the code reads does.
        return std::filesystem::canonical(dir_.path()).string() + "/" + name;
    }
    static std::string take(char* name) {
        std::string s = name == nullptr ? "<none>" : name;
        delete[] name;
        return s;
    }

    TempDir dir_;
    std::filesystem::path previous_;
};

TEST_F(IsamHostNames, PathsAreAbsoluteAndNormalised) {
    std::filesystem::create_directory(dir_.path() / "sub");
    EXPECT_EQ(take(datafilename("addr.qv")), path("addr.DB"));
    EXPECT_EQ(take(indexfilename("sub/../sub/./addr.qv")), path("sub/addr.IDX"));
    // The first dot of "addr.v1.qv" starts the extension, leaving "addr.DB".
    EXPECT_EQ(take(datafilename(path("sub/addr.v1.qv").c_str())), path("sub/addr.DB"));
    // The dot in "dir.v2" is in a directory, so ".DB" is appended. The directory does not exist
    // and keeps its spelling.
    EXPECT_EQ(take(datafilename("dir.v2/addr")), path("dir.v2/addr.DB"));
    EXPECT_EQ(take(datafilename(std::string(100, 'n').c_str())),
              path(std::string(100, 'n') + ".DB"));  // no 8.3 limits
}

TEST_F(IsamHostNames, NamesWithoutAFileComponentAreRefused) {
    // Each name, made absolute and normalised, ends in a separator or is empty, so no file
    // component remains.
    for (const char* name : {"", "sub/", ".", "..", "a/.."}) {
        isamerrno = 0;
        EXPECT_EQ(take(datafilename(name)), "<none>") << name;
        EXPECT_EQ(isamerrno, kIsamErrName) << name;
    }
}

TEST_F(IsamHostNames, ExistingFilesAreMatchedWithoutRegardToCase) {
    std::filesystem::create_directory(dir_.path() / "Data");
    std::ofstream(dir_.path() / "Data" / "addr.db").put('x');
    // Both "data" and "ADDR.DB" are missing as spelled, so the entries "Data" and "addr.db" that
    // match ignoring case are used.
    EXPECT_EQ(take(datafilename("data/ADDR.QV")), path("Data/addr.db"));
    // A file that does not exist keeps the spelling it was given, in the directory found.
    EXPECT_EQ(take(indexfilename("DATA/ADDR.QV")), path("Data/ADDR.IDX"));
    // A name that exists as spelled is taken as it is.
    std::ofstream(dir_.path() / "Data" / "ADDR.DB").put('y');
    // ADDR.DB now exists exactly as spelled, so no directory search happens even though addr.db
    // also matches.
    EXPECT_EQ(take(datafilename("Data/ADDR.qv")), path("Data/ADDR.DB"));
}

TEST_F(IsamHostNames, DriveFormNamesLandInTheCurrentDirectory) {
    std::ofstream(dir_.path() / "addr.db").put('x');
    std::string here = path("");
    // ".\addr" is drive form on C:, which is the temporary directory. Its upper-case ADDR.DB
    // matches the existing addr.db.
    EXPECT_EQ(take(datafilename(".\\addr")), here + "addr.db");
    EXPECT_EQ(take(indexfilename("c:addr.qv")), here + "ADDR.IDX");
    // An extension of seven characters is over the limit of three, so no name is built.
    EXPECT_EQ(take(datafilename("c:addr.toolong")), "<none>");
}

TEST_F(IsamHostNames, TwoNamesOfOneFileAreTheSameFile) {
    std::ofstream(dir_.path() / "a.db").put('x');
    std::ofstream(dir_.path() / "b.db").put('y');
    // A hard link shares the inode, and stat follows the symlink to the same inode.
    std::filesystem::create_hard_link(dir_.path() / "a.db", dir_.path() / "link.db");
    std::filesystem::create_symlink(dir_.path() / "a.db", dir_.path() / "sym.db");
    EXPECT_TRUE(samefile(path("a.db").c_str(), path("link.db").c_str()));
    EXPECT_TRUE(samefile(path("sym.db").c_str(), path("a.db").c_str()));
    EXPECT_FALSE(samefile(path("a.db").c_str(), path("b.db").c_str()));
    // Equal strings match even though the file does not exist, while a different spelling of a
    // missing file fails stat.
    EXPECT_TRUE(samefile(path("none.db").c_str(), path("none.db").c_str()));
    EXPECT_FALSE(samefile(path("none.db").c_str(), path("NONE.db").c_str()));
}

}  // namespace
