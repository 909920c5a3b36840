// qvtool repair: a damaged database built anew from what can still be read.
#pragma once

#include "command_line.h"

// Salvages every readable record of the data file (salvage.h) and every picture they name that
// the bitmap store still holds, builds a new data file, index file (the indexes the old index
// file lists, or Primary on the first field when it cannot be read) and bitmap store beside the
// old ones, and puts them in their places; each damaged file is kept under its name with
// ".damaged" added. Reports what was kept and what was dropped.
int RunRepair(const Invocation& invocation, Io& io);
