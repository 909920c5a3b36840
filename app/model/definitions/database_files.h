// The database behind a definition, created when a new definition is first saved: the data file
// and the index file with the index "Primary" on the first field, and an empty bitmap store
// (".qvn") when the form has a bitmap field.
//
// The field list is the `fieldName` of every field control (form_fields.h) in the order of the
// layout's records, which after SortAndNumberControls is the order of their control ids, each cut
// to 14 bytes. A database has at most 99 fields.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/isam/isam.h"
#include "layout.h"

constexpr size_t kMaxDatabaseFields = 99;
// The block size of every index file the program makes.
constexpr uint16_t kIndexBlockSize = 512;
// The index every database has, on its first field.
constexpr char kPrimaryIndex[] = "Primary";

struct DatabaseFilesResult {
    bool ok = false;
    // Whether the database has a bitmap store; set on success.
    bool hasBitmapStore = false;
    // On failure, the message the caller shows before its own ("Can't write the file %s" for a
    // store that cannot be made), or 0: the database itself could not be created (`isamerrno`
    // tells why), or the layout has no field or more than 99.
    int message = 0;
    std::string text;
};

// `definitionPath` is the definition file's full path; the ISAM layer names the data and index
// files from it. Existing files of that database are replaced.
DatabaseFilesResult CreateDatabaseFiles(const std::string& definitionPath, const Layout& layout);

// Deletes every record of the open database `db`: every index goes and "Primary" comes back
// empty, in one change of the database's files that a crash before its end undoes whole. False
// when it failed (`isamerrno` says why); the database must then be closed, which undoes what was
// done. The pictures of the bitmap store are the caller's to drop afterwards.
bool ClearRecords(IsamDatabase* db);

// The files that saving `layout` as a new definition at `definitionPath` would replace, as the
// host finds them: the definition, data and index file and, for a form with a bitmap field, the
// bitmap store, each that exists.
std::vector<std::string> FilesReplacedByFirstSave(const std::string& definitionPath,
                                                  const Layout& layout);
