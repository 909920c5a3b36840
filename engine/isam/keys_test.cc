/*
 * Unit tests of the key order in isamcompare, of building record keys with their length limits,
 * and of directory entries built and parsed back. The order test pairs keys that must compare as
 * smaller and greater, and checks both directions. The key tests run on a layer started with
 * isaminit(5, 512) and makekeybuffers, so buildkey, storable and builddirectory all work in the
 * shared keybuf.
 */
#include "keys.h"

#include <gtest/gtest.h>

#include <string>

#include "isamtest.h"

namespace {

// Passes std::string bytes, embedded NULs included, with their sizes.
int compare(const std::string& a, const std::string& b) {
    return isamcompare(reinterpret_cast<const uint8_t*>(a.data()), uint16_t(a.size()),
                       reinterpret_cast<const uint8_t*>(b.data()), uint16_t(b.size()));
}

// Each pair must compare as exactly -1 one way and 1 the other, covering empty keys, first-byte
// order, prefixes, and entries compared as raw bytes.
TEST(IsamKeyOrder, KindsAndIndexNumbersByByteTextWithoutRegardToCase) {
    using std::string;
    struct Case {
        string smaller, greater;
    };
    const Case ordered[] = {
        {"", string(1, '\0')},
        {string("\0Zip\0", 5), string("\x01", 1)},           // the directory comes first
        {string("\x41z\0", 3), string("\x61" "a\0", 3)},      // index 65 before index 97
        {string("\x7F" "zz\0", 4), string("\xFE\0\0\0\0", 5)},
        {string("\x01" "AB\0", 4), string("\x01" "ABC\0", 5)}, // a shorter value first
        {string("\x01" "a\0z\0", 5), string("\x01" "b\0", 3)},
        {string("\xFE\0\0\x01\x41", 5), string("\xFE\0\0\x01\x61", 5)},  // offsets 0x141, 0x161
        {string("\xFF\0\x50", 3), string("\xFF\0\x70", 3)},              // sizes 80, 112
        {string("\xFE\xFF\xFF\xFF\xFF", 5), string("\xFF\0\0", 3)},
    };
    for (const Case& c : ordered) {
        EXPECT_EQ(compare(c.smaller, c.greater), -1);
        EXPECT_EQ(compare(c.greater, c.smaller), 1);
    }
    // Values differing only in letter case are equal keys.
    EXPECT_EQ(compare(string("\x01" "abc\0", 5), string("\x01" "ABC\0", 5)), 0);
    EXPECT_EQ(compare(string("\xFF\0\x50", 3), string("\xFF\0\x50", 3)), 0);
}

using IsamKeys = IsamTest;

// Key fields are taken in the order {2, 0, 1}. full gives byte 3, then "Cc\0", "a\0" and "\0",
// which is 7 bytes.
TEST_F(IsamKeys, RecordKeysStopAtAMissingValueAndFitTheBuffer) {
    ASSERT_EQ(isaminit(5, 512), 1);
    ASSERT_EQ(makekeybuffers(), 1);
    int16_t fields[] = {2, 0, 1};
    IsamIndex idx;
    idx.number = 3;
    idx.nkeys = 3;
    idx.keyfields = fields;
    const char* full[] = {"a", "", "Cc"};
    uint16_t length;
    ASSERT_EQ(buildkey(&idx, full, keybuf.data, &length), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(keybuf.data), length),
              std::string("\x03" "Cc\0a\0\0", 7));
    EXPECT_EQ(keylength(&idx, full), 7);
    // Field 2 is null, so building stops at once and the key is just the index byte.
    const char* cut[] = {"a", "b", nullptr};
    ASSERT_EQ(buildkey(&idx, cut, keybuf.data, &length), 1);
    EXPECT_EQ(length, 1);
    // 1 + 509 + 1 + 1 bytes: exactly the buffer.
    std::string value(508, 'v');
    const char* exact[] = {"", "", value.c_str()};
    EXPECT_EQ(buildkey(&idx, exact, keybuf.data, &length), 1);
    EXPECT_EQ(length, 512);
    EXPECT_FALSE(storable(length));
    EXPECT_TRUE(storable(484));
    EXPECT_FALSE(storable(485));
    // One byte more than the buffer, so buildkey itself refuses with the key-too-long error.
    std::string over(509, 'v');
    const char* toolong[] = {"", "", over.c_str()};
    EXPECT_EQ(buildkey(&idx, toolong, keybuf.data, &length), -1);
    EXPECT_EQ(isamerrno, kIsamErrKeyTooLong);
}

// The directory entry round-trips: the parsed name, the first field name and the field count all
// match what was built.
TEST_F(IsamKeys, DirectoryEntriesRoundTripAndMalformedOnesAreRecognised) {
    ASSERT_EQ(isaminit(5, 512), 1);
    ASSERT_EQ(makekeybuffers(), 1);
    const char* fields[] = {"City", "Name", nullptr};
    ASSERT_EQ(builddirectory("By city", fields), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(keybuf.data), keybuf.length),
              std::string("\0By city\0City\0Name\0", 19));
    const char* name;
    const char* first;
    int16_t nkeys;
    ASSERT_TRUE(parsedirectory(keybuf.data, keybuf.length, &name, &first, &nkeys));
    EXPECT_STREQ(name, "By city");
    EXPECT_STREQ(first, "City");
    EXPECT_EQ(nkeys, 2);
    // Each input is refused. The empty string and the lone NUL are shorter than 2 bytes. "\0Na"
    // and "\0x\0y" do not end with a NUL, and "\x01x\0" has the wrong kind byte.
    for (const std::string& bad : {std::string(), std::string(1, '\0'), std::string("\0Na", 3),
                                   std::string("\x01" "x\0", 3), std::string("\0x\0y", 4)}) {
        EXPECT_FALSE(parsedirectory(reinterpret_cast<const uint8_t*>(bad.data()),
                                    uint16_t(bad.size()), &name, &first, &nkeys));
    }
}

}  // namespace
