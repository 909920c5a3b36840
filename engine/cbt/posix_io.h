// Whole transfers on file descriptors. Every call that a signal interrupts (EINTR) is repeated,
// and a transfer that moves fewer bytes than asked is a failure unless the contract says
// otherwise, so that no caller mistakes a short read or write for the whole of it. Failures
// leave the reason in `errno`.
#pragma once

#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <string>

// open(2) with O_CLOEXEC added: the descriptor, or -1.
int openfile(const char* path, int flags, mode_t mode = 0);

// Exactly `n` bytes at `offset`; false on an error, at the end of the file, or on a full disk.
bool preadall(int fd, int64_t offset, void* buffer, size_t n);
bool pwriteall(int fd, int64_t offset, const void* buffer, size_t n);
// The `count` buffers of `parts` one after another from `offset`, with as few calls as the system
// takes; `parts` is used up. False as for `pwriteall`.
bool pwritevall(int fd, int64_t offset, struct iovec* parts, int count);

// Up to `n` bytes at `offset`, fewer only where the file ends: the count read, or -1.
int64_t preadupto(int fd, int64_t offset, void* buffer, size_t n);

// The whole of the file at `path`; false when it cannot be opened, read to its end, or closed.
bool readwholefile(const char* path, std::string* bytes);
