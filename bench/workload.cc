// The workload: records and phase choices from a fixed seed.
#include "workload.h"

#include <functional>
#include <random>
#include <unordered_set>

namespace {

constexpr size_t kCities = 1000;
const char kGrowth[] = " (revised)";

// A generator whose results depend on nothing but the seed: std::mt19937_64 is fixed by the
// standard, the distributions are not, so ranges are cut by hand.
class Random {
public:
    explicit Random(uint64_t seed) : engine_(seed) {}
    size_t below(size_t n) { return size_t(engine_() % n); }
    size_t between(size_t low, size_t high) { return low + below(high - low + 1); }

private:
    std::mt19937_64 engine_;
};

char lower(Random& r) { return char('a' + r.below(26)); }
char upper(Random& r) { return char('A' + r.below(26)); }

// A capitalised word of `length` letters; with `innerCapital`, one more capital inside.
std::string word(Random& r, size_t length, bool innerCapital) {
    std::string w(1, upper(r));
    while (w.size() < length) w += lower(r);
    if (innerCapital && length > 2) w[r.between(1, length - 2)] = upper(r);
    return w;
}

// Letters of both cases, digits and spaces, as typed into a remark.
std::string note(Random& r, size_t length) {
    static const char kChars[] =
        "abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789,.";
    std::string n;
    while (n.size() < length) n += kChars[r.below(sizeof kChars - 1)];
    return n;
}

std::string folded(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return s;
}

// `count` distinct positions below `n`, in random order (the head of a Fisher-Yates shuffle).
std::vector<size_t> choose(Random& r, size_t n, size_t count) {
    std::vector<size_t> all(n);
    for (size_t i = 0; i < n; ++i) all[i] = i;
    for (size_t i = 0; i < count; ++i) std::swap(all[i], all[r.between(i, n - 1)]);
    all.resize(count);
    return all;
}

}  // namespace

const char* indexname(Index index) {
    switch (index) {
        case Index::Primary: return "Primary";
        case Index::CityName: return "CityName";
        case Index::Note: return "Note";
    }
    return "";
}

Plan makeplan(size_t n, uint64_t seed) {
    Random r(seed);
    std::vector<std::string> cities(kCities);
    for (std::string& city : cities) city = word(r, r.between(4, 12), false);

    Plan plan;
    plan.records.reserve(n);
    std::unordered_set<std::string> names;
    while (plan.records.size() < n) {
        Record record;
        record.name = word(r, r.between(6, 20), r.below(8) == 0);
        if (!names.insert(folded(record.name)).second) continue;
        record.city = cities[r.below(kCities)];
        record.note = note(r, r.between(0, 60));
        plan.records.push_back(std::move(record));
    }
    plan.finds = choose(r, n, n / 10);
    plan.updates = choose(r, n, n / 10);
    plan.deletes = choose(r, n, n / 10);
    plan.grown.assign(n, false);
    for (size_t i : plan.updates) plan.grown[i] = true;
    return plan;
}

std::string grow(const std::string& note) { return note + kGrowth; }

Record updated(const Plan& plan, size_t position) {
    Record record = plan.records[position];
    if (plan.grown[position]) record.note = grow(record.note);
    return record;
}

std::vector<Record> remaining(const Plan& plan) {
    std::vector<bool> deleted(plan.records.size(), false);
    for (size_t i : plan.deletes) deleted[i] = true;
    std::vector<Record> left;
    for (size_t i = 0; i < plan.records.size(); ++i) {
        if (!deleted[i]) left.push_back(updated(plan, i));
    }
    return left;
}

uint64_t fingerprint(const Record& record) {
    std::hash<std::string> hash;
    uint64_t h = hash(record.name);
    h = h * 0x9E3779B97F4A7C15u ^ hash(record.city);
    return h * 0x9E3779B97F4A7C15u ^ hash(record.note);
}

std::string orderkey(const Record& record, Index index, bool foldcase) {
    std::string key;
    switch (index) {
        case Index::Primary: key = record.name + '\0'; break;
        case Index::CityName: key = record.city + '\0' + record.name + '\0'; break;
        case Index::Note: key = record.note + '\0'; break;
    }
    return foldcase ? folded(key) : key;
}
