// The file calls of the C library, put in front of it (see fault_injection.h). Each one finds the
// library's own definition with dlsym(RTLD_NEXT) and passes the call on unless a fault is due.
#include "fault_injection.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <bitset>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Descriptors at or past this number are never tracked, so calls on them are never counted.
constexpr size_t kMaxDescriptors = 4096;

// The single state shared by every wrapper. While armed is false, which it is until ArmFaults,
// each wrapper passes straight through.
struct State {
    bool armed = false;
    FaultMode mode = FaultMode::kCount;
    // The counted call to hit, starting at 1: calls is incremented before it is compared, so at 3
    // hits the third counted call, and at 0 or below never hits.
    int64_t at = 0;
    int64_t calls = 0;
    // Set at most once per arming, so each ArmFaults gives a single fault.
    bool injected = false;
    // A fixed buffer, so checking a path never allocates inside a wrapped call.
    char directory[4096] = {};
    size_t directoryLength = 0;
    // One bit per descriptor opened under the directory, so reads and writes on it count even
    // though they name no path.
    std::bitset<kMaxDescriptors> tracked;
};

// A function-local static is made on its first use, so a wrapper that runs early still finds it
// made.
State& state() {
    static State s;
    return s;
}

template <typename F>
F real(const char* name) {
    // RTLD_NEXT finds the next definition of the name after this object in lookup order, which is
    // the C library's.
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
// Each use makes a lambda with its own static, so each name is looked up once, on the first call.
// decltype(&name) gives the wrapper's own signature.
#define REAL(name) ([] {                                  \
    static auto function = real<decltype(&name)>(#name); \
    return function;                                    \
}())

// A prefix match that ends at a separator: with directory "/tmp/d", both "/tmp/d" and "/tmp/d/x"
// count, but "/tmp/dx" does not.
bool underDirectory(const char* path) {
    const State& s = state();
    return s.armed && path != nullptr && std::strncmp(path, s.directory, s.directoryLength) == 0 &&
           (path[s.directoryLength] == '/' || path[s.directoryLength] == '\0');
}

bool trackedFd(int fd) {
    return state().armed && fd >= 0 && size_t(fd) < kMaxDescriptors && state().tracked[size_t(fd)];
}

bool trackedStream(FILE* file) { return file != nullptr && trackedFd(fileno(file)); }

// Descriptors that are negative or out of range are ignored.
void track(int fd, bool on) {
    if (fd >= 0 && size_t(fd) < kMaxDescriptors) state().tracked[size_t(fd)] = on;
}

// Counts a call that touches the directory: true when it is to fail. Kills the process when the
// kill is due.
bool due(bool counted) {
    State& s = state();
    // A call that touches nothing under the directory leaves the count unchanged.
    if (!counted) return false;
    ++s.calls;
    if (s.calls != s.at || s.injected) return false;
    s.injected = true;
    // raise(SIGKILL) does not return, so the real call is never made.
    if (s.mode == FaultMode::kKill) raise(SIGKILL);
    // In kCount mode, reaching call `at` still sets injected, but the call goes on.
    if (s.mode != FaultMode::kFail) return false;
    // errno is set here, so each wrapper only has to return its own failure value.
    errno = EIO;
    return true;
}

int openedAt(const char* path, int fd) {
    // A failed open (negative) is passed on untracked.
    if (fd >= 0 && underDirectory(path)) track(fd, true);
    return fd;
}

}  // namespace

// Resets the count, the fault and all tracked bits, so descriptors opened before arming are never
// counted. A longer directory is cut to 4095 bytes.
void ArmFaults(const std::string& directory, FaultMode mode, int64_t at) {
    State& s = state();
    s.mode = mode;
    s.at = at;
    s.calls = 0;
    s.injected = false;
    s.tracked.reset();
    s.directoryLength = std::min(directory.size(), sizeof s.directory - 1);
    std::memcpy(s.directory, directory.data(), s.directoryLength);
    s.directory[s.directoryLength] = '\0';
    // armed is set last, after the rest of the state is ready.
    s.armed = true;
}

int64_t FaultCalls() { return state().calls; }
bool FaultInjected() { return state().injected; }

extern "C" {

int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    // open takes a mode argument only with O_CREAT or O_TMPFILE. It comes through the variadic
    // list promoted to int, and reading it in any other case would take a value the caller never
    // passed.
    mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? mode_t(va_arg(args, int)) : 0;
    va_end(args);
    // When a fault is due, the real open is never made, so no file is created.
    if (due(underDirectory(path))) return -1;
    return openedAt(path, REAL(open)(path, flags, mode));
}

int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? mode_t(va_arg(args, int)) : 0;
    va_end(args);
    if (due(underDirectory(path))) return -1;
    return openedAt(path, REAL(open64)(path, flags, mode));
}

// Only the path text is compared; dirfd plays no part in whether the call counts.
int openat(int dirfd, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? mode_t(va_arg(args, int)) : 0;
    va_end(args);
    if (due(underDirectory(path))) return -1;
    return openedAt(path, REAL(openat)(dirfd, path, flags, mode));
}

// The pattern is compared before the real call fills in its template; only the file name part
// changes, so the directory prefix stays the same.
int mkstemp(char* pattern) {
    if (due(underDirectory(pattern))) return -1;
    return openedAt(pattern, REAL(mkstemp)(pattern));
}

ssize_t read(int fd, void* buffer, size_t n) {
    if (due(trackedFd(fd))) return -1;
    return REAL(read)(fd, buffer, n);
}

ssize_t write(int fd, const void* buffer, size_t n) {
    if (due(trackedFd(fd))) return -1;
    return REAL(write)(fd, buffer, n);
}

ssize_t pread(int fd, void* buffer, size_t n, off_t offset) {
    if (due(trackedFd(fd))) return -1;
    return REAL(pread)(fd, buffer, n, offset);
}

ssize_t pread64(int fd, void* buffer, size_t n, off64_t offset) {
    if (due(trackedFd(fd))) return -1;
    return REAL(pread64)(fd, buffer, n, offset);
}

ssize_t pwrite(int fd, const void* buffer, size_t n, off_t offset) {
    if (due(trackedFd(fd))) return -1;
    return REAL(pwrite)(fd, buffer, n, offset);
}

ssize_t pwrite64(int fd, const void* buffer, size_t n, off64_t offset) {
    if (due(trackedFd(fd))) return -1;
    return REAL(pwrite64)(fd, buffer, n, offset);
}

ssize_t pwritev(int fd, const struct iovec* parts, int count, off_t offset) {
    if (due(trackedFd(fd))) return -1;
    return REAL(pwritev)(fd, parts, count, offset);
}

ssize_t pwritev64(int fd, const struct iovec* parts, int count, off64_t offset) {
    if (due(trackedFd(fd))) return -1;
    return REAL(pwritev64)(fd, parts, count, offset);
}

off_t lseek(int fd, off_t offset, int whence) {
    if (due(trackedFd(fd))) return -1;
    return REAL(lseek)(fd, offset, whence);
}

off64_t lseek64(int fd, off64_t offset, int whence) {
    if (due(trackedFd(fd))) return -1;
    return REAL(lseek64)(fd, offset, whence);
}

int fstat(int fd, struct stat* st) {
    if (due(trackedFd(fd))) return -1;
    return REAL(fstat)(fd, st);
}

int stat(const char* path, struct stat* st) {
    if (due(underDirectory(path))) return -1;
    return REAL(stat)(path, st);
}

// The real close runs even when a fault is due, and the bit is cleared first, so a later open that
// reuses the number starts untracked.
int close(int fd) {
    bool fail = due(trackedFd(fd));
    track(fd, false);
    int result = REAL(close)(fd);
    if (fail) {
        errno = EIO;
        return -1;
    }
    return result;
}

int fsync(int fd) {
    if (due(trackedFd(fd))) return -1;
    return REAL(fsync)(fd);
}

int fdatasync(int fd) {
    if (due(trackedFd(fd))) return -1;
    return REAL(fdatasync)(fd);
}

int ftruncate(int fd, off_t length) {
    if (due(trackedFd(fd))) return -1;
    return REAL(ftruncate)(fd, length);
}

// Counts once even when both paths lie under the directory.
int rename(const char* from, const char* to) {
    if (due(underDirectory(from) || underDirectory(to))) return -1;
    return REAL(rename)(from, to);
}

int link(const char* from, const char* to) {
    if (due(underDirectory(from) || underDirectory(to))) return -1;
    return REAL(link)(from, to);
}

int unlink(const char* path) {
    if (due(underDirectory(path))) return -1;
    return REAL(unlink)(path);
}

// The stream's descriptor is tracked, so fread, fwrite and fflush on it count.
FILE* fopen(const char* path, const char* mode) {
    if (due(underDirectory(path))) return nullptr;
    FILE* file = REAL(fopen)(path, mode);
    if (file != nullptr) openedAt(path, fileno(file));
    return file;
}

FILE* fopen64(const char* path, const char* mode) {
    if (due(underDirectory(path))) return nullptr;
    FILE* file = REAL(fopen64)(path, mode);
    if (file != nullptr) openedAt(path, fileno(file));
    return file;
}

// Like close: the stream is always really closed, and its bit is cleared before the descriptor can
// be reused.
int fclose(FILE* file) {
    bool fail = due(trackedStream(file));
    if (file != nullptr) track(fileno(file), false);
    int result = REAL(fclose)(file);
    if (fail) {
        errno = EIO;
        return EOF;
    }
    return result;
}

// On a fault it answers 0 items, with errno EIO.
size_t fread(void* buffer, size_t size, size_t n, FILE* file) {
    if (due(trackedStream(file))) return 0;
    return REAL(fread)(buffer, size, n, file);
}

size_t fwrite(const void* buffer, size_t size, size_t n, FILE* file) {
    if (due(trackedStream(file))) return 0;
    return REAL(fwrite)(buffer, size, n, file);
}

// fflush(nullptr) is never counted, because trackedStream is false for null.
int fflush(FILE* file) {
    if (due(trackedStream(file))) return EOF;
    return REAL(fflush)(file);
}

int fseeko(FILE* file, off_t offset, int whence) {
    if (due(trackedStream(file))) return -1;
    return REAL(fseeko)(file, offset, whence);
}

int fseeko64(FILE* file, off64_t offset, int whence) {
    if (due(trackedStream(file))) return -1;
    return REAL(fseeko64)(file, offset, whence);
}

}  // extern "C"
