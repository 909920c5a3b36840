// qvtool repair: a damaged database built anew from what can still be read.
#pragma once

#include "command_line.h"

// Repairs the database (database_repair.h) and reports what was kept and what was dropped.
int RunRepair(const Invocation& invocation, Io& io);
