// The default key order of tree files.

#include "cbt.h"

namespace {

// Only the ASCII capitals 'A' to 'Z' are lowered, and every other byte stays as it is. So 'Q'
// compares as 'q', but bytes at 0x80 and above keep their own value.
uint8_t folded(uint8_t c) { return (c >= 'A' && c <= 'Z') ? uint8_t(c + ('a' - 'A')) : c; }

}  // namespace

// Keys compare case-folded byte by byte over their common prefix, and when the prefix is equal the
// shorter key comes first. For example, "ab" sorts before "ABc" because 2 < 3, and an empty key
// sorts before every other key.
int cbtcompare(const uint8_t* key1, uint16_t length1, const uint8_t* key2, uint16_t length2) {
    if (length1 == 0) return length2 == 0 ? 0 : -1;
    if (length2 == 0) return 1;
    const uint16_t common = length1 < length2 ? length1 : length2;
    for (uint16_t i = 0; i < common; ++i) {
        const uint8_t a = folded(key1[i]);
        const uint8_t b = folded(key2[i]);
        if (a != b) return a < b ? -1 : 1;
    }
    if (length1 == length2) return 0;
    return length1 < length2 ? -1 : 1;
}
