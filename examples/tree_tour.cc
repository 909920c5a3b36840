// A short tour of a tree file: the words of a text go into an index file, are walked in order,
// and the file is checked. Run it with a file name to keep the file; without one it uses a
// temporary file.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/cbt/cbt.h"
#include "engine/cbt/check.h"
#include "engine/cbt/pool.h"

namespace {

const char* const kText =
    "Under the windows is the system's own storage engine: an ISAM layer that stores records "
    "of text fields in a data file and keeps every index in one B-tree in the index file, and "
    "beneath it the layer that manages that tree file through a small block buffer pool.";

}  // namespace

int main(int argc, char** argv) {
    std::string name = argc > 1 ? argv[1] : "/tmp/quorvane-tour.idx";
    if (cbtinit(5, 512) != 1) return EXIT_FAILURE;
    CbtHandle* tree = cbtcreate(name.c_str(), nullptr, 512);
    if (tree == nullptr) {
        std::fprintf(stderr, "cannot create %s (cbt error %d at %d)\n", name.c_str(), cbterrno,
                     cbterrloc);
        return EXIT_FAILURE;
    }

    // Each word under its position in the text; repeated words become equal keys.
    int32_t position = 0;
    for (const char* p = kText; *p != '\0';) {
        const size_t length = std::strcspn(p, " ,.:'");
        if (length > 0) cbtinsert(tree, p, uint16_t(length), position++, 1);
        p += length;
        if (*p != '\0') ++p;
    }
    cbtflush(tree);

    std::printf("%d words of the text, in the tree's order (case folded):\n", position);
    int32_t at = 0;
    char word[64];
    while (cbtnext(tree, &at) == 1) {
        cbtgetkey(tree, word, sizeof word - 1);
        word[sizeof word - 1] = '\0';
        std::printf("  %-12s at %d\n", word, at);
    }

    const CbtCheckResult check = cbtcheck(name.c_str());
    std::printf("\n%s: %d leaves, %d branches, height %d, %s\n", name.c_str(), check.leaves,
                check.branches, check.height, check.ok() ? "sound" : "DAMAGED");
    for (const std::string& problem : check.problems) std::printf("  %s\n", problem.c_str());
    cbtterm();
    poolpurge();
    return check.ok() ? EXIT_SUCCESS : EXIT_FAILURE;
}
