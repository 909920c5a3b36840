// The window classes of form controls, named as layout files store them, and how class names
// compare: without regard to ASCII case, on at most the first 9 bytes of the name held (the
// class name field of a layout record holds 9 bytes and a NUL).
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

inline constexpr char kEditClass[] = "edit";
inline constexpr char kButtonClass[] = "button";
inline constexpr char kStaticClass[] = "static";
inline constexpr char kBitmapClass[] = "Bitmap";

inline constexpr size_t kClassNameCompared = 9;

inline bool SameClassName(std::string_view className, std::string_view name) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    const std::string_view seen = className.substr(0, kClassNameCompared);
    return std::equal(seen.begin(), seen.end(), name.begin(), name.end(),
                      [&](char a, char b) { return lower(a) == lower(b); });
}
