// File names of a database: the drive normal form, host paths, and matching names ignoring case.
#include "names.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <string>

#include "frame.h"

namespace {

// Capacity of the drive normal form: 77 characters and the NUL.
constexpr int kNormalCapacity = 78;
// The directory as written in the name may have 63 characters, and the directory after it is
// resolved against the drive's current directory may have 64, both counting their backslashes. The
// base and extension limits exclude the dot.
constexpr size_t kMaxDirectory = 63;
constexpr size_t kMaxAbsoluteDirectory = 64;
constexpr size_t kMaxBase = 8;
constexpr size_t kMaxExtension = 3;

// Only ASCII a-z is changed, whatever the locale; every other byte passes through.
char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

std::string upper(const char* s, size_t n) {
    std::string u(s, n);
    for (char& c : u) c = upper(c);
    return u;
}

// Appends pieces to a result of fixed capacity; a piece goes in only when it and the NUL fit.
struct Pieces {
    // `out` is the caller's buffer of `capacity` bytes, and `used` counts the characters written
    // so far, not the NUL that follows them.
    char* out;
    size_t capacity;
    size_t used = 0;

    bool append(const std::string& piece) {
        // With capacity 12 and 10 characters used, a one-character piece fits exactly (10 + 1 + 1
        // = 12) and a two-character piece does not. On refusal the buffer keeps its earlier
        // contents.
        if (used + piece.size() + 1 > capacity) return false;
        std::memcpy(out + used, piece.data(), piece.size());
        used += piece.size();
        out[used] = '\0';
        return true;
    }
};

bool driveform(const char* name) {
    // For an empty name the letter test fails on the NUL, so name[1] is not read.
    char first = upper(name[0]);
    return std::strchr(name, '\\') != nullptr || (first >= 'A' && first <= 'Z' && name[1] == ':');
}

// The host's drives: C: is current, with the process's current directory.
bool hostdrives(DriveState* drives, std::string* cwd) {
    char buffer[PATH_MAX];
    // When getcwd fails, for example on a directory path longer than PATH_MAX, the caller reports
    // a name error.
    if (getcwd(buffer, sizeof buffer) == nullptr) return false;
    *cwd = buffer + 1;  // without the leading slash
    // This turns the directory into DriveState form, so a process directory of "/" gives an empty
    // string, the root of C:.
    for (char& c : *cwd) {
        if (c == '/') c = '\\';
    }
    drives->current = 2;
    // The pointer points into *cwd, so that string must stay alive and unchanged while the
    // DriveState is in use.
    drives->directory[2] = cwd->c_str();
    return true;
}

// `path` (absolute) with every component that does not exist as spelled replaced by an entry of
// its directory that matches it ignoring case, the smallest such when there are several.
std::string matchcase(const std::string& path) {
    // Only components are carried over, each prefixed with "/". The result is therefore absolute,
    // and the empty components from doubled or leading slashes vanish.
    std::string out;
    size_t pos = 0;
    while (pos < path.size()) {
        size_t end = path.find('/', pos);
        if (end == std::string::npos) end = path.size();
        std::string component = path.substr(pos, end - pos);
        pos = end + 1;
        if (component.empty()) continue;
        std::string candidate = out + "/" + component;
        struct stat st;
        // lstat does not follow a final symlink, so a link counts as existing as spelled even when
        // its target is gone.
        if (lstat(candidate.c_str(), &st) != 0) {
            std::string found;
            // If the directory cannot be opened, as after a component that was not found, the
            // component keeps its spelling.
            if (DIR* dir = opendir(out.empty() ? "/" : out.c_str())) {
                while (dirent* entry = readdir(dir)) {
                    // The smallest entry is chosen by byte comparison. Of entries Addr.db and
                    // addr.DB, both matching ADDR.DB, Addr.db wins because 'A' sorts before 'a'.
                    if (sameletters(entry->d_name, component.c_str()) &&
                        (found.empty() || found > entry->d_name)) {
                        found = entry->d_name;
                    }
                }
                closedir(dir);
            }
            if (!found.empty()) candidate = out + "/" + found;
        }
        out = candidate;
    }
    // An empty path, or one made only of slashes, gives the root.
    return out.empty() ? "/" : out;
}

char* databasefile(const char* name, const char* extension) {
    std::string path;
    // The normal form is all upper case, and every drive letter maps to the same root. matchcase
    // later recovers the host's spelling of the components that exist.
    if (driveform(name)) {
        DriveState drives;
        std::string cwd;
        char file[kDriveNameCapacity];
        if (!hostdrives(&drives, &cwd) || !drivefilename(name, extension, drives, file)) {
            isamerrno = kIsamErrName;
            return nullptr;
        }
        // For example, C:\WORK\ADDR.DB becomes /WORK/ADDR.DB.
        path = file + 2;  // the drive is dropped
        for (char& c : path) {
            if (c == '\\') c = '/';
        }
    } else {
        std::error_code error;
        std::filesystem::path p(name);
        // A failing current_path sets `error`, which is checked only after normalising.
        if (p.is_relative()) p = std::filesystem::current_path(error) / p;
        // Normalising works on the text alone. A name ending in ".", ".." or "/" gives a path
        // ending in a separator, with no filename, so cwd/a/.. is refused.
        p = p.lexically_normal();
        if (error || !p.has_filename()) {
            isamerrno = kIsamErrName;
            return nullptr;
        }
        std::string plain = p.string();
        // Room for all of plain, the extension and the NUL is the most setextension can write, so
        // the call fits. The string is then cut back to the length actually written.
        path.resize(plain.size() + std::strlen(extension) + 1);
        setextension(plain.c_str(), extension, true, path.data(), int(path.size()));
        path.resize(std::strlen(path.c_str()));
    }
    return hostname(path.c_str());
}

}  // namespace

// Pieces are appended as drive, absolute directory, base, then extension. On false, the result
// holds the pieces appended before the failure.
bool normalisename(const char* name, int capacity, const DriveState& drives, char* result) {
    if (capacity <= 0) return false;
    result[0] = '\0';
    Pieces pieces{result, size_t(capacity)};

    // Drive.
    const char* colon = std::strchr(name, ':');
    const char* rest = name;
    std::string drive;
    if (colon != nullptr) {
        // The first colon must be the second character, so "ab:c" is refused.
        if (colon != name + 1) return false;
        drive = upper(name, 2);
        rest = name + 2;
    } else {
        // For example, drives.current 4 gives "E:".
        drive = {char('A' + drives.current), ':'};
    }
    if (!pieces.append(drive)) return false;

    // Directory part, with a final "." or ".." as part of it.
    const char* slash = std::strrchr(rest, '\\');
    // A final "." or ".." after a backslash counts as part of the directory, so no base name is
    // taken from it.
    const char* tail = slash == nullptr ? rest : slash + 1;
    size_t dirlength = size_t(tail - rest);
    if (slash != nullptr && (std::strcmp(tail, "..") == 0 || std::strcmp(tail, ".") == 0)) {
        dirlength += std::strlen(tail);
    }
    // This limit applies to the directory as written, before resolution; the resolved form has its
    // own limit below.
    if (dirlength > kMaxDirectory) return false;
    std::string directory = upper(rest, dirlength);

    // Absolute directory.
    std::string absolute;
    // A directory starting with a backslash is used as given, without resolving "." or "..".
    if (!directory.empty() && directory[0] == '\\') {
        absolute = directory;
    } else {
        int number = drive[0] - 'A';
        if (number < 0 || number >= 26) return false;
        const char* current = drives.directory[number] == nullptr ? "" : drives.directory[number];
        // The stored form lacks the leading backslash and may lack the trailing one. "WORK\SUB"
        // becomes "\WORK\SUB\", and null or "" gives "\".
        absolute = "\\" + upper(current, std::strlen(current));
        if (absolute.back() != '\\') absolute += '\\';
        // Leading ".\" steps are dropped, then each leading "..\" removes one component.
        // "\WORK\SUB\" loses its final backslash, giving "\WORK\SUB", and is cut after the last
        // backslash to "\WORK\". Going above "\" fails.
        size_t pos = 0;
        while (directory.compare(pos, 2, ".\\") == 0) pos += 2;
        while (directory.compare(pos, 3, "..\\") == 0) {
            pos += 3;
            if (absolute == "\\") return false;
            absolute.pop_back();
            absolute.erase(absolute.rfind('\\') + 1);
        }
        absolute += directory.substr(pos);
    }
    if (absolute.size() > kMaxAbsoluteDirectory || !pieces.append(absolute)) return false;

    // Base name.
    std::string base;
    // The base runs up to the last dot of the tail, so "y.z" gives Y and "file." gives FILE.
    if (std::strcmp(tail, "..") != 0 && std::strcmp(tail, ".") != 0) {
        const char* dot = std::strrchr(tail, '.');
        size_t length = dot == nullptr ? std::strlen(tail) : size_t(dot - tail);
        if (length > kMaxBase) return false;
        base = upper(tail, length);
    }
    if (!pieces.append(base)) return false;

    // Extension: the last "." when no backslash or colon comes after it, and not a lone dot.
    size_t length = std::strlen(name);
    // The extension is searched over the whole name from its end and keeps its dot. If a backslash
    // or colon comes first there is none, so "\dir.ext\noext" has no extension; a trailing lone
    // dot gives none either.
    for (size_t i = length; i-- > 0;) {
        if (name[i] == '\\' || name[i] == ':') break;
        if (name[i] == '.') {
            if (i + 1 == length) break;
            if (length - i - 1 > kMaxExtension) return false;
            if (!pieces.append(upper(name + i, length - i))) return false;
            break;
        }
    }
    return true;
}

// `firstdot` selects the host form (last slash, first dot) over the drive form (last backslash,
// last dot). memmove lets result be the same buffer as name.
bool setextension(const char* name, const char* extension, bool firstdot, char* result,
                  int capacity) {
    const char* last = std::strrchr(name, firstdot ? '/' : '\\');
    last = last == nullptr ? name : last + 1;
    const char* dot = firstdot ? std::strchr(last, '.') : std::strrchr(last, '.');
    size_t keep = dot == nullptr ? std::strlen(name) : size_t(dot - name);
    size_t length = keep + std::strlen(extension);
    // For example, "/x.y/addr" with ".IDX" is 9 + 4 = 13 characters, so it needs a capacity of 14.
    if (capacity <= 0 || length + 1 > size_t(capacity)) return false;
    std::memmove(result, name, keep);
    std::memcpy(result + keep, extension, std::strlen(extension) + 1);
    return true;
}

bool drivefilename(const char* name, const char* extension, const DriveState& drives,
                   char* result) {
    // The normal form goes into a local 78-byte buffer. The call fails if normalising fails or the
    // name with its new extension does not fit kDriveNameCapacity.
    char normal[kNormalCapacity];
    return normalisename(name, kNormalCapacity, drives, normal) &&
           setextension(normal, extension, false, result, kDriveNameCapacity);
}

char* datafilename(const char* name) { return databasefile(name, ".DB"); }

char* indexfilename(const char* name) { return databasefile(name, ".IDX"); }

// matchcase prefixes every component with "/", so a relative path is looked up from the root.
char* hostname(const char* path) { return copystring(matchcase(path).c_str()); }

bool samefile(const char* a, const char* b) {
    // Equal strings count as one file even when it does not exist. Otherwise both must exist, and
    // since stat follows symlinks, a link and its target match.
    if (std::strcmp(a, b) == 0) return true;
    struct stat sa, sb;
    return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}
