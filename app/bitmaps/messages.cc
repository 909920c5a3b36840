/*
 * Replaces the one %s in a message text with a file path.
 */
#include "messages.h"

#include <cassert>
#include <cstring>

std::string WithPath(const char* format, const std::string& path) {
    const char* at = std::strstr(format, "%s");
    assert(at != nullptr);
    return std::string(format, at) + path + (at + 2);
}
