// Reading and writing layout files (layout.h gives the format).
//
// The caller resolves the file name (case, full path) and makes the checks that need windows
// (the file already open in a window, a printer definition without a database file); these
// functions only move the bytes. A failure is returned as the number of the message that
// reports it and that message's text with its values filled in; nothing is shown here.
//
//   2  "Can't read the file '%s'"  the header or a record is short
//   4  "Can't write the file %s"   the file cannot be created, or a write is short
//   45 "Error %d opening %s."      the file cannot be opened for reading (%d: errno)
#pragma once

#include <string>

#include "layout.h"

struct LayoutFileStatus {
    int message = 0;   // 0 on success
    std::string text;  // the message's text, empty on success

    bool ok() const { return message == 0; }
};

// Reads the file at `path`. On success `layout` holds the header and every record; on failure
// it is left as it was. A header that claims more records than the file holds is a short read.
// Bytes after the last record are ignored.
LayoutFileStatus ReadLayoutFile(const std::string& path, Layout* layout);

// Creates or truncates the file at `path` and writes the layout: the header with the number of
// records, then the records. After a failure the file may be truncated.
LayoutFileStatus WriteLayoutFile(const std::string& path, const Layout& layout);
