// Counting records of an index without disturbing where it stands: how many there are, and the
// place of the current record among them. Both walk the index (the tree has no counts), so data
// entry counts once and then keeps the numbers up to date from the moves it makes.
//
// Each walk marks the index's position first and restores it afterwards.
#pragma once

#include <cstdint>

struct IsamDatabase;
struct IsamIndex;

// The number of records in `idx`; -1 when the walk fails.
int32_t CountRecords(IsamDatabase* db, IsamIndex* idx);

// The place (1 for the first) of the current record of `idx`, which holds `count` records; 0
// when no record is current, -1 when the walk fails. An ordinary index walks back to its start;
// the Physical Index, which can neither step back nor mark its position, walks on to its end and
// then from its first record back to where it stood.
int32_t PlaceOfCurrent(IsamDatabase* db, IsamIndex* idx, int32_t count);
