// Building a database's index file anew from its data file, beside the old one, and renaming it
// into place: the repair behind Reindex and behind the recovery of an interrupted change.
#pragma once

#include <cstdint>

#include "frame.h"

// Replaces the index file with a new one built from the data file beside it and renamed into
// place: the directory entries of `directory` (`count` of them, the Physical Index's need not be
// among them), every record's keys and, with `trackFree`, every free block's entries (without,
// free blocks stay unused, as after a Reindex). The index side must be closed; afterwards the new
// file is loaded, or on failure the old one stays untouched and the side closed. 1, or -1
// (errors 5, 7, 9, 12, 20).
struct DirectoryEntry {
    int16_t number = 0;
    uint16_t length = 0;
    const uint8_t* key = nullptr;
};
int rebuildindexfile(IsamDatabase* db, uint16_t blockSize, const DirectoryEntry* directory,
                     int count, bool trackFree);
