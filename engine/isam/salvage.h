// Salvage of a damaged data file: every record that can still be read, for a repair that builds
// the database anew.
//
// The file is read whole as bytes; nothing in it is trusted. After the header (which must hold
// its field names: without the field count nothing can be told apart), blocks are taken one
// after another as the format lays them out. A block is sound when its length word is not 0, it
// lies wholly inside the file, and, for a record, its body holds the N values each ending in NUL
// followed by at most 2 slack bytes. Where a block is not sound the walk resynchronises: it skips
// forward byte by byte to the first place where a sound record begins, or a sound free block
// followed by another sound block or by the end of the file, and counts what it skipped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SalvagedData {
    std::vector<std::string> fieldNames;
    std::vector<std::vector<std::string>> records;
    int64_t skippedBytes = 0;  // bytes that belonged to no sound block
    int damagedPlaces = 0;     // places where the walk had to resynchronise
};

// False with `*error` when the file cannot be read or its header names no fields.
bool salvagedatafile(const std::string& path, SalvagedData* data, std::string* error);
