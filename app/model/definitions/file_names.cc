/*
 * Path helpers built on the ISAM layer's name functions: replacing an extension, finding the name
 * the host uses for a path, telling whether two names are the same file, and finding out why a
 * file cannot be opened.
 */
#include "file_names.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/isam/names.h"

std::string ReplaceExtension(std::string_view path, std::string_view extension) {
    const std::string name(path);
    const std::string ext(extension);
    // The buffer has room for the whole path, the new extension and a terminator; the string is
    // then cut at the first NUL written.
    std::string result(name.size() + ext.size() + 1, '\0');
    setextension(name.c_str(), ext.c_str(), true, result.data(), static_cast<int>(result.size()));
    result.resize(std::char_traits<char>::length(result.c_str()));
    return result;
}

std::string HostFileName(std::string_view path) {
    std::error_code error;
    std::filesystem::path p{std::string(path)};
    // A relative path is made absolute against the working folder before it is normalized.
    if (p.is_relative()) p = std::filesystem::current_path(error) / p;
    const std::string normal = p.lexically_normal().string();
    std::unique_ptr<char[]> matched(hostname(normal.c_str()));
    // Falls back to the normalized path when hostname returns null.
    return matched ? std::string(matched.get()) : normal;
}

bool SameFileName(std::string_view a, std::string_view b) {
    const std::string first(a);
    const std::string second(b);
    return sameletters(first.c_str(), second.c_str()) || samefile(first.c_str(), second.c_str());
}

std::string FileOpenProblem(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // Returns an empty string when the file opens for reading; otherwise it returns the system's
    // reason.
    if (fd < 0) return std::strerror(errno);
    close(fd);
    return {};
}
