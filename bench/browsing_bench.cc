// What browsing costs at size: data entry's count of the records (once, at open), the place of
// the current record when it must be counted again (after Add, Modify, Search or Find: one walk
// back to the start of the index), a move with the place derived from it, and a read of every
// record as Find's count does.
//
//   qvbrowsebench [N]      100,000 records unless given
//
// Times go to stdout, one line each: the fastest of 3 runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "app/model/records/control_data.h"
#include "app/model/records/record_count.h"
#include "engine/isam/isam.h"
#include "testsupport/temp_dir.h"

namespace {

double Seconds(const std::function<void()>& work) {
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        const auto start = std::chrono::steady_clock::now();
        work();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count());
    }
    return best;
}

void Fail(const char* what) {
    std::fprintf(stderr, "qvbrowsebench: %s failed (isam error %d)\n", what, isamerrno);
    std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 100000;
    if (n <= 0) Fail("the size");
    TempDir dir;
    const char* fields[] = {"Name", "City", "Note", nullptr};
    IsamDatabase* db = isamcreate(dir.file("people").c_str(), 512, fields);
    if (db == nullptr) Fail("create");
    const char* key[] = {"Name", nullptr};
    if (isamdefineindex(db, "Primary", key) != 1) Fail("define index");
    IsamIndex* primary = isamgetindex(db, "Primary");
    for (int i = 0; i < n; ++i) {
        const std::string name = "person" + std::to_string((i * 7919L) % n + 1000000);
        const std::string city = "Town" + std::to_string(i % 97);
        const char* record[] = {name.c_str(), city.c_str(), "a note of some length", nullptr};
        if (isamadd(db, nullptr, record) != 1) Fail("add");
    }
    if (isamflush(db) != 1) Fail("flush");
    std::printf("records                                   %d\n", n);

    int32_t count = 0;
    std::printf("count at open                             %.3f s\n",
                Seconds([&] { count = CountRecords(db, primary); }));
    if (count != n) Fail("the count");

    // The record in the middle of the index.
    isamfirst(db, primary);
    for (int i = 0; i < n / 2; ++i) isamnext(db, primary);
    int32_t place = 0;
    std::printf("place recounted, record in the middle     %.3f s\n",
                Seconds([&] { place = PlaceOfCurrent(db, primary, count); }));
    if (place != n / 2 + 1) Fail("the place");
    std::printf("place recounted, last record              %.3f s\n", Seconds([&] {
                    isamlast(db, primary);
                    place = PlaceOfCurrent(db, primary, count);
                }));
    if (place != n) Fail("the place of the last");

    // A move costs the move alone: its place is one more than the last.
    constexpr int kMoves = 1000;
    std::printf("Next, derived place, per move             %.1f us\n", Seconds([&] {
                    isamfirst(db, primary);
                    for (int i = 0; i < kMoves; ++i) isamnext(db, primary);
                }) * 1e6 / kMoves);

    long long read = 0;
    std::printf("every record read (Find's count)          %.3f s\n", Seconds([&] {
                    ControlData data;
                    isamhold(db);
                    for (int r = isamfirst(db, primary); r == 1; r = isamnext(db, primary)) {
                        PrepareForRead(db, &data);
                        if (ReadCurrent(db, primary, &data) == 1) ++read;
                    }
                    isamrelease(db);
                }));
    if (read != 3LL * n) Fail("the reads");
    isamclose(db);
    return 0;
}
