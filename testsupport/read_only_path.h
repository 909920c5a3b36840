// A file, or a directory with everything in it, that this process can no longer write, as a
// read-only file system or a missing write permission leaves it, until the object goes.
//
// A user other than root loses the write permission of the file, or of the directory and of every
// file in it (writing then fails with EACCES). Root ignores permissions, so for root the path is
// mounted over itself read-only (EROFS), in a mount namespace of the calling thread's own that no
// other process sees. Where neither can be done, `unavailable()` says why, for the test to skip.
#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

class ReadOnlyPath {
public:
    explicit ReadOnlyPath(const std::filesystem::path& path) : path_(path) {
        if (geteuid() != 0) {
            takeWritePermission();
        } else {
            mountReadOnly();
        }
    }
    ~ReadOnlyPath() {
        if (mounted_) umount2(path_.c_str(), MNT_DETACH);
        for (const auto& [path, mode] : modes_) {
            std::error_code ignored;
            std::filesystem::permissions(path, mode, ignored);
        }
    }
    ReadOnlyPath(const ReadOnlyPath&) = delete;
    ReadOnlyPath& operator=(const ReadOnlyPath&) = delete;

    // Empty when the path is read-only.
    const std::string& unavailable() const { return unavailable_; }

private:
    void takeWritePermission() {
        std::vector<std::filesystem::path> paths{path_};
        if (std::filesystem::is_directory(path_)) {
            for (const auto& entry : std::filesystem::directory_iterator(path_)) {
                paths.push_back(entry.path());
            }
        }
        for (const std::filesystem::path& path : paths) {
            const std::filesystem::perms mode = std::filesystem::status(path).permissions();
            modes_.emplace_back(path, mode);
            std::filesystem::permissions(path, std::filesystem::perms::owner_write |
                                                   std::filesystem::perms::group_write |
                                                   std::filesystem::perms::others_write,
                                         std::filesystem::perm_options::remove);
        }
    }
    void mountReadOnly() {
        // Once per thread: a namespace of its own, whose mounts do not propagate back.
        static thread_local std::string isolated = [] {
            if (unshare(CLONE_NEWNS) != 0) return "unshare: " + std::string(strerror(errno));
            if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
                return "mount --make-rprivate /: " + std::string(strerror(errno));
            }
            return std::string();
        }();
        unavailable_ = isolated;
        if (!unavailable_.empty()) return;
        if (mount(path_.c_str(), path_.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            unavailable_ = "bind mount: " + std::string(strerror(errno));
            return;
        }
        mounted_ = true;
        if (mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) !=
            0) {
            unavailable_ = "read-only remount: " + std::string(strerror(errno));
        }
    }

    std::filesystem::path path_;
    std::vector<std::pair<std::filesystem::path, std::filesystem::perms>> modes_;
    bool mounted_ = false;
    std::string unavailable_;
};
