// Tree files: the input is the file. The checker reads it; then it is opened, walked forward and
// backward, every entry met is found again, entries are inserted, deleted and replaced, it is
// walked again, closed (flushed) and checked once more. Each call may fail, none may crash, and
// no walk may take more steps than the file has room for entries.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/cbt/cbt.h"
#include "engine/cbt/check.h"
#include "engine/cbt/pool.h"
#include "fuzz_support.h"

namespace {

struct Met {
    std::string key;
    int32_t recordPointer;
};

// Walks with `step` from where the cursor is until the walk ends or fails, keeping the entries
// met (up to a few dozen). A walk takes one step per entry, and every entry needs 8 bytes of the
// file, which holds every block in use (new blocks are written at once).
void Walk(CbtHandle* h, int (*step)(CbtHandle*, int32_t*), const std::string& name,
          std::vector<Met>* met) {
    static uint8_t key[UINT16_MAX];
    const int64_t most = int64_t(std::filesystem::file_size(name)) / 8 + 1;
    int32_t rp = 0;
    for (int64_t steps = 0;; ++steps) {
        if (steps > most) FuzzFail("a walk of the tree does not end");
        if (step(h, &rp) != 1) return;
        uint16_t length = 0;
        if (cbtkeylen(h, &length) != 1) continue;
        if (cbtgetkey(h, key, sizeof key) != 1) continue;
        if (met->size() < 40) met->push_back({std::string(reinterpret_cast<char*>(key), length), rp});
    }
}

uint16_t Length(const std::string& s) { return uint16_t(s.size()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const FuzzFolder folder;
    const std::string name = folder.Write("tree.idx", {data, size});
    cbtcheck(name.c_str());

    if (cbtinit(5, 512) != 1) FuzzFail("cbtinit");
    if (CbtHandle* h = cbtopen(name.c_str(), nullptr)) {
        std::vector<Met> met;
        Walk(h, cbtnext, name, &met);
        int32_t rp = 0;
        if (cbtlast(h, &rp) == 1) Walk(h, cbtprev, name, &met);

        for (const Met& m : met) {
            rp = m.recordPointer;
            cbtfind(h, m.key.data(), Length(m.key), &rp);
            cbtfindexact(h, m.key.data(), Length(m.key), &rp);
        }
        cbtmark(h);
        for (size_t i = 0; i < met.size(); ++i) {
            const Met& m = met[i];
            const std::string longer = m.key + "+" + std::to_string(i);
            switch (i % 4) {
                case 0: cbtinsert(h, longer.data(), Length(longer), m.recordPointer + 1, 1); break;
                case 1: cbtdelete(h, m.key.data(), Length(m.key), m.recordPointer); break;
                case 2:
                    cbtreplace(h, m.key.data(), Length(m.key), m.recordPointer, longer.data(),
                               Length(longer), m.recordPointer, 0);
                    break;
                default: cbtinsert(h, m.key.data(), Length(m.key), m.recordPointer, 0); break;
            }
        }
        // Enough new keys to split leaves and grow the tree.
        for (int i = 0; i < 24; ++i) {
            const std::string key = "k" + std::to_string(i * 7919 % 1000) + std::string(i * 3, 'q');
            cbtinsert(h, key.data(), Length(key), i, 1);
        }
        cbtrestore(h, &rp);
        std::vector<Met> again;
        Walk(h, cbtnext, name, &again);
        Walk(h, cbtprev, name, &again);
        cbtclose(h);
    }
    cbtterm();
    poolpurge();
    cbtcheck(name.c_str());
    return 0;
}
