// What the database targets do with an open database: every index walked forward and backward
// with each record read, records met found again, a record added, one changed and one deleted,
// an index defined over the data file, the walks repeated after a flush. Each call may fail,
// none may crash, and no walk may take more steps than the files have room for records.
#pragma once

#include <cstdint>
#include <string>

#include "engine/isam/isam.h"

struct DatabaseFiles {
    std::string name;  // the database as isamopen takes it
    std::string data;
    std::string index;
};

void ExerciseDatabase(IsamDatabase* db, const DatabaseFiles& files);
