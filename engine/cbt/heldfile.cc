// Held files: see heldfile.h for the contract.
#include "heldfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "posix_io.h"

namespace {

// File times advance in clock ticks of up to 10 ms: a change made within the tick of the last
// look leaves the time as it was. A time this close to the moment it was seen proves nothing.
constexpr int64_t kTimeGrain = 50'000'000;

int64_t nanoseconds(const struct timespec& t) { return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec; }

void remember(HeldFile* file, const struct stat& st) {
    file->device = st.st_dev;
    file->inode = st.st_ino;
    file->size = st.st_size;
    file->modified = nanoseconds(st.st_mtim);
    file->written = false;
    file->mode = st.st_mode;
    file->owner = st.st_uid;
    file->group = st.st_gid;
    struct timespec now;
    file->recent = clock_gettime(CLOCK_REALTIME, &now) != 0 ||
                   nanoseconds(now) - file->modified < kTimeGrain;
}

// Whether a write at `offset` may go to the file; it then counts as written, since even a failed
// write may change the file.
bool startwrite(HeldFile* file, int64_t offset) {
    if (file->readOnly) {
        errno = EBADF;
        return false;
    }
    if (file->fd < 0 || offset < 0) return false;
    file->written = true;
    return true;
}

void wroteto(HeldFile* file, int64_t end) {
    if (end > file->size) file->size = end;
}

}  // namespace

int heldopen(HeldFile* file, const char* path, bool readOnly) {
    heldclose(file);
    file->readOnly = readOnly;
    if (path == nullptr) {
        errno = EINVAL;
        return -1;
    }
    const int fd = openfile(path, readOnly ? O_RDONLY : O_RDWR);
    if (fd < 0) return -1;
    struct stat st;
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!regular) {
        ::close(fd);
        errno = EISDIR;
        return -1;
    }
    file->fd = fd;
    file->opens++;
    remember(file, st);
    return 1;
}

int heldcheck(HeldFile* file, const char* path) {
    if (file->fd < 0) return heldopen(file, path, file->readOnly) == 1 ? 2 : -1;
    struct stat st;
    const bool same = path != nullptr && ::stat(path, &st) == 0 && st.st_dev == file->device &&
                      st.st_ino == file->inode;
    if (!same) return heldopen(file, path, file->readOnly) == 1 ? 2 : -1;
    // The same file, but an open by name (for writing, unless it is held read-only) would be
    // refused now: so is this use. The permissions are asked again whenever the mode or the
    // owners changed.
    const bool sameAccess = st.st_mode == file->mode && st.st_uid == file->owner &&
                            st.st_gid == file->group;
    const int access = file->readOnly ? R_OK : R_OK | W_OK;
    if (!sameAccess && ::faccessat(AT_FDCWD, path, access, AT_EACCESS) != 0) {
        heldclose(file);
        return -1;
    }
    if (file->written) {
        remember(file, st);  // its size and time are what our own writes made them
        return 1;
    }
    const bool changed = file->recent || st.st_size != file->size ||
                         nanoseconds(st.st_mtim) != file->modified;
    remember(file, st);
    return changed ? 2 : 1;
}

int heldclose(HeldFile* file) {
    if (file->fd < 0) return 1;
    const int closed = ::close(file->fd);
    file->fd = -1;
    return closed == 0 ? 1 : -1;
}

bool heldread(const HeldFile* file, int64_t offset, void* buffer, size_t n) {
    return file->fd >= 0 && offset >= 0 && preadall(file->fd, offset, buffer, n);
}

bool heldwrite(HeldFile* file, int64_t offset, const void* buffer, size_t n) {
    if (!startwrite(file, offset) || !pwriteall(file->fd, offset, buffer, n)) return false;
    wroteto(file, offset + int64_t(n));
    return true;
}

bool heldwritev(HeldFile* file, int64_t offset, struct iovec* parts, int count) {
    int64_t end = offset;
    for (int i = 0; i < count; ++i) end += int64_t(parts[i].iov_len);
    if (!startwrite(file, offset) || !pwritevall(file->fd, offset, parts, count)) return false;
    wroteto(file, end);
    return true;
}
