// A randomized test of the whole layer against a model: the records as a map, the record keys of
// every index as one ordered list of entries, and every index's cursor, state and mark. The model
// follows the cbt layer's rules for cursors (a cursor on a removed entry moves to the entry that
// followed it) and the layer's rules for states. After every step the database is flushed and
// checked, the data file is compared with the model, and every index is read where it stands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "frame.h"
#include "isamcheck.h"
#include "isamtest.h"

namespace {

// The list ends with a null pointer, as isamcreate is given it; kFields counts the names before
// that null.
const char* const kFieldNames[] = {"Name", "City", "Zip", "Note", nullptr};
constexpr int kFields = 4;

struct IndexDef {
    const char* name;
    std::vector<int> fields;
};
// Each definition lists field positions in kFieldNames in key order. Two definitions share a first
// field, so their keys mix in one tree.
const IndexDef kDefs[] = {
    {"Primary", {0}},         {"CityName", {1, 0}},          {"Zip", {2}},
    {"Everything", {0, 1, 2, 3}}, {"NoteCity", {3, 1}},
};

// Lowers ASCII capitals only. That covers the letters randomvalue produces, matching the tree's
// case-blind key order.
std::string fold(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return s;
}

using Values = std::vector<std::string>;

// Case-blind equality of every field. find uses it to decide whether a found record matches
// exactly.
bool samevalues(const Values& a, const Values& b) {
    for (int f = 0; f < kFields; ++f) {
        if (fold(a[size_t(f)]) != fold(b[size_t(f)])) return false;
    }
    return true;
}

// A record key of the model: folded, so that std::string order is the tree's key order.
struct Entry {
    // The key is built by key() with the index number as its first byte, so each index's entries
    // form one run.
    std::string key;
    int32_t offset;
    int id;
    // The first byte read unsigned, as the layer compares it.
    int number() const { return uint8_t(key[0]); }
};
// Equal keys are ordered by data-file offset, the same tiebreak KeyBatch::insert uses when
// sorting.
bool operator<(const Entry& a, const Entry& b) {
    return a.key != b.key ? a.key < b.key : a.offset < b.offset;
}

// Where a cursor or mark rests: before every record entry (on a directory entry, or before
// the first entry), on a record entry, or after every record entry (on a free-space entry, or
// after the last entry).
enum Where { kBefore, kOn, kAfter };
// number and id mean something only when where is kOn.
struct Pos {
    Where where = kBefore;
    int number = 0;
    int id = 0;
    bool on(int n, int i) const { return where == kOn && number == n && id == i; }
};

struct ModelIndex {
    const IndexDef* def = nullptr;
    int number = 0;
    IsamIndex* handle = nullptr;
    // Holds the layer's own return codes, so it can be compared directly with results.
    int state = kIsamBeforeFirst;
    Pos cursor;
    bool marked = false;
    Pos mark;
};

struct ModelRecord {
    Values values;
    int32_t offset;
};

// A seed, and the pool: 0 blocks for the one the layer starts by itself, else an explicit pool of
// that many 512-byte blocks, small enough that blocks are pushed out all the time.
struct ModelRun {
    // Each run's seed feeds rng_, so a run replays the same sequence of steps.
    unsigned seed;
    int blocks;
};

class IsamModel : public IsamTest, public ::testing::WithParamInterface<ModelRun> {
protected:
    // With blocks 0 isaminit is skipped, leaving the pool the layer starts by itself.
    void SetUp() override {
        rng_.seed(GetParam().seed);
        if (GetParam().blocks != 0) {
            ASSERT_EQ(isaminit(GetParam().blocks, 512), 1);
        }
        name_ = file("addr");
        db_ = isamcreate(name_.c_str(), 512, kFieldNames);
        ASSERT_NE(db_, nullptr);
        physical_ = isamgetindex(db_, kIsamPhysicalIndex);
        ASSERT_NE(physical_, nullptr);
    }

    // Draws a number in 0..n-1 from rng_; n must be positive.
    int random(int n) { return int(rng_() % unsigned(n)); }

    // Six in ten values are up to 6 letters of "aAbB", which gives many equal and prefix keys.
    // Three in ten are up to 20 letters of "abcXYZ". One in ten is 40 to 100 letters long, pushing
    // keys and bodies toward their limits.
    std::string randomvalue() {
        int kind = random(10);
        const char* letters = kind < 6 ? "aAbB" : "abcXYZ";
        int length = kind < 6 ? random(7) : kind < 9 ? random(21) : 40 + random(61);
        std::string s;
        for (int i = 0; i < length; ++i) s += letters[random(int(std::strlen(letters)))];
        return s;
    }

    Values randomrecord() {
        Values v;
        for (int f = 0; f < kFields; ++f) v.push_back(randomvalue());
        return v;
    }

    // Mirrors buildkey, but with folded values. No value is ever missing here, so every key field
    // is included.
    std::string key(const ModelIndex& m, const Values& v) const {
        std::string k(1, char(m.number));
        for (int f : m.def->fields) k += fold(v[size_t(f)]) + '\0';
        return k;
    }

    // ---- the ordered entries and the cursors that follow them ----

    size_t locate(int number, int id) const {
        // A linear search. On failure it reports the miss and returns size(), which makes at()
        // give kAfter.
        for (size_t i = 0; i < entries_.size(); ++i) {
            if (entries_[i].number() == number && entries_[i].id == id) return i;
        }
        ADD_FAILURE() << "no entry " << number << "/" << id;
        return entries_.size();
    }

    Pos at(size_t i) const {
        // An index past the last entry means after every record entry.
        if (i >= entries_.size()) return Pos{kAfter};
        return Pos{kOn, entries_[i].number(), entries_[i].id};
    }

    // The entry goes after any equal ones, keeping entries_ sorted by operator<.
    void insertentry(const Entry& e) {
        entries_.insert(std::upper_bound(entries_.begin(), entries_.end(), e), e);
    }

    // The following position is taken before the erase, since erasing shifts the positions. Every
    // cursor and mark on the removed entry moves to it, as the cbt layer's cursors do.
    void removeentry(int number, int id) {
        size_t i = locate(number, id);
        Pos following = at(i + 1);
        for (ModelIndex& m : indexes_) {
            if (m.cursor.on(number, id)) m.cursor = following;
            if (m.marked && m.mark.on(number, id)) m.mark = following;
        }
        entries_.erase(entries_.begin() + long(i));
    }

    // An entry of a lower-numbered index lies before this index's run, and an entry of a
    // higher-numbered index lies after it.
    static int side(const ModelIndex& m, const Pos& p) {
        if (p.where == kBefore) return kIsamBeforeFirst;
        if (p.where == kAfter) return kIsamAfterLast;
        if (p.number == m.number) return kIsamOnRecord;
        return p.number < m.number ? kIsamBeforeFirst : kIsamAfterLast;
    }

    // The first entry whose key is greater than `k` (or not less, with `orequal`).
    Pos firstfrom(const std::string& k, bool orequal) const {
        // A linear scan for the first entry past k. With orequal, k itself counts as reached, so a
        // bare index byte finds that index's first entry.
        size_t i = 0;
        while (i < entries_.size() && (orequal ? entries_[i].key < k : entries_[i].key <= k)) ++i;
        return at(i);
    }

    Pos lastupto(int number) const {
        // Stops at the last entry whose index number is not above number. If that entry belongs to
        // a lower index, side reports before-first.
        size_t i = entries_.size();
        while (i > 0 && entries_[i - 1].number() > number) --i;
        return i == 0 ? Pos{kBefore} : at(i - 1);
    }

    void settle(ModelIndex& m, const Pos& p) {
        // The state is always derived from the position, never set apart from it.
        m.cursor = p;
        m.state = side(m, p);
    }

    // ---- the Physical Index ----

    std::vector<std::pair<int32_t, int>> byoffset() const {
        // The Physical Index runs in data-file offset order, so records are listed by offset.
        std::vector<std::pair<int32_t, int>> order;
        for (const auto& [id, r] : records_) order.emplace_back(r.offset, id);
        std::sort(order.begin(), order.end());
        return order;
    }

    void physicalfrom(int32_t after) {
        // Lands on the first record with an offset above after, or reports after-last when there
        // is none.
        for (const auto& [offset, id] : byoffset()) {
            if (offset > after) {
                physstate_ = kIsamOnRecord;
                physid_ = id;
                return;
            }
        }
        physstate_ = kIsamAfterLast;
    }

    void physicalnext() {
        // From before-first, it takes the first record. From on-record, it takes the one after
        // physoffset_. After-last stays where it is.
        if (physstate_ == kIsamBeforeFirst) {
            physicalfrom(-1);
        } else if (physstate_ == kIsamOnRecord) {
            physicalfrom(physoffset_);
        }
    }

    // ---- what the files hold ----

    std::map<int32_t, Values> datarecords() const {
        // Only blocks with a positive word are taken as records, keyed by their offset.
        std::map<int32_t, Values> out;
        for (const DataBlock& b : readblocks(name_ + ".DB")) {
            if (b.word > 0) out[b.offset] = b.values;
        }
        return out;
    }

    // The offset of record `id` after it was written: every other record is where the model has
    // it, and exactly one record of the file is left over.
    void learn(int id) {
        // The layer chooses where a record goes, so the offset is read back from the file. Every
        // other record must be unchanged at its known offset, which also catches a write that
        // moved or altered another record.
        std::map<int32_t, Values> data = datarecords();
        for (const auto& [other, r] : records_) {
            if (other == id) continue;
            auto found = data.find(r.offset);
            ASSERT_TRUE(found != data.end() && found->second == r.values) << "record " << other;
            data.erase(found);
        }
        ASSERT_EQ(data.size(), 1u);
        ASSERT_EQ(data.begin()->second, records_[id].values);
        records_[id].offset = data.begin()->first;
    }

    // Returns nullptr for the Physical Index and for a null handle.
    ModelIndex* index(IsamIndex* handle) {
        for (ModelIndex& m : indexes_) {
            if (m.handle == handle) return &m;
        }
        return nullptr;
    }

    // The indexes in the layer's list order, the Physical Index left out.
    void syncorder() {
        // Matches the layer's list to the model's indexes by name. The assertion fails if either
        // side has an index the other lacks.
        std::vector<ModelIndex> ordered;
        for (IsamIndex* i = db_->indexes; i != nullptr; i = i->next) {
            if (i == physical_) continue;
            for (const ModelIndex& m : indexes_) {
                if (std::string(m.def->name) == i->name) ordered.push_back(m);
            }
        }
        ASSERT_EQ(ordered.size(), indexes_.size());
        indexes_ = ordered;
    }

    // The body size is checked first, so an over-long body reports the file error even when a key
    // is also too long. Each key then counts against 512 - 28 = 484 bytes.
    int expectedrefusal(const Values& v) const {
        int64_t size = 0;
        for (const std::string& s : v) size += int64_t(s.size()) + 1;
        if (size > kMaxBody) return kIsamErrFile;
        for (const ModelIndex& m : indexes_) {
            if (int64_t(key(m, v).size()) > 512 - 28) return kIsamErrKeyTooLong;
        }
        return kIsamErrNone;
    }

    // ---- the operations ----

    void add(const Values& v) {
        // Half the picks beyond the indexes choose the Physical Index and half choose none; with
        // none, no cursor moves. An index used for the add stands on the new record afterward, and
        // cursors of the others stay put.
        int via = random(int(indexes_.size()) + 2);  // an index, the Physical Index, or none
        IsamIndex* handle = via < int(indexes_.size()) ? indexes_[size_t(via)].handle
                            : via == int(indexes_.size()) ? physical_ : nullptr;
        trace_ = "add";
        Fields fields(v);
        int refusal = expectedrefusal(v);
        int result = isamadd(db_, handle, fields.list());
        if (refusal != kIsamErrNone) {
            ASSERT_EQ(result, -1);
            ASSERT_EQ(isamerrno, refusal);
            return;
        }
        ASSERT_EQ(result, 1) << isamerrno;
        int id = nextid_++;
        records_[id] = ModelRecord{v, 0};
        learn(id);
        // The new record gets an entry in every index, each at the offset learn just found.
        for (const ModelIndex& m : indexes_) insertentry(Entry{key(m, v), records_[id].offset, id});
        if (handle == physical_) {
            physstate_ = kIsamOnRecord;
            physid_ = id;
        } else if (ModelIndex* m = index(handle)) {
            m->cursor = Pos{kOn, m->number, id};
            m->state = kIsamOnRecord;
        }
    }

    // The record an index stands on, or 0.
    int current(IsamIndex* handle) {
        // An index counts as standing on a record only while its state is on-record. Its cursor
        // must then be on one of its own entries.
        if (handle == physical_) return physstate_ == kIsamOnRecord ? physid_ : 0;
        ModelIndex* m = index(handle);
        if (m->state != kIsamOnRecord) return 0;
        EXPECT_TRUE(m->cursor.on(m->number, m->cursor.id)) << "state 1 off the index";
        return m->cursor.id;
    }

    int stateof(IsamIndex* handle) { return handle == physical_ ? physstate_ : index(handle)->state; }

    IsamIndex* anyindex() {
        int pick = random(int(indexes_.size()) + 1);
        return pick == int(indexes_.size()) ? physical_ : indexes_[size_t(pick)].handle;
    }

    // With no current record, the update is expected to return the index's state. Otherwise one
    // field is made shorter, flipped in case, or made longer.
    void update() {
        IsamIndex* handle = anyindex();
        trace_ = "update";
        int id = current(handle);
        Values v = id != 0 ? records_[id].values : randomrecord();
        std::string& field = v[size_t(random(kFields))];
        switch (random(3)) {
            case 0: field = field.substr(0, field.size() / 2); break;  // shorter
            case 1:  // the same length, letters in the other case
                // Flipping bit 0x20 swaps the case of these letters. The folded keys stay equal,
                // so the entries move only if the record's offset changes.
                for (char& c : field) c = char(c ^ 0x20);
                break;
            default:  // longer, while the keys stay well inside the cbt layer's limit
                if (field.size() < 60) field += std::string(size_t(1 + random(40)), 'q');
        }
        Fields fields(v);
        int result = isamupdate(db_, handle, fields.list());
        if (id == 0) {
            ASSERT_EQ(result, stateof(handle));
            return;
        }
        int refusal = expectedrefusal(v);
        if (refusal != kIsamErrNone) {
            ASSERT_EQ(result, -1);
            ASSERT_EQ(isamerrno, refusal);
            return;
        }
        ASSERT_EQ(result, 1) << isamerrno;
        Values old = records_[id].values;
        int32_t from = records_[id].offset;
        records_[id].values = v;
        learn(id);
        int32_t to = records_[id].offset;
        for (ModelIndex& m : indexes_) {
            std::string oldkey = key(m, old), newkey = key(m, v);
            // An entry is moved only when its key or the record's offset changed. A cursor that
            // stood on it follows it, while other cursors and marks on it pass to the next entry.
            if (oldkey == newkey && from == to) continue;
            bool stood = m.state == kIsamOnRecord && m.cursor.on(m.number, id);
            removeentry(m.number, id);
            insertentry(Entry{newkey, to, id});
            if (stood) m.cursor = Pos{kOn, m.number, id};
        }
        // After any update, the Physical Index stands on the updated record.
        physstate_ = kIsamOnRecord;
        physid_ = id;
    }

    void remove() {
        IsamIndex* handle = anyindex();
        trace_ = "delete";
        int id = current(handle);
        // Deleting with no current record must fail with the no-current error.
        int result = isamdelete(db_, handle);
        if (id == 0) {
            ASSERT_EQ(result, -1);
            ASSERT_EQ(isamerrno, kIsamErrNoCurrent);
            return;
        }
        ASSERT_EQ(result, 1) << isamerrno;
        // The Physical Index's offset is captured before the record is forgotten, so physicalnext
        // can continue from it to the next record by offset.
        physoffset_ = physstate_ == kIsamOnRecord ? records_[physid_].offset : 0;
        records_.erase(id);
        physicalnext();
        for (ModelIndex& m : indexes_) {
            removeentry(m.number, id);
            // Each index's state is recomputed from wherever removeentry moved its cursor.
            m.state = side(m, m.cursor);
        }
    }

    void find() {
        IsamIndex* handle = anyindex();
        trace_ = "find";
        Values v = randomrecord();
        // Two times in three, an existing record is searched for. Some fields are folded, which
        // still matches case-blind, and sometimes "b" is appended to one field for a near miss.
        if (!records_.empty() && random(3) != 0) {
            auto it = records_.begin();
            std::advance(it, random(int(records_.size())));
            v = it->second.values;
            for (std::string& s : v) {
                if (random(4) == 0) s = fold(s);
            }
            if (random(3) == 0) v[size_t(random(kFields))] += "b";
        }
        Fields fields(v);
        int result = isamfind(db_, handle, fields.list());
        if (handle == physical_) {
            ASSERT_EQ(result, -1);
            ASSERT_EQ(isamerrno, kIsamErrNotAllowed);
            return;
        }
        ModelIndex& m = *index(handle);
        std::string k = key(m, v);
        // An exact match needs an equal key and all four values equal case-blind. The first such
        // entry, the lowest offset, is where the cursor lands, with result 2.
        for (const Entry& e : entries_) {
            if (e.key == k && samevalues(records_[e.id].values, v)) {
                ASSERT_EQ(result, 2);
                settle(m, Pos{kOn, m.number, e.id});
                return;
            }
        }
        // Without a match, the cursor goes to the first entry past the key. That gives 3 when it
        // is still in this index's run, and otherwise the before or after state.
        settle(m, firstfrom(k, false));
        ASSERT_EQ(result, m.state == kIsamOnRecord ? 3 : m.state);
    }

    void move() {
        IsamIndex* handle = anyindex();
        int kind = random(4);
        trace_ = std::string("move ") + "flnp"[kind];
        int result = kind == 0   ? isamfirst(db_, handle)
                     : kind == 1 ? isamlast(db_, handle)
                     : kind == 2 ? isamnext(db_, handle)
                                 : isamprev(db_, handle);
        // The Physical Index allows only first and next; first restarts from before-first and then
        // steps.
        if (handle == physical_) {
            if (kind == 1 || kind == 3) {
                ASSERT_EQ(result, -1);
                ASSERT_EQ(isamerrno, kIsamErrNotAllowed);
                return;
            }
            if (kind == 0) physstate_ = kIsamBeforeFirst;
            if (physstate_ == kIsamOnRecord) physoffset_ = records_[physid_].offset;
            physicalnext();
            ASSERT_EQ(result, physstate_);
            return;
        }
        ModelIndex& m = *index(handle);
        // The bare index byte sorts before every key of the index, so firstfrom with it finds the
        // index's first entry.
        std::string prefix(1, char(m.number));
        auto tolast = [&] { settle(m, lastupto(m.number)); };
        // Next from after-last and previous from before-first match no branch. The model stays
        // put, and the same state is expected back.
        if (kind == 0 || (kind == 2 && m.state == kIsamBeforeFirst)) {
            settle(m, firstfrom(prefix, true));
        } else if (kind == 1 || (kind == 3 && m.state == kIsamAfterLast)) {
            tolast();
        } else if (kind == 2 && m.state == kIsamOnRecord) {
            settle(m, at(locate(m.number, m.cursor.id) + 1));
        } else if (kind == 3 && m.state == kIsamOnRecord) {
            size_t i = locate(m.number, m.cursor.id);
            settle(m, i == 0 ? Pos{kBefore} : at(i - 1));
        }
        ASSERT_EQ(result, m.state);
    }

    void markorrestore() {
        IsamIndex* handle = anyindex();
        bool mark = random(2) == 0;
        trace_ = mark ? "mark" : "restore";
        // Physical Index handles refuse both mark and restore.
        int result = mark ? isammark(db_, handle) : isamrestore(db_, handle);
        if (handle == physical_) {
            ASSERT_EQ(result, -1);
            ASSERT_EQ(isamerrno, kIsamErrNotAllowed);
            return;
        }
        ModelIndex& m = *index(handle);
        if (mark) {
            ASSERT_EQ(result, 1);
            m.marked = true;
            m.mark = m.cursor;
        } else if (!m.marked) {
            ASSERT_EQ(result, -1);
            ASSERT_EQ(isamerrno, kIsamErrCbt);
        } else {
            settle(m, m.mark);
            ASSERT_EQ(result, m.state);
        }
    }

    void define() {
        std::vector<const IndexDef*> free;
        for (const IndexDef& d : kDefs) {
            bool used = false;
            for (const ModelIndex& m : indexes_) used = used || m.def == &d;
            if (!used) free.push_back(&d);
        }
        if (free.empty()) return;
        const IndexDef* def = free[size_t(random(int(free.size())))];
        trace_ = std::string("define ") + def->name;
        // Field names given in lower case are taken in the data file's spelling.
        std::vector<std::string> lower;
        for (int f : def->fields) lower.push_back(fold(kFieldNames[f]));
        std::vector<const char*> names;
        for (const std::string& s : lower) names.push_back(s.c_str());
        names.push_back(nullptr);
        ASSERT_EQ(isamdefineindex(db_, def->name, names.data()), 1) << isamerrno;
        for (size_t i = 0; i < def->fields.size(); ++i) {
            // These compare pointers: the call must have replaced each name in the array with the
            // database's own field-name string.
            ASSERT_EQ(names[i], db_->fieldnames[def->fields[i]]);
        }
        // The new index takes the lowest positive number not in use.
        int number = 1;
        auto taken = [&](int n) {
            for (const ModelIndex& m : indexes_) {
                if (m.number == n) return true;
            }
            return false;
        };
        while (taken(number)) ++number;
        ModelIndex m;
        m.def = def;
        m.number = number;
        m.handle = isamgetindex(db_, def->name);
        ASSERT_NE(m.handle, nullptr);
        ASSERT_EQ(m.handle->number, number);
        // A new index gets entries for every existing record. Its cursor starts on its first
        // entry, it goes at the front of the list, and the Physical Index ends after-last.
        for (const auto& [id, r] : records_) insertentry(Entry{key(m, r.values), r.offset, id});
        settle(m, firstfrom(std::string(1, char(number)), true));
        indexes_.insert(indexes_.begin(), m);
        physstate_ = kIsamAfterLast;
    }

    void clear() {
        trace_ = "clear";
        // Every index is dropped and every entry forgotten. Free blocks then present in the data
        // file are recorded as untracked, and verify expects exactly those.
        ASSERT_EQ(isamclearindexes(db_, 512, 1), 1) << isamerrno;
        indexes_.clear();
        entries_.clear();
        physical_ = isamgetindex(db_, kIsamPhysicalIndex);
        ASSERT_NE(physical_, nullptr);
        physstate_ = kIsamBeforeFirst;
        // The free blocks of the data file are no longer tracked, and stay as they are.
        for (const DataBlock& b : readblocks(name_ + ".DB")) {
            if (b.word < 0) untracked_.insert(b.offset);
        }
        // Defining again leaves the database with one index.
        define();
    }

    // A new index file with every index kept: the same entries, and every free block tracked.
    void rebuild() {
        trace_ = "rebuild";
        // After a rebuild no free block is untracked, and every handle and cursor starts over.
        ASSERT_EQ(isamrebuildindexes(db_), 1) << isamerrno;
        untracked_.clear();
        handlesanew();
    }

    void reopen() {
        trace_ = "reopen";
        ASSERT_EQ(isamclose(db_), 1) << isamerrno;
        db_ = isamopen(name_.c_str());
        ASSERT_NE(db_, nullptr);
        ASSERT_EQ(isamerrno, 0);
        handlesanew();
    }

    // After the index file was loaded again: every handle looked up anew, before its first record.
    void handlesanew() {
        // Marks are dropped and every cursor goes back to before-first.
        physical_ = isamgetindex(db_, kIsamPhysicalIndex);
        physstate_ = kIsamBeforeFirst;
        for (ModelIndex& m : indexes_) {
            m.handle = isamgetindex(db_, m.def->name);
            ASSERT_NE(m.handle, nullptr);
            ASSERT_EQ(m.handle->number, m.number);
            m.state = kIsamBeforeFirst;
            m.cursor = Pos{kBefore};
            m.marked = false;
        }
        // Loaded from the directory, the indexes are listed in descending name order.
        std::string previous = "\x7f";
        for (IsamIndex* i = db_->indexes; i != nullptr; i = i->next) {
            ASSERT_LT(fold(i->name), previous);
            previous = fold(i->name);
        }
        syncorder();
    }

    // ---- after every step ----

    void verify(int step) {
        SCOPED_TRACE("step " + std::to_string(step) + " after " + trace_);
        // The flush comes first so that isamcheck and readblocks see on disk what the layer holds.
        ASSERT_EQ(isamflush(db_), 1) << isamerrno;
        IsamCheckResult check = isamcheck(name_.c_str());
        for (const std::string& p : check.problems) ADD_FAILURE() << p;
        ASSERT_TRUE(check.ok());
        // The checker's untracked free blocks must be exactly those the model expects.
        ASSERT_EQ(std::set<int32_t>(check.untracked.begin(), check.untracked.end()), untracked_);
        std::map<int32_t, Values> data = datarecords();
        ASSERT_EQ(data.size(), records_.size());
        for (const auto& [id, r] : records_) ASSERT_EQ(data[r.offset], r.values) << id;
        // Every index reads the record the model has it on, or reports its state.
        syncorder();
        int result;
        // The record is compared only when the result is 1.
        Values got = readcurrent(db_, physical_, &result);
        ASSERT_EQ(result, physstate_) << "Physical Index";
        if (result == 1) {
            ASSERT_EQ(got, records_[physid_].values);
        }
        for (ModelIndex& m : indexes_) {
            got = readcurrent(db_, m.handle, &result);
            ASSERT_EQ(result, m.state) << m.def->name;
            if (result == 1) {
                ASSERT_EQ(got, records_[m.cursor.id].values) << m.def->name;
            }
        }
    }

    // Out of 1000 picks: add 25%, or remove once 120 records exist; update 15%; delete 16%; find
    // 10%; move 22%; mark or restore 6%; define 2%; clear, rebuild and reopen 0.5% each; over-long
    // key 1.5%; over-long body 1%.
    void step() {
        int pick = random(1000);
        bool full = records_.size() >= 120;
        if (pick < 250) {
            if (full) remove();
            else add(randomrecord());
        } else if (pick < 400) {
            update();
        } else if (pick < 560) {
            remove();
        } else if (pick < 660) {
            find();
        } else if (pick < 880) {
            move();
        } else if (pick < 940) {
            markorrestore();
        } else if (pick < 960) {
            define();
        } else if (pick < 965) {
            clear();
        } else if (pick < 970) {
            rebuild();
        } else if (pick < 975) {
            reopen();
        } else if (pick < 990) {
            // A key over the cbt layer's limit, when an index over Name refuses it.
            Values v = randomrecord();
            // That is 490 bytes of Name, so Primary's key is 1 + 490 + 1 = 492 bytes, over 484.
            // The add runs only when some index actually refuses it.
            v[0] = std::string(490, 'k');
            if (expectedrefusal(v) == kIsamErrKeyTooLong) add(v);
        } else {
            Values v = randomrecord();
            v[3] = std::string(33000, 'n');  // a body over 32767 bytes
            add(v);
        }
    }

    std::mt19937 rng_;
    std::string name_;
    IsamDatabase* db_ = nullptr;
    IsamIndex* physical_ = nullptr;
    int physstate_ = kIsamBeforeFirst;
    int physid_ = 0;
    int32_t physoffset_ = 0;  // where the Physical Index stood before a step that moves it
    std::map<int, ModelRecord> records_;
    int nextid_ = 1;
    std::vector<ModelIndex> indexes_;  // the layer's list order
    std::vector<Entry> entries_;       // every record key, in key order
    std::set<int32_t> untracked_;
    std::string trace_;
};

// Every run starts with two indexes. It stops at the first failure, naming the step and the
// operation that caused it.
TEST_P(IsamModel, RandomOperationsAgreeWithTheModel) {
    define();
    define();
    for (int step = 0; step < 1500; ++step) {
        this->step();
        if (HasFatalFailure() || HasNonfatalFailure()) FAIL() << "step " << step << " " << trace_;
        verify(step);
        if (HasFatalFailure() || HasNonfatalFailure()) return;
    }
}

// Two runs use the layer's own pool, and two use a five-block pool; test names mark the small
// pool.
INSTANTIATE_TEST_SUITE_P(Seeds, IsamModel,
                         ::testing::Values(ModelRun{1, 0}, ModelRun{2, 0}, ModelRun{3, 5},
                                           ModelRun{4, 5}),
                         [](const ::testing::TestParamInfo<ModelRun>& info) {
                             return "seed" + std::to_string(info.param.seed) +
                                    (info.param.blocks == 0 ? "" : "_smallpool");
                         });

}  // namespace
