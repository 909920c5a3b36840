// qvtool check: the integrity of every file of a database.
//
// The index file goes through the tree checker in the ISAM layer's key order, the data file and
// the index file together through the database checker (isamcheck.h); the definition must be
// readable, numbered as a saved one and have as many fields as the data file; the bitmap store,
// when the database has one, must be a chain of entries that ends where the file ends, with no
// two pictures in use under one identifier. The report lists what each file holds and every
// problem found; the exit status is non-zero when there is one.
#pragma once

#include "command_line.h"

int RunCheck(const Invocation& invocation, Io& io);
