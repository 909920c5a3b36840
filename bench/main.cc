// The benchmark: this system's storage engine beside SQLite and Berkeley DB, on one workload, in
// one process, one engine after another, with files in one temporary directory.
//
//   qvbench [--million] [--engine NAME ...] [N ...]
//       sizes 1,000, 10,000 and 100,000 unless given; --million adds 1,000,000; --engine runs
//       only the engines named (as in the table's engine column), in the table's order
//
// Phases: add every record; find 10% by name in random order; walk "Primary" in order reading
// every record; update 10% so that they grow; delete 10%; define the index "Note" over what
// remains; reindex. Each engine runs them 3 times on new files and the table keeps the fastest
// time of each phase, as the machine may be busy with other work.
//
// Two rows make every change durable before it returns, quorvane with sync on and SQLite with its
// rollback journal and full syncing; the others never sync. The durable rows wait for the disk at
// every change, so they run once, and only at sizes up to 1,000.
//
// The walk, and every index after the last phase, must give back exactly the records the engine
// should hold, in the engine's order of that index (letters without regard to case where the
// engine compares so); anything else ends the run with status 1, so a fast wrong answer cannot
// win. Progress goes to stderr, the table to stdout.
#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "testsupport/temp_dir.h"
#include "engine.h"
#include "table.h"
#include "workload.h"

namespace {

constexpr uint64_t kSeed = 1;
constexpr int kRuns = 3;
// The largest size the durable engines run at; their time is the disk's.
constexpr size_t kDurableLimit = 1000;

struct EngineMaker {
    const char* name;
    std::function<std::unique_ptr<Engine>()> make;
};

const EngineMaker kEngines[] = {
    {"quorvane", [] { return makeisam(false); }},
    {"quorvane sync", [] { return makeisam(true); }},
    {"sqlite txn/op", [] { return makesqlite(SqliteMode::PerOperation); }},
    {"sqlite txn/phase", [] { return makesqlite(SqliteMode::PerPhase); }},
    {"sqlite sync", [] { return makesqlite(SqliteMode::Durable); }},
    {"bdb 5.3", makebdb},
};

bool knownengine(const std::string& name) {
    return std::any_of(std::begin(kEngines), std::end(kEngines),
                       [&](const EngineMaker& e) { return name == e.name; });
}

// The records an engine must hold. What an engine gives back is kept as one fingerprint per
// record, so that a whole index is checked without a copy of it in memory.
class Expected {
public:
    explicit Expected(std::vector<Record> records) : records_(std::move(records)) {
        for (size_t i = 0; i < records_.size(); ++i) {
            if (!where_.emplace(fingerprint(records_[i]), i).second) {
                fail("workload", "two records with one fingerprint");
            }
        }
    }

    // Fails unless `read`, fingerprints in the order `index` gave the records, are these records
    // each once, in the engine's order of the index.
    void verify(const Engine& engine, Index index, const std::vector<uint64_t>& read,
                const char* when) const {
        std::string where = std::string(when) + ", index " + indexname(index) + ": ";
        if (read.size() != records_.size()) {
            fail(engine.name(), where + std::to_string(read.size()) + " records where " +
                                    std::to_string(records_.size()) + " should be");
        }
        std::vector<bool> seen(records_.size(), false);
        const Record* previous = nullptr;
        for (uint64_t f : read) {
            auto found = where_.find(f);
            if (found == where_.end()) fail(engine.name(), where + "a record it should not hold");
            const Record& r = records_[found->second];
            if (seen[found->second]) fail(engine.name(), where + "\"" + r.name + "\" twice");
            seen[found->second] = true;
            if (previous != nullptr && orderkey(r, index, engine.foldscase()) <
                                           orderkey(*previous, index, engine.foldscase())) {
                fail(engine.name(), where + "\"" + r.name + "\" after \"" + previous->name + "\"");
            }
            previous = &r;
        }
    }

    size_t size() const { return records_.size(); }

private:
    std::vector<Record> records_;
    std::unordered_map<uint64_t, size_t> where_;
};

// Every record of `index`, as fingerprints.
std::vector<uint64_t> readindex(Engine& engine, Index index, size_t expected) {
    std::vector<uint64_t> read;
    read.reserve(expected);
    engine.scan(index, [&read](const Record& r) { read.push_back(fingerprint(r)); });
    return read;
}

struct Phase {
    const char* name;
    size_t ops;  // what one operation is: a record added, found, read, changed or indexed
    // Gives back what it read from "Primary", checked against `expected` after the clock stops.
    std::function<std::vector<uint64_t>(Engine&)> run;
    const Expected* expected = nullptr;
};

std::vector<Phase> phases(const Plan& plan, const Expected& added) {
    using Read = std::vector<uint64_t>;
    size_t n = plan.records.size();
    size_t left = n - plan.deletes.size();
    std::vector<Phase> list;
    list.push_back({"add", n, [&plan](Engine& e) {
                        for (const Record& r : plan.records) e.add(r);
                        return Read();
                    }});
    list.push_back({"find 10%", plan.finds.size(), [&plan](Engine& e) {
                        for (size_t i : plan.finds) {
                            if (!(e.find(plan.records[i]) == plan.records[i])) {
                                fail(e.name(), "find of " + plan.records[i].name +
                                                   " gave another record");
                            }
                        }
                        return Read();
                    }});
    list.push_back({"walk Primary", n,
                    [n](Engine& e) { return readindex(e, Index::Primary, n); }, &added});
    list.push_back({"update 10%", plan.updates.size(), [&plan](Engine& e) {
                        for (size_t i : plan.updates) e.update(plan.records[i], updated(plan, i));
                        return Read();
                    }});
    list.push_back({"delete 10%", plan.deletes.size(), [&plan](Engine& e) {
                        for (size_t i : plan.deletes) e.remove(updated(plan, i));
                        return Read();
                    }});
    list.push_back({"define index", left, [](Engine& e) {
                        e.defineindex();
                        return Read();
                    }});
    list.push_back({"reindex", left, [](Engine& e) {
                        e.reindex();
                        return Read();
                    }});
    return list;
}

uint64_t peakrss() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return uint64_t(usage.ru_maxrss) * 1024;
}

// Starts a new peak: freed memory goes back to the system and the process's high-water mark is
// set to what is resident now. False where the kernel does not allow it.
bool resetpeak() {
    malloc_trim(0);
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5" << std::flush;
    return bool(clear);
}

uint64_t bytesunder(const std::filesystem::path& dir) {
    uint64_t bytes = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        if (entry.is_regular_file()) bytes += entry.file_size();
    }
    return bytes;
}

struct Measure {
    double seconds = 0;
    bool counted = false;
    Traffic traffic;  // during the phase
};

struct EngineRun {
    std::string name;
    std::vector<Measure> phases;
    uint64_t bytes = 0;
    uint64_t peakRss = 0;
};

EngineRun runengine(Engine& engine, const std::vector<Phase>& list, const Expected& left,
                    const std::filesystem::path& dir) {
    std::filesystem::create_directory(dir);
    EngineRun run{engine.name(), {}, 0, 0};
    resetpeak();
    engine.create(dir.string());
    for (const Phase& phase : list) {
        Measure m;
        Traffic before, after;
        m.counted = engine.traffic(&before);
        auto start = std::chrono::steady_clock::now();
        engine.beginphase();
        std::vector<uint64_t> read = phase.run(engine);
        engine.endphase();
        m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (m.counted && engine.traffic(&after)) {
            m.traffic = {after.blockReads - before.blockReads,
                         after.blockWrites - before.blockWrites,
                         after.indexOpens - before.indexOpens, after.dataOpens - before.dataOpens};
        }
        if (phase.expected != nullptr) {
            phase.expected->verify(engine, Index::Primary, read, phase.name);
        }
        std::fprintf(stderr, "  %-16s %-12s %9.3f s\n", engine.name(), phase.name, m.seconds);
        run.phases.push_back(m);
    }
    run.peakRss = peakrss();
    // The phases read back through "Primary" only; a wrong answer could hide in another index.
    for (Index index : kIndexes) {
        left.verify(engine, index, readindex(engine, index, left.size()), "at the end");
    }
    engine.selfcheck();
    engine.close();
    run.bytes = bytesunder(dir);
    std::filesystem::remove_all(dir);
    return run;
}

// Keeps in `best` the fastest time of each phase and the lowest peak of memory: what the
// engine needs, with the least left behind by the runs before it.
void keepbest(EngineRun* best, const EngineRun& run) {
    for (size_t p = 0; p < run.phases.size(); ++p) {
        best->phases[p].seconds = std::min(best->phases[p].seconds, run.phases[p].seconds);
    }
    best->peakRss = std::min(best->peakRss, run.peakRss);
}

std::string perop(uint64_t count, size_t ops) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", double(count) / double(ops));
    return text;
}

void addrows(Table* table, size_t n, const std::vector<Phase>& list,
             const std::vector<EngineRun>& runs, uint64_t workloadRss) {
    const std::vector<Measure>& ours = runs.front().phases;
    for (size_t p = 0; p < list.size(); ++p) {
        for (const EngineRun& run : runs) {
            const Measure& m = run.phases[p];
            double rate = double(list[p].ops) / m.seconds;
            std::vector<std::string> row = {grouped(n), list[p].name, run.name,
                                            grouped(list[p].ops), significant(m.seconds * 1000),
                                            significant(rate),
                                            significant(m.seconds / ours[p].seconds)};
            if (m.counted) {
                for (uint64_t count : {m.traffic.blockReads, m.traffic.blockWrites,
                                       m.traffic.indexOpens, m.traffic.dataOpens}) {
                    row.push_back(perop(count, list[p].ops));
                }
            }
            table->rows.push_back(row);
        }
    }
    std::vector<std::string> workload = {grouped(n), "at the end", "(workload alone)"};
    workload.resize(12);
    workload.push_back(megabytes(workloadRss));
    table->rows.push_back(workload);
    for (const EngineRun& run : runs) {
        std::vector<std::string> row = {grouped(n), "at the end", run.name};
        row.resize(11);
        row.push_back(grouped(run.bytes));
        row.push_back(megabytes(run.peakRss));
        table->rows.push_back(row);
    }
}

}  // namespace

[[noreturn]] void fail(const char* engine, const std::string& what) {
    std::fflush(stdout);
    std::fprintf(stderr, "\nBENCHMARK FAILED: %s: %s\n", engine, what.c_str());
    std::exit(EXIT_FAILURE);
}

int main(int argc, char** argv) {
    std::vector<size_t> sizes;
    std::vector<std::string> only;
    bool million = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--million") {
            million = true;
        } else if (arg == "--engine" && i + 1 < argc && knownengine(argv[i + 1])) {
            only.push_back(argv[++i]);
        } else if (!arg.empty() && arg.size() < 10 &&
                   arg.find_first_not_of("0123456789") == std::string::npos &&
                   std::stoul(arg) >= 10) {
            sizes.push_back(std::stoul(arg));
        } else {
            std::fprintf(stderr,
                         "usage: %s [--million] [--engine NAME ...] [N ...]   (10 <= N < 10^9)\n"
                         "engines:",
                         argv[0]);
            for (const EngineMaker& e : kEngines) std::fprintf(stderr, " \"%s\"", e.name);
            std::fprintf(stderr, "\n");
            return 2;
        }
    }
    if (sizes.empty()) sizes = {1000, 10000, 100000};
    if (million) sizes.push_back(1000000);

    TempDir dir;
    std::fprintf(stderr, "files under %s, seed %llu\n", dir.path().c_str(),
                 static_cast<unsigned long long>(kSeed));
    if (!resetpeak()) {
        std::fprintf(stderr, "the peak RSS cannot be reset here: each figure is the peak so far\n");
    }
    Table table;
    table.columns = {{"N"}, {"phase", false}, {"engine", false}, {"ops"}, {"ms"}, {"ops/s"},
                     {"quorvane/this ops/s"}, {"block reads/op"}, {"block writes/op"},
                     {"index opens/op"}, {"data opens/op"}, {"bytes on disk"},
                     {"peak RSS (process)"}};
    for (size_t n : sizes) {
        std::fprintf(stderr, "N = %zu\n", n);
        Plan plan = makeplan(n, kSeed);
        Expected added(plan.records), left(remaining(plan));
        std::vector<Phase> list = phases(plan, added);
        resetpeak();
        uint64_t workloadRss = peakrss();
        std::vector<const EngineMaker*> engines;
        for (const EngineMaker& e : kEngines) {
            bool chosen = only.empty() || std::find(only.begin(), only.end(), e.name) != only.end();
            if (chosen && (n <= kDurableLimit || !e.make()->durable())) engines.push_back(&e);
        }
        std::vector<EngineRun> best;
        for (int r = 0; r < kRuns; ++r) {
            std::fprintf(stderr, " run %d of %d\n", r + 1, kRuns);
            for (size_t k = 0; k < engines.size(); ++k) {
                std::unique_ptr<Engine> engine = engines[k]->make();
                if (r > 0 && engine->durable()) continue;
                EngineRun run = runengine(*engine, list, left,
                                          dir.path() / ("engine" + std::to_string(k)));
                if (r == 0) best.push_back(run);
                else keepbest(&best[k], run);
            }
        }
        addrows(&table, n, list, best, workloadRss);
    }
    printtable(table, stdout);
    return EXIT_SUCCESS;
}
