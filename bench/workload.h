// The benchmark's workload: the records, which of them each phase touches, and the records every
// engine must hold at the end. Everything follows from the size and one fixed seed, so every
// engine of a run gets exactly the same work.
//
// A record has three text fields: a name of 6-20 bytes, a city of 4-12 bytes (drawn from a list
// of cities, so that cities repeat) and a note of 0-60 bytes. Names are capitalised and now and
// then carry a capital inside ("McKay"), so that orders with and without regard to case differ;
// no two names are equal even ignoring case, so a name finds one record in every engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct Record {
    std::string name;
    std::string city;
    std::string note;
    bool operator==(const Record&) const = default;
};

// The indexes every engine keeps: "Primary" on the name, "CityName" on (city, name) and, from the
// define phase on, "Note" on the note.
enum class Index { Primary, CityName, Note };
constexpr Index kIndexes[] = {Index::Primary, Index::CityName, Index::Note};
const char* indexname(Index index);

struct Plan {
    std::vector<Record> records;  // in the order they are added
    std::vector<size_t> finds;    // positions in `records`, in the order they are looked up
    std::vector<size_t> updates;  // positions whose note grows, in order
    std::vector<bool> grown;      // by position: among `updates`
    std::vector<size_t> deletes;  // positions deleted, in order (after the updates)
};

// `n` records and the choices of each phase: 10% of the records each, in random order.
Plan makeplan(size_t n, uint64_t seed);

// The record at `position` after the update phase: its note grown when it was updated.
Record updated(const Plan& plan, size_t position);
std::string grow(const std::string& note);

// Every record that remains after the delete phase, as updated, in no particular order.
std::vector<Record> remaining(const Plan& plan);

// A 64-bit digest of the three fields, to tell records apart without keeping copies of them.
uint64_t fingerprint(const Record& record);

// The key of `record` in `index` as an engine orders it: each field followed by NUL, compared as
// unsigned bytes; with `foldcase`, A-Z count as a-z.
std::string orderkey(const Record& record, Index index, bool foldcase);
