// The interface every engine of the benchmark is driven through, one adapter per engine.
//
// An adapter keeps its files in the directory it is given. Every operation either does what it
// says or ends the program with a message naming the engine and the call that failed, so a
// phase that finishes did all of its work. The adapters do no timing and no checking of their
// own beyond the result of each call.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "workload.h"

// The storage engine's own file traffic, counted in the block buffer pool and the data file's
// hold; engines without such counters report none.
struct Traffic {
    uint64_t blockReads = 0;
    uint64_t blockWrites = 0;
    uint64_t indexOpens = 0;
    uint64_t dataOpens = 0;
};

class Engine {
public:
    virtual ~Engine() = default;
    virtual const char* name() const = 0;
    // True when keys compare letters without regard to case.
    virtual bool foldscase() const { return false; }
    virtual bool traffic(Traffic*) const { return false; }
    // True when every change reaches the disk (fsync) before the call that made it returns.
    virtual bool durable() const { return false; }

    // An empty database in `dir` with the indexes "Primary" and "CityName".
    virtual void create(const std::string& dir) = 0;
    // Around each phase, for engines that group a phase's work.
    virtual void beginphase() {}
    virtual void endphase() {}

    virtual void add(const Record& record) = 0;
    // Looks `record` up by its name; the record found.
    virtual Record find(const Record& record) = 0;
    virtual void update(const Record& old, const Record& grown) = 0;
    virtual void remove(const Record& record) = 0;
    // Defines "Note" over the records there are.
    virtual void defineindex() = 0;
    // Empties every index and builds "Primary", "CityName" and "Note" again.
    virtual void reindex() = 0;

    // Reads every record in full in the order of `index` and hands each to `visit`: the walk
    // phase, and the final check.
    virtual void scan(Index index, const std::function<void(const Record&)>& visit) = 0;
    // Further checks of the engine's own, failing loudly; after the last phase.
    virtual void selfcheck() {}
    // Closes the database so that everything is in its files.
    virtual void close() = 0;
};

// `durable`: every change made durable before the save returns (`isamsetsync(1)`).
std::unique_ptr<Engine> makeisam(bool durable);
// `perphase`: one transaction for each phase; otherwise one for each operation. `durable`: a
// transaction per operation with SQLite's rollback journal and full syncing.
enum class SqliteMode { PerOperation, PerPhase, Durable };
std::unique_ptr<Engine> makesqlite(SqliteMode mode);
std::unique_ptr<Engine> makebdb();

// Ends the program: "<engine>: <what>" on stderr, exit status 1.
[[noreturn]] void fail(const char* engine, const std::string& what);
