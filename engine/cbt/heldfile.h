// A file kept open by descriptor between transfers, and trusted again only after its name has
// been checked.
//
// The engine's files stay open while a database is open, so that a block or record moves with
// one pread or pwrite. A held descriptor must never turn a file that was deleted, replaced or made
// unwritable behind the engine's back into a silent write to a file nobody can reach any more:
// before it writes (and at the start of every outermost use) the holder calls `heldcheck`, which
// looks the name up again. The file found there is used as a file opened by name would be: the
// same file keeps its descriptor, a replaced one is opened afresh, a missing or unwritable one
// fails as an open by name fails.
//
// Every transfer is whole or it fails: a short read (the end of the file) or short write (a full
// disk) is a failure, never a partial success, and no transfer goes through a shared mapping that
// could raise a signal on a truncated file. Calls interrupted by a signal are repeated.
#pragma once

#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>
#include <cstdint>

struct HeldFile {
    int fd = -1;
    dev_t device = 0;  // the identity of the file behind `fd`
    ino_t inode = 0;
    mode_t mode = 0;  // its permissions and owners when it was last found usable
    uid_t owner = 0;
    gid_t group = 0;
    int64_t size = 0;          // its length as last seen by `heldopen`, `heldcheck` or our writes
    int64_t modified = -1;     // its change time in nanoseconds at the last check; -1 unknown
    bool written = false;      // we wrote since the last check, so the change time is ours
    bool recent = false;       // the change time was too close to the check to prove anything
    uint64_t opens = 0;        // how often the file was opened, for benchmarks
    bool readOnly = false;     // opened for reading only: never written, never asked to be writable
};

// Opens `path` for reading and writing, or for reading only (it must exist). 1, or -1 with
// `errno` and `file` closed.
int heldopen(HeldFile* file, const char* path, bool readOnly = false);

// Looks `path` up again. 1 when it is still the held file, readable (and writable, unless it is
// held read-only), and unchanged
// but for our own writes; 2 when another file has taken the name (it is then held instead) or
// the held file may have changed behind us: its size or change time moved, or that time was too
// recent at the last look to tell (whatever was cached from the file must then be dropped); -1
// when the name leads to no usable file (the file is closed). A file never opened, or replaced, is
// opened as by `heldopen`, for reading only when it was held so.
int heldcheck(HeldFile* file, const char* path);

// Closes the descriptor; 1, or -1 when `close` reports an error.
int heldclose(HeldFile* file);

// Whole transfers at `offset`; false on any failure or short transfer. A write past the end
// grows `size`; a write to a file held read-only fails (EBADF) and touches nothing.
bool heldread(const HeldFile* file, int64_t offset, void* buffer, size_t n);
bool heldwrite(HeldFile* file, int64_t offset, const void* buffer, size_t n);
// The `count` buffers of `parts` written one after another from `offset` (`parts` is used up).
bool heldwritev(HeldFile* file, int64_t offset, struct iovec* parts, int count);
