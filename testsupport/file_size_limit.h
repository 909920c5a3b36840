// A write that fails as it would on a full disk: while the object lives, every write into a
// regular file at or beyond `bytes` fails with EFBIG (the process's file-size limit), whether the
// file was opened before or after. Writes below the limit, reads and pipes are not touched, so a
// test can let a small data file take its record and make the index file's next block fail.
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <cstdlib>

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        // Past the limit the kernel also sends SIGXFSZ, which would end the process.
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        if (getrlimit(RLIMIT_FSIZE, &previous_) != 0) std::abort();
        rlimit limited = previous_;
        limited.rlim_cur = bytes;
        if (setrlimit(RLIMIT_FSIZE, &limited) != 0) std::abort();
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};
