// Repair of a damaged database: built anew from every record and picture that can still be read.
//
// A change that a crash left half made is undone first, as opening the database undoes it, so
// that the records are salvaged as they stood before that change.
// The data file is salvaged block by block (salvage.h); the pictures that the salvaged records
// name are copied from the bitmap store as far as it can be read, and a record whose picture
// cannot be read keeps no picture. A new data file, index file (the indexes the old index file
// lists, or "Primary" on the first field when it cannot be read) and bitmap store are built beside
// the old ones and put in their places; each old file is kept under its name with ".damaged"
// added, given that second name before the new file is renamed over it. Picture fields are the
// "Bitmap" field controls of the definition beside the database; without one no field is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RepairReport {
    size_t records = 0;         // records salvaged
    int64_t skippedBytes = 0;   // bytes of the data file that held no sound block
    int damagedPlaces = 0;      // places where they lay
    bool hasStore = false;      // whether the database keeps pictures
    int pictures = 0;           // pictures copied
    int missingPictures = 0;    // named by a salvaged record but unreadable
    std::vector<std::string> indexes;  // the indexes of the new index file
};

// `name` names the database by any of its files. False with `*error` when nothing could be
// built; the old files are then as they were. With changes synced (`isamsetsync`), the new files
// reach the disk before they are renamed, and their names after; a failure of that last step is
// reported too, the new files then being in place.
bool RepairDatabase(const std::string& name, RepairReport* report, std::string* error);

// What a repair did, in lines for the user.
std::string RepairSummary(const RepairReport& report);
