// File names of a definition and of the files beside it, on the host.
//
// A database's files share the definition file's path up to its extension: B.qv, B.DB, B.IDX,
// B.qvn, B.PRN. The extension is the part of the last path component from its first "."; a "."
// in a directory never counts. Names are matched without regard to case: a file is used under
// the name an existing directory entry spells it with.
#pragma once

#include <string>
#include <string_view>

// `path` with its extension replaced by `extension`, or with `extension` appended when it has
// none.
std::string ReplaceExtension(std::string_view path, std::string_view extension);

// The name under which the host finds the file: absolute, lexically normal, and each component
// that does not exist as spelled replaced by an entry of its directory that matches it ignoring
// case.
std::string HostFileName(std::string_view path);

// Whether two full names are one file: equal ignoring case, or the same existing file.
bool SameFileName(std::string_view a, std::string_view b);

// Why the file at `path` cannot be opened for reading, in the system's words ("Permission
// denied"), or "" when it can.
std::string FileOpenProblem(const std::string& path);
