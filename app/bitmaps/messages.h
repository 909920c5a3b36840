// The messages of the bitmap units, and the sink they go to.
//
// The bitmap units build without windows, so they do not show message boxes themselves: every
// failure is handed, as finished text, to a `MessageSink` supplied by the caller, which shows it as
// an error box (caption " ERROR ") or, in tests, records it. An operation may report several
// messages and still go on, exactly where a message box would not have stopped it.
#pragma once

#include <functional>
#include <string>

using MessageSink = std::function<void(const std::string& message)>;

// Texts with one %s take a file path.
inline constexpr char kCantWriteFile[] = "Can't write the file %s";
inline constexpr char kCantReadFile[] = "Can't read the file '%s'";
inline constexpr char kNoMemory[] = "Could not allocate memory";
inline constexpr char kCantCreateBitmap[] = "Could not create the bitmap.";
inline constexpr char kCantSaveBitmap[] = "Could not save the bitmap.";
// %d is the system's error number, %s the path.
inline constexpr char kErrorOpening[] = "Error %d opening %s.";
inline constexpr char kNotBitmapFormat[] = "File is not in bitmap format.";

// `format` with its one %s replaced by `path`.
std::string WithPath(const char* format, const std::string& path);
