#include "record_count.h"

#include "engine/isam/isam.h"

namespace {

// Steps with `step` until it leaves the records; the number of steps that reached one, or -1
// when a step failed.
int32_t StepsToEnd(IsamDatabase* db, IsamIndex* idx, int (*step)(IsamDatabase*, IsamIndex*)) {
    int32_t steps = 0;
    int moved = 0;
    while ((moved = step(db, idx)) == 1) ++steps;
    return moved == -1 ? -1 : steps;
}

bool OnRecord(IsamDatabase* db, IsamIndex* idx) {
    int16_t length = 0;
    return isamreclen(db, idx, &length) == 1;
}

// Runs `walk` between a mark and a restore of the index's position, holding the data file open.
template <typename Walk>
int32_t Walked(IsamDatabase* db, IsamIndex* idx, Walk walk) {
    if (isammark(db, idx) != 1) return -1;
    isamhold(db);
    const int32_t result = walk();
    isamrelease(db);
    isamrestore(db, idx);
    return result;
}

// Every index holds every record: the Physical Index, which cannot mark its position, is counted
// through another index when the database has one.
IsamIndex* MarkableIndex(IsamDatabase* db, IsamIndex* idx) {
    if (idx != isamgetindex(db, kIsamPhysicalIndex)) return idx;
    const char** names = isamindexnames(db);
    for (; names != nullptr && *names != nullptr; ++names) {
        IsamIndex* other = isamgetindex(db, *names);
        if (other != nullptr && other != idx) return other;
    }
    return idx;
}

int32_t CountFromFirst(IsamDatabase* db, IsamIndex* idx) {
    const int first = isamfirst(db, idx);
    if (first == -1) return -1;
    if (first != 1) return 0;
    const int32_t more = StepsToEnd(db, idx, isamnext);
    return more < 0 ? -1 : 1 + more;
}

}  // namespace

int32_t CountRecords(IsamDatabase* db, IsamIndex* idx) {
    IsamIndex* walked = MarkableIndex(db, idx);
    if (walked != idx || isammark(db, idx) == 1) {
        return Walked(db, walked, [&] { return CountFromFirst(db, walked); });
    }
    // A database with nothing but the Physical Index: its walk ends after the last record.
    return CountFromFirst(db, idx);
}

int32_t PlaceOfCurrent(IsamDatabase* db, IsamIndex* idx, int32_t count) {
    if (!OnRecord(db, idx)) return 0;
    if (idx == isamgetindex(db, kIsamPhysicalIndex)) {
        // No way back but from the first record: walk on to the end, then as far again.
        isamhold(db);
        const int32_t after = StepsToEnd(db, idx, isamnext);
        const int32_t place = after < 0 || after >= count ? -1 : count - after;
        if (place > 0) {
            isamfirst(db, idx);
            for (int32_t i = 1; i < place; ++i) isamnext(db, idx);
        }
        isamrelease(db);
        return place;
    }
    return Walked(db, idx, [&]() -> int32_t {
        const int32_t before = StepsToEnd(db, idx, isamprev);
        return before < 0 ? -1 : before + 1;
    });
}
