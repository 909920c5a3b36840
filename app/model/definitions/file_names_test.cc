/*
 * Tests the host-name helpers of file_names.h against a temporary directory: extension replacement
 * on plain strings, host names resolved against real entries and the working directory, and file
 * identity through case and symbolic links.
 */
#include "file_names.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "testsupport/temp_dir.h"

namespace {

TEST(FileNamesTest, ExtensionStartsAtTheFirstDotOfTheLastComponent) {
    struct Case {
        const char* path;
        const char* extension;
        const char* result;
    };
    const Case cases[] = {
        {"/home/ann/contacts.qv", ".qvn", "/home/ann/contacts.qvn"},
        {"/home/ann/contacts", ".qv", "/home/ann/contacts.qv"},
        {"/home/ann/contacts.old.qv", ".DB", "/home/ann/contacts.DB"},
        {"/home/ann.v2/contacts", ".qv", "/home/ann.v2/contacts.qv"},
        {"/home/ann.v2/contacts.db", ".qv", "/home/ann.v2/contacts.qv"},
        {"contacts.idx", ".qv", "contacts.qv"},
    };
    for (const Case& c : cases) EXPECT_EQ(ReplaceExtension(c.path, c.extension), c.result);
}

TEST(FileNamesTest, HostNamesAreAbsoluteNormalAndMatchedIgnoringCase) {
    TempDir dir;
    std::ofstream(dir.file("Contacts.QV")) << "x";
    const std::string base = dir.path().string();
    // The "sub" that does not exist is dropped lexically before lookup, and the lower-case name
    // takes the spelling of the existing entry.
    EXPECT_EQ(HostFileName(base + "/sub/../contacts.qv"), base + "/Contacts.QV");
    // A name with no directory entry keeps its spelling.
    EXPECT_EQ(HostFileName(base + "/new.qv"), base + "/new.qv");

    // A relative name is resolved against the working directory, which is restored so that later
    // tests see the one they started with.
    char saved[4096];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    ASSERT_EQ(chdir(base.c_str()), 0);
    EXPECT_EQ(HostFileName("CONTACTS.qv"), HostFileName(base + "/Contacts.QV"));
    ASSERT_EQ(chdir(saved), 0);
}

TEST(FileNamesTest, SameFileIgnoresCaseAndFollowsLinks) {
    TempDir dir;
    std::ofstream(dir.file("a.qv")) << "x";
    ASSERT_EQ(symlink(dir.file("a.qv").c_str(), dir.file("link.qv").c_str()), 0);
    EXPECT_TRUE(SameFileName("/x/Contacts.QV", "/x/contacts.qv"));
    EXPECT_TRUE(SameFileName(dir.file("a.qv"), dir.file("link.qv")));
    EXPECT_FALSE(SameFileName(dir.file("a.qv"), dir.file("b.qv")));
}

}  // namespace
