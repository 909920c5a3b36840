// Whole transfers on file descriptors: see posix_io.h.
#include "posix_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <climits>

#include <algorithm>
#include <cerrno>

int openfile(const char* path, int flags, mode_t mode) {
    int fd;
    do {
        // O_CLOEXEC is ORed into every request so the descriptor is not inherited across exec, and
        // an open that a signal interrupts is retried rather than reported as -1.
        fd = ::open(path, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int64_t preadupto(int fd, int64_t offset, void* buffer, size_t n) {
    auto* p = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < n) {
        // The offset advances by `done`, so each retry resumes after the bytes already read. For
        // example, asking for 8 bytes at offset 7 of a 10-byte file gets 3, then 0, and returns 3.
        const ssize_t got = ::pread(fd, p + done, n - done, off_t(offset + int64_t(done)));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        // A zero return ends the loop early, and `preadall` turns that short count into false.
        if (got == 0) break;  // the end of the file
        done += size_t(got);
    }
    return int64_t(done);
}

bool preadall(int fd, int64_t offset, void* buffer, size_t n) {
    // With `n` zero the count 0 equals `n`, so this returns true without a read.
    return preadupto(fd, offset, buffer, n) == int64_t(n);
}

bool pwriteall(int fd, int64_t offset, const void* buffer, size_t n) {
    auto* p = static_cast<const uint8_t*>(buffer);
    while (n > 0) {
        const ssize_t put = ::pwrite(fd, p, n, off_t(offset));
        if (put < 0 && errno == EINTR) continue;
        // Zero bytes written for a nonzero `n` counts as failure, or the loop would spin forever.
        if (put <= 0) return false;  // an error, or a full disk
        p += put;
        offset += put;
        n -= size_t(put);
    }
    return true;
}

bool pwritevall(int fd, int64_t offset, struct iovec* parts, int count) {
    while (count > 0) {
        // No more than IOV_MAX buffers go to one call, since pwritev rejects a longer array.
        const ssize_t put = ::pwritev(fd, parts, std::min(count, IOV_MAX), off_t(offset));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;  // an error, or a full disk
        offset += put;
        // Past the buffers written whole, and into the one written in part.
        for (auto left = size_t(put); left > 0;) {
            const size_t step = std::min(left, parts->iov_len);
            parts->iov_base = static_cast<uint8_t*>(parts->iov_base) + step;
            parts->iov_len -= step;
            left -= step;
            if (parts->iov_len == 0) {
                ++parts;
                --count;
            }
        }
        // Empty buffers are passed over, so a tail of only empty ones ends the loop instead of
        // reaching a pwritev that would return 0 and fail.
        while (count > 0 && parts->iov_len == 0) {
            ++parts;
            --count;
        }
    }
    return true;
}

bool readwholefile(const char* path, std::string* bytes) {
    const int fd = openfile(path, O_RDONLY);
    if (fd < 0) return false;
    char buffer[65536];
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof buffer)) != 0) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        bytes->append(buffer, size_t(got));
    }
    // Bytes are appended to `*bytes` and never cleared, and a failed read leaves the part already
    // read there. Success needs the loop to have stopped at end of file and the close to succeed.
    return ::close(fd) == 0 && got == 0;
}
