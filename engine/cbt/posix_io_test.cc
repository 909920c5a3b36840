/*
 * Exercises the descriptor helpers on real files in a temporary directory. Each test builds its
 * file through `make`, which writes the text and opens it for reading and writing. It then checks
 * return values and `errno`, and reads the file back with `readwholefile` to see what reached the
 * disk.
 */
#include "posix_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "testsupport/temp_dir.h"

namespace {

class PosixIoTest : public testing::Test {
protected:
    // A file holding `text`, open for reading and writing.
    int make(const std::string& text) {
        // The same name is reused, so a later `make` rewrites the file that `contents` reads.
        name_ = dir_.file("f");
        std::ofstream(name_, std::ios::binary) << text;
        fd_ = openfile(name_.c_str(), O_RDWR);
        return fd_;
    }
    void TearDown() override {
        // `fd_` stays -1 when `make` never ran or the open failed, and then nothing is closed.
        if (fd_ >= 0) ::close(fd_);
    }
    std::string contents() const {
        std::string bytes;
        EXPECT_TRUE(readwholefile(name_.c_str(), &bytes));
        return bytes;
    }

    TempDir dir_;
    std::string name_;
    int fd_ = -1;
};

TEST_F(PosixIoTest, OpenedDescriptorsCloseOnExec) {
    ASSERT_GE(make("abc"), 0);
    EXPECT_NE(::fcntl(fd_, F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_EQ(openfile(dir_.file("missing").c_str(), O_RDONLY), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(PosixIoTest, ReadsAreWholeOrFail) {
    ASSERT_GE(make("0123456789"), 0);
    char buffer[8] = {};
    ASSERT_TRUE(preadall(fd_, 2, buffer, 4));
    EXPECT_EQ(std::string(buffer, 4), "2345");
    // A read at offset 8 of 10 bytes gets only 2 of the 4 bytes asked for.
    EXPECT_FALSE(preadall(fd_, 8, buffer, 4));  // two bytes before the end: a short read
    // A zero-length read exactly at the end of the file still succeeds.
    EXPECT_TRUE(preadall(fd_, 10, buffer, 0));
    EXPECT_FALSE(preadall(-1, 0, buffer, 1));
    EXPECT_EQ(errno, EBADF);
}

TEST_F(PosixIoTest, ReadUpToStopsOnlyWhereTheFileEnds) {
    ASSERT_GE(make("0123456789"), 0);
    char buffer[8] = {};
    EXPECT_EQ(preadupto(fd_, 0, buffer, 8), 8);
    EXPECT_EQ(preadupto(fd_, 7, buffer, 8), 3);
    EXPECT_EQ(std::string(buffer, 3), "789");
    // Past the end gives 0, not -1; -1 comes only from an error such as a bad descriptor.
    EXPECT_EQ(preadupto(fd_, 20, buffer, 8), 0);
    EXPECT_EQ(preadupto(-1, 0, buffer, 8), -1);
}

TEST_F(PosixIoTest, WritesLandAtTheirOffset) {
    ASSERT_GE(make("0123456789"), 0);
    ASSERT_TRUE(pwriteall(fd_, 8, "abcd", 4));  // over the end: the file grows
    EXPECT_EQ(contents(), "01234567abcd");
    int readOnly = openfile(name_.c_str(), O_RDONLY);
    ASSERT_GE(readOnly, 0);
    // Writing through a read-only descriptor fails with EBADF, and the file keeps its contents.
    EXPECT_FALSE(pwriteall(readOnly, 0, "x", 1));
    EXPECT_EQ(errno, EBADF);
    ::close(readOnly);
    EXPECT_EQ(contents(), "01234567abcd");
}

TEST_F(PosixIoTest, GatheredWritesLandOneAfterAnother) {
    ASSERT_GE(make("0123456789"), 0);
    // More parts than one call takes, an empty one among them.
    std::string letters(2000, '\0');
    std::vector<struct iovec> parts;
    for (size_t i = 0; i < letters.size(); ++i) {
        letters[i] = char('a' + i % 26);
        parts.push_back({&letters[i], 1});
        // The empty part after index 5 must be skipped without failing, while `letters` holds the
        // bytes expected on disk.
        if (i == 5) parts.push_back({nullptr, 0});
    }
    ASSERT_TRUE(pwritevall(fd_, 4, parts.data(), int(parts.size())));
    // Writing from offset 4 keeps "0123" and grows the file past its old end.
    EXPECT_EQ(contents(), "0123" + letters);
    int readOnly = openfile(name_.c_str(), O_RDONLY);
    ASSERT_GE(readOnly, 0);
    struct iovec part = {letters.data(), 1};
    EXPECT_FALSE(pwritevall(readOnly, 0, &part, 1));
    EXPECT_EQ(errno, EBADF);
    ::close(readOnly);
}

TEST_F(PosixIoTest, WholeFileReadsEveryByteOrFails) {
    std::string big(200000, '\0');
    // The pattern includes zero bytes, and 200000 bytes exceed the 65536-byte buffer, so several
    // reads are appended together.
    for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 7);
    ASSERT_GE(make(big), 0);
    EXPECT_EQ(contents(), big);
    std::string bytes;
    EXPECT_FALSE(readwholefile(dir_.file("missing").c_str(), &bytes));
    EXPECT_FALSE(readwholefile(dir_.path().c_str(), &bytes));  // a directory cannot be read
}

}  // namespace
