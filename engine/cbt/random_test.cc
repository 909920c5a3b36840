// Long random runs of inserts, deletes and replaces against a model (an ordered set of
// (key, record pointer) pairs), with several handles whose cursors and marks are checked against
// the model after every step, flushes, closes and reopens in between, and the structural checker
// after every step.
//
// Longer soak runs: STEPS (per seed, default 4000), SEEDS (default 4) and BUFFERS (default 5, as
// the program uses) in the environment.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "testsupport/temp_dir.h"
#include "cbt.h"
#include "check.h"
#include "pool.h"

namespace {

int envOr(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::atoi(value) : fallback;
}

std::string fold(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    }
    return s;
}

// The tree's order: folded bytes compared unsigned (a prefix first), then record pointer.
struct Entry {
    std::string key;  // folded
    int32_t rp;
    bool operator<(const Entry& o) const {
        const int c = std::memcmp(key.data(), o.key.data(), std::min(key.size(), o.key.size()));
        if (c != 0) return c < 0;
        if (key.size() != o.key.size()) return key.size() < o.key.size();
        return rp < o.rp;
    }
    bool operator==(const Entry& o) const { return key == o.key && rp == o.rp; }
    bool reserved() const { return !key.empty() && uint8_t(key[0]) >= 0xFE; }
};

using Model = std::set<Entry>;

// Where a handle's cursor or mark is in model terms.
struct Pos {
    int state = -2;  // 1 on `at`, -2 before the first, -3 after the last, -1 no mark
    Entry at;
};

struct Client {
    CbtHandle* h = nullptr;
    Pos cursor;
    Pos mark{-1, {}};
};

class RandomRun {
public:
    RandomRun(uint32_t seed, int buffers) : seed_(seed), rng_(seed), buffers_(buffers) {}

    void run(int steps) {
        ASSERT_EQ(cbtinit(buffers_, 512), 1);
        name_ = dir_.file("random.idx");
        clients_.resize(3);
        clients_[0].h = cbtcreate(name_.c_str(), nullptr, 512);
        ASSERT_NE(clients_[0].h, nullptr);
        for (size_t i = 1; i < clients_.size(); ++i) {
            clients_[i].h = cbtopen(name_.c_str(), nullptr);
            ASSERT_NE(clients_[i].h, nullptr);
        }
        makeKeyPool();
        for (step_ = 0; step_ < steps; ++step_) {
            oneStep();
            if (testing::Test::HasFatalFailure()) return;
            verifyCursors();
            verifyFile();
            if (testing::Test::HasFatalFailure()) return;
        }
        EXPECT_EQ(cbtterm(), 1);
        poolpurge();
    }

    size_t peak() const { return peak_; }

private:
    std::string where() const { return "step " + std::to_string(step_); }

    // Odd seeds: few distinct keys, so that equal keys and case variants are frequent, with
    // lengths up to the longest allowed, some of them reserved (0xFE, 0xFF) and the empty key.
    // Even seeds: many distinct keys of middling length, which make deep trees with full
    // branches, where separators shift between neighbours.
    void makeKeyPool() {
        const int maxLength = cbtblocksize() - 28;
        const bool many = seed_ % 2 == 0;
        keys_.push_back("");
        for (int i = 0; i < (many ? 1500 : 60); ++i) {
            int length;
            switch (many ? 4 : rng_() % 4) {
                case 0: length = 1 + int(rng_() % 4); break;
                case 1: length = 5 + int(rng_() % 30); break;
                case 2: length = 30 + int(rng_() % 120); break;
                case 3: length = maxLength - int(rng_() % 40); break;
                default: length = 20 + int(rng_() % 110); break;
            }
            std::string k;
            for (int j = 0; j < length; ++j) k += char("abcAB\x7f\x80z"[rng_() % 9]);
            if (rng_() % 8 == 0) k[0] = char(0xFE + rng_() % 2);
            keys_.push_back(k);
            keys_.push_back(k.substr(0, size_t(length) / 2));  // a prefix of another key
        }
        keys_.push_back(std::string(size_t(maxLength), 'q'));
    }

    std::string randomKey() {
        std::string k = keys_[rng_() % keys_.size()];
        if (rng_() % 3 == 0) {  // a case variant: equal in the tree's order
            for (char& c : k) {
                if (c >= 'a' && c <= 'z' && rng_() % 2) c = char(c - 'a' + 'A');
            }
        }
        return k;
    }

    int32_t randomRp() { return int32_t(rng_() % 40) - 5; }

    Entry randomExisting() {
        auto it = model_.begin();
        std::advance(it, rng_() % model_.size());
        return *it;
    }

    // A key spelt as stored or in another case; the record pointer of an existing entry.
    std::string spelling(const std::string& folded) {
        std::string k = folded;
        for (char& c : k) {
            if (c >= 'a' && c <= 'z' && rng_() % 2) c = char(c - 'a' + 'A');
        }
        return k;
    }

    bool keyPresent(const std::string& folded) const {
        auto it = model_.lower_bound(Entry{folded, INT32_MIN});
        return it != model_.end() && it->key == folded;
    }

    // Every cursor and mark on a removed entry moves to the entry that followed it.
    void entryRemoved(const Entry& e) {
        for (Client& c : clients_) {
            for (Pos* p : {&c.cursor, &c.mark}) {
                if (p->state != 1 || !(p->at == e)) continue;
                auto it = model_.upper_bound(e);
                if (it == model_.end()) {
                    p->state = -3;
                } else {
                    p->at = *it;
                }
            }
        }
    }

    void expectFailure(int result, int kind, const char* what) {
        EXPECT_EQ(result, -1) << where() << " " << what;
        EXPECT_EQ(cbterrno, kind) << where() << " " << what;
    }

    void oneStep() {
        const int op = int(rng_() % 100);
        Client& c = clients_[rng_() % clients_.size()];
        if (op < 40) {
            insert(c);
        } else if (op < 60) {
            remove(c);
        } else if (op < 70) {
            replace(c);
        } else if (op < 78) {
            find(c);
        } else if (op < 90) {
            move(c);
        } else if (op < 93) {
            EXPECT_EQ(cbtmark(c.h), 1);
            c.mark = c.cursor;
        } else if (op < 96) {
            restore(c);
        } else if (op < 99) {
            reopen();
        } else {
            restart();
        }
    }

    void insert(Client& c) {
        const std::string key = randomKey();
        const Entry e{fold(key), randomRp()};
        const int duplicates = rng_() % 4 == 0 ? 0 : 1;
        const int r = cbtinsert(c.h, key.data(), uint16_t(key.size()), e.rp, duplicates);
        if (model_.count(e)) {
            expectFailure(r, 18, "insert of a present entry");
        } else if (duplicates == 0 && keyPresent(e.key)) {
            expectFailure(r, 17, "insert of an equal key without duplicates");
        } else {
            ASSERT_EQ(r, 1) << where() << " insert, kind " << cbterrno << " at " << cbterrloc;
            model_.insert(e);
            peak_ = std::max(peak_, model_.size());
        }
    }

    void remove(Client& c) {
        Entry e;
        if (!model_.empty() && rng_() % 5 != 0) {
            e = randomExisting();
        } else {
            e = Entry{fold(randomKey()), randomRp()};
        }
        const std::string key = spelling(e.key);
        const int r = cbtdelete(c.h, key.data(), uint16_t(key.size()), e.rp);
        if (model_.empty()) {
            expectFailure(r, 19, "delete from an empty tree");
        } else if (!model_.count(e)) {
            expectFailure(r, 21, "delete of an absent entry");
        } else {
            ASSERT_EQ(r, 1) << where() << " delete, kind " << cbterrno << " at " << cbterrloc;
            model_.erase(e);
            entryRemoved(e);
        }
    }

    void replace(Client& c) {
        Entry from;
        if (!model_.empty() && rng_() % 6 != 0) {
            from = randomExisting();
        } else {
            from = Entry{fold(randomKey()), randomRp()};
        }
        Entry to;
        switch (rng_() % 3) {
            case 0: to = Entry{from.key, randomRp()}; break;  // same key, new record pointer
            default: to = Entry{fold(randomKey()), randomRp()}; break;
        }
        const std::string oldKey = spelling(from.key);
        const std::string newKey = spelling(to.key);
        const int duplicates = rng_() % 4 == 0 ? 0 : 1;
        const int r = cbtreplace(c.h, oldKey.data(), uint16_t(oldKey.size()), from.rp, newKey.data(),
                                 uint16_t(newKey.size()), to.rp, duplicates);
        EXPECT_EQ(cbtop, 16);
        if (from == to) {
            EXPECT_EQ(r, 1) << where();
        } else if (model_.empty() || model_.count(to)) {
            expectFailure(r, 18, "replace into a present entry");
        } else if (duplicates == 0 && keyPresent(to.key)) {
            expectFailure(r, 17, "replace to an equal key without duplicates");
        } else if (!model_.count(from)) {
            expectFailure(r, 21, "replace of an absent entry");
        } else {
            ASSERT_EQ(r, 1) << where() << " replace, kind " << cbterrno << " at " << cbterrloc;
            model_.erase(from);
            entryRemoved(from);
            model_.insert(to);
        }
    }

    // Searches land on the first entry not less than (key, 0), except that an insertion point
    // on a reserved entry moves on to the next leaf: that position depends on the leaves, so
    // it is only checked to lie further on.
    void find(Client& c) {
        const std::string key = rng_() % 2 && !model_.empty() ? spelling(randomExisting().key)
                                                              : randomKey();
        const bool exact = rng_() % 2;
        int32_t rp = exact ? randomRp() : 0;
        const Entry target{fold(key), rp};
        const int r = exact ? cbtfindexact(c.h, key.data(), uint16_t(key.size()), &rp)
                            : cbtfind(c.h, key.data(), uint16_t(key.size()), &rp);
        auto it = model_.lower_bound(target);
        if (it != model_.end() && it->reserved() && !(*it == target)) {
            ASSERT_TRUE(r == 2 || r == 3 || r == -3) << where();
            if (r == -3) {
                c.cursor.state = -3;
            } else {
                c.cursor = Pos{1, readCursor(c)};
                EXPECT_TRUE(!(c.cursor.at < *it)) << where();
                const bool equal = c.cursor.at.key == target.key && (!exact || c.cursor.at.rp == target.rp);
                EXPECT_EQ(r, equal ? 2 : 3) << where();
            }
            return;
        }
        if (it == model_.end()) {
            EXPECT_EQ(r, -3) << where();
            c.cursor.state = -3;
            return;
        }
        const int expected = it->key == target.key && (!exact || it->rp == target.rp) ? 2 : 3;
        EXPECT_EQ(r, expected) << where() << " find";
        EXPECT_EQ(rp, it->rp) << where() << " find record pointer";
        c.cursor = Pos{1, *it};
    }

    void move(Client& c) {
        int32_t rp = 0;
        Pos& p = c.cursor;
        switch (rng_() % 4) {
            case 0: {  // next
                const int r = cbtnext(c.h, &rp);
                if (p.state == -3 || (p.state == -2 && model_.empty())) {
                    EXPECT_EQ(r, -3) << where();
                    p.state = -3;
                    return;
                }
                auto it = p.state == -2 ? model_.begin() : model_.upper_bound(p.at);
                if (it == model_.end()) {
                    EXPECT_EQ(r, -3) << where() << " next at the end";
                    p.state = -3;
                } else {
                    EXPECT_EQ(r, 1) << where() << " next";
                    EXPECT_EQ(rp, it->rp) << where() << " next";
                    p = Pos{1, *it};
                }
                return;
            }
            case 1: {  // prev
                const int r = cbtprev(c.h, &rp);
                if (p.state == -3) return last(c, r, rp);
                auto it = p.state == -2 ? model_.begin() : model_.lower_bound(p.at);
                if (it == model_.begin()) {
                    EXPECT_EQ(r, -2) << where() << " prev at the start";
                    p.state = -2;
                } else {
                    --it;
                    EXPECT_EQ(r, 1) << where() << " prev";
                    EXPECT_EQ(rp, it->rp) << where() << " prev";
                    p = Pos{1, *it};
                }
                return;
            }
            case 2: {
                const int r = cbtlast(c.h, &rp);
                return last(c, r, rp);
            }
            default: {
                const int r = cbtcurrent(c.h, &rp);
                EXPECT_EQ(r, p.state) << where() << " current";
                return;
            }
        }
    }

    // The last entry that is not reserved, searching back only inside the last leaf; with
    // reserved entries at the end, that leaf's bounds decide, so only the kind of answer is
    // checked.
    void last(Client& c, int r, int32_t rp) {
        if (model_.empty()) {
            EXPECT_EQ(r, -2) << where() << " last of an empty tree";
            c.cursor.state = -2;
            return;
        }
        ASSERT_EQ(r, 1) << where() << " last";
        const Entry& final = *model_.rbegin();
        if (!final.reserved()) {
            EXPECT_EQ(rp, final.rp) << where() << " last";
            c.cursor = Pos{1, final};
            return;
        }
        c.cursor = Pos{1, readCursor(c)};
        auto it = model_.upper_bound(c.cursor.at);
        for (; it != model_.end(); ++it) EXPECT_TRUE(it->reserved()) << where() << " last";
    }

    void restore(Client& c) {
        int32_t rp = 0;
        const int r = cbtrestore(c.h, &rp);
        if (c.mark.state == -1) {
            expectFailure(r, 22, "restore without a mark");
            return;
        }
        EXPECT_EQ(r, c.mark.state) << where() << " restore";
        c.cursor = c.mark;
        if (r == 1) {
            EXPECT_EQ(rp, c.mark.at.rp) << where() << " restore";
        }
    }

    Entry readCursor(Client& c) {
        Entry e;
        uint16_t length = 0;
        EXPECT_EQ(cbtkeylen(c.h, &length), 1) << where();
        std::string key(length, '\0');
        EXPECT_EQ(cbtgetkey(c.h, key.data(), length), 1) << where();
        e.key = fold(key);
        EXPECT_EQ(cbtcurrent(c.h, &e.rp), 1) << where();
        return e;
    }

    void verifyCursors() {
        for (size_t i = 0; i < clients_.size(); ++i) {
            Client& c = clients_[i];
            int32_t rp = 0;
            const int r = cbtcurrent(c.h, &rp);
            ASSERT_EQ(r, c.cursor.state) << where() << " cursor of handle " << i;
            if (r == 1) {
                const Entry at = readCursor(c);
                ASSERT_EQ(at.key, c.cursor.at.key) << where() << " cursor key of handle " << i;
                ASSERT_EQ(at.rp, c.cursor.at.rp) << where() << " cursor of handle " << i;
            }
        }
    }

    // The file on disk, once flushed, is sound and holds exactly the model's entries.
    void verifyFile() {
        ASSERT_EQ(cbtflush(clients_[0].h), 1) << where();
        const CbtCheckResult check = cbtcheck(name_.c_str());
        for (const std::string& p : check.problems) ADD_FAILURE() << where() << ": " << p;
        ASSERT_TRUE(check.ok());
        ASSERT_EQ(check.entries.size(), model_.size()) << where();
        auto it = model_.begin();
        for (const CbtCheckEntry& e : check.entries) {
            ASSERT_EQ(fold(e.key), it->key) << where();
            ASSERT_EQ(e.recordPointer, it->rp) << where();
            ++it;
        }
    }

    // Closing every handle and opening them again: cursors start before the first entry.
    void reopen() {
        for (Client& c : clients_) {
            ASSERT_EQ(cbtclose(c.h), 1) << where();
            c = Client{};
        }
        for (Client& c : clients_) {
            c.h = cbtopen(name_.c_str(), nullptr);
            ASSERT_NE(c.h, nullptr) << where();
        }
    }

    void restart() {
        ASSERT_EQ(cbtterm(), 1) << where();
        ASSERT_EQ(cbtinit(buffers_, 512), 1);
        for (Client& c : clients_) {
            c = Client{};
            c.h = cbtopen(name_.c_str(), nullptr);
            ASSERT_NE(c.h, nullptr) << where();
        }
    }

    TempDir dir_;
    std::string name_;
    uint32_t seed_;
    std::mt19937 rng_;
    int buffers_;
    std::vector<std::string> keys_;
    std::vector<Client> clients_;
    Model model_;
    size_t peak_ = 0;
    int step_ = 0;
};

class RandomTreeTest : public testing::TestWithParam<int> {
protected:
    void TearDown() override {
        if (cbtblocksize() != 0) cbtterm();
        poolpurge();
    }
};

TEST_P(RandomTreeTest, MatchesModelWithFiveBuffers) {
    RandomRun run(GetParam(), envOr("BUFFERS", 5));
    const int steps = envOr("STEPS", 4000);
    run.run(steps);
    if (steps >= 4000) {
        EXPECT_GT(run.peak(), 150u);  // the run grew a tree of several levels
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomTreeTest, testing::Range(1, 1 + envOr("SEEDS", 4)));

}  // namespace
