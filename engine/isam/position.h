// Where an index stands, shared by the positioning entry points and the record operations.
//
// An index's `state` is 1 only while it stands on one of its own records: an ordinary index's
// cursor is then on an entry of that index, the Physical Index's `recaddr` on a record block.
// A cursor that comes to rest on an entry of another kind gives the state of the side it lies on:
// -2 for an entry that sorts before the index's entries, -3 for one after them.
#pragma once

#include <cstdint>

#include "frame.h"

// The state after a cursor move that gave `moved` (1 on an entry, -2, -3, or -1 for a failure
// of the cbt layer): the state itself, or -1 (errors 4, 9).
int settle(IsamIndex* idx, int moved);

// The data-file offset of the current record: 1 with `*offset`, -2 or -3 when the cursor is at
// an end (the state follows), -1 (errors 4, 9).
int currentoffset(IsamIndex* idx, int32_t* offset);
