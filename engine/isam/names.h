// File names of a database: from the name a caller gives to the data file (".DB") and the index
// file (".IDX") on the host.
//
// A name in drive form (a letter and ":" at its start, or any backslash) is first made into the
// drive normal form by `normalisename`: drive, absolute backslash directory, base name of at most
// 8 and extension of at most 3 characters, all upper case, at most 77 characters; the file name
// is that with its extension replaced, at most 79 characters. On this host every drive is the
// root of the one file system, the current drive is C:, and its current directory is the
// process's current directory; the drive is dropped and backslashes become slashes.
//
// Every other name is a host path: made absolute against the current directory and lexically
// normalised, with the host's own limits only. Its extension is the part of its last component
// from the first "."; a "." in a directory never counts.
//
// Names are matched without regard to case: each component that does not exist as spelled is
// looked up in its directory ignoring the case of letters, and an entry found is used (so an
// existing addr.db is the data file of ADDR.QV).
#pragma once

// The current drive (0 = A) and the current directory of each drive, as the old platform keeps
// them: without the leading backslash ("WORK\SUB"), null or "" for the root.
struct DriveState {
    int current = 0;
    const char* directory[26] = {};
};

// The drive normal form of `name` into `result` (`capacity` bytes with the NUL); false when a
// piece cannot be made or does not fit.
bool normalisename(const char* name, int capacity, const DriveState& drives, char* result);

// `name` with its extension replaced by `extension`, into `result` (`capacity` bytes with the
// NUL). The extension starts at a "." of the last component: the last one in drive form (the
// component follows the last backslash), the first one in a host path (`firstdot`, after the
// last slash); without one the extension is appended. False when the result does not fit.
bool setextension(const char* name, const char* extension, bool firstdot, char* result,
                  int capacity);

// A file name of a database in drive form: the normal form of `name` (at most 77 characters)
// with its extension replaced, into `result` (`kDriveNameCapacity` bytes: at most 79
// characters). False when either step fails.
constexpr int kDriveNameCapacity = 80;
bool drivefilename(const char* name, const char* extension, const DriveState& drives,
                   char* result);

// The data-file and index-file names of a database name as the host finds them (a new[] string),
// or null with error 16 when no name can be built (error 5 when memory is short).
char* datafilename(const char* name);
char* indexfilename(const char* name);

// An existing file's host name matched ignoring case, or `path` as spelled (a new[] string;
// null with error 5).
char* hostname(const char* path);

// True when the two names are one file: equal, or both existing with the same device and inode.
bool samefile(const char* a, const char* b);

// Letters A-Z and a-z compared as equal; everything else byte by byte.
bool sameletters(const char* a, const char* b);
