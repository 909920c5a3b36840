/*
 * Fills message texts from the string table with a path, or with an error number and a path.
 */
#include "messages.h"

#include <cassert>
#include <cstdio>

std::string WithPath(int text, const std::string& path) {
    const std::string format = StringText(text);
    const size_t at = format.find("%s");
    assert(at != std::string::npos);
    // Only the first %s is replaced; the rest of the format is copied unchanged.
    return format.substr(0, at) + path + format.substr(at + 2);
}

std::string ErrorOpening(int error, const std::string& path) {
    const std::string format = StringText(msg::ErrorOpening);
    const int n = std::snprintf(nullptr, 0, format.c_str(), error, path.c_str());
    // The first snprintf only measures the text; the extra byte holds the terminator, which is
    // trimmed off afterwards.
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(text.data(), text.size(), format.c_str(), error, path.c_str());
    text.resize(static_cast<size_t>(n));
    return text;
}
