// Records that add and import store, made from the values given for them.
//
// A value is the readable form of its field (`TypedField`, field_display.h), or with
// `readable` false the field string itself (the delimited format). A picture field is captured
// as a form captures it before adding a record:
//   "@FILE"        the .bmp file FILE becomes a new picture of the store
//   an identifier  whose picture the store holds: a copy of that picture under a new identifier,
//                  so that no two records ever share a picture (deleting one would free the
//                  other's)
//   anything else  "0", no picture
// New identifiers are given when the record is added: the time in seconds plus the field's
// control id, moved on past every identifier in use (`NewBitmapIdentifier`).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/model/bitmaps/dib.h"
#include "database_access.h"

struct RecordInput {
    std::vector<std::string> fields;
    // For each field, the picture to store under a new identifier when the record is added.
    std::vector<std::optional<RgbImage>> pictures;
};

// Makes the record from exactly `db.fieldCount()` values; false with `*error` when a value does
// not fit its field or a picture cannot be read.
bool MakeRecordInput(const Database& db, const std::vector<std::string>& values, bool readable,
                     RecordInput* input, std::string* error);

// Stores the record's pictures under new identifiers, then adds the record, so that a record never
// names a picture that is not stored. The change ends with the caller's `isamflush`. False with
// `*error` when a picture or the record cannot be stored; pictures stored for it are released
// again as far as possible.
bool AddRecord(Database& db, RecordInput& input, std::string* error);
