/*
 * Tests the bitmap store against byte layouts built by hand, with 270-byte little-endian entry
 * headers followed by DIBs from EncodePackedDib. The fixture creates an empty people.qvn in a
 * temporary directory and collects every reported message; most tests end by requiring that none
 * were reported. Fixed cases cover appending, reuse of freed space, look-up, rewrite, compaction,
 * backup names, identifiers, missing stores and damaged data. Two seeded random tests check the
 * file after each step with ParseStore, the test's own strict reading of the format, and one of
 * them also compares it with a model of the placement rules.
 */
#include "bitmap_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <random>

#include "testsupport/temp_dir.h"

namespace {

// Reads the whole file as bytes.
std::vector<uint8_t> Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Replaces the file's contents, creating the file when needed.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// An entry header laid out byte by byte as the store file defines it.
std::vector<uint8_t> Header(int32_t capacity, int32_t used, uint16_t inUse, int32_t identifier) {
    // Capacity at 0, used at 4, a 2-byte in-use flag at 8 and the identifier at 10, each
    // little-endian; the other bytes up to 270 stay 0.
    std::vector<uint8_t> h(270, 0);
    auto put = [&](size_t at, uint32_t v, int width) {
        // Byte i of a field holds bits 8i to 8i+7 of v, the lowest byte first.
        for (int i = 0; i < width; ++i) h[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put(0, static_cast<uint32_t>(capacity), 4);
    put(4, static_cast<uint32_t>(used), 4);
    put(8, inUse, 2);
    put(10, static_cast<uint32_t>(identifier), 4);
    return h;
}

// Concatenation, so an expected file reads as header + data + header + data.
std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A w x h picture whose pixels depend on `seed`.
RgbImage Picture(int32_t width, int32_t height, int seed) {
    RgbImage image{width, height, {}};
    image.pixels.resize(static_cast<size_t>(width) * height * 3);
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        // Three bytes per pixel; the values wrap modulo 256, and the seed shifts them so pictures
        // of equal size still differ.
        image.pixels[i] = static_cast<uint8_t>(i * 7 + seed * 31);
    }
    return image;
}

class BitmapStoreTest : public ::testing::Test {
protected:
    // The store functions open with r+b or rb and never create the file, so each test starts from
    // an existing empty store.
    BitmapStoreTest() { WriteBytes(store, {}); }

    void WriteNew(int32_t identifier, const RgbImage* image) {
        ChangedBitmap b{identifier, image};
        WriteNewBitmaps(store, {&b, 1}, sink);
    }
    void Rewrite(int32_t identifier, const RgbImage* image) {
        ChangedBitmap b{identifier, image};
        RewriteBitmaps(store, {&b, 1}, sink);
    }
    void Release(int32_t identifier) { ReleaseBitmaps(store, {&identifier, 1}, sink); }

    // Looks up and then reads, as a caller of the two public calls would; a missing entry gives no
    // picture without a read.
    std::optional<RgbImage> Load(int32_t identifier) {
        StoredBitmapPlace place = FindStoredBitmap(store, identifier, sink);
        if (!place.found) return std::nullopt;
        return ReadStoredBitmap(store, place.used, place.offset, sink);
    }

    // Declared before store, which is initialized from it, and messages before sink, which appends
    // to it.
    TempDir dir;
    std::string store = dir.file("people.qvn");
    std::vector<std::string> messages;
    MessageSink sink = [this](const std::string& m) { messages.push_back(m); };
};

TEST_F(BitmapStoreTest, NewEntriesAreAppendedByteExact) {
    const RgbImage a = Picture(2, 2, 1), b = Picture(3, 1, 2);
    const std::vector<uint8_t> dibA = EncodePackedDib(a), dibB = EncodePackedDib(b);
    ChangedBitmap list[] = {{1000, &a}, {1001, &b}};
    WriteNewBitmaps(store, list, sink);
    const int32_t sa = static_cast<int32_t>(dibA.size()), sb = static_cast<int32_t>(dibB.size());
    // Entries are appended in list order, each header with capacity and used equal to its DIB
    // size, with nothing between them.
    EXPECT_EQ(Bytes(store), Header(sa, sa, 1, 1000) + dibA + Header(sb, sb, 1, 1001) + dibB);
    EXPECT_EQ(Load(1000), a);
    EXPECT_EQ(Load(1001), b);
    EXPECT_TRUE(messages.empty());
}

TEST_F(BitmapStoreTest, ReleasedEntryIsReusedBySameOrSmallerPicture) {
    const RgbImage big = Picture(4, 4, 1), small = Picture(2, 2, 2), other = Picture(1, 1, 3);
    const int32_t sBig = static_cast<int32_t>(EncodePackedDib(big).size());
    const int32_t sSmall = static_cast<int32_t>(EncodePackedDib(small).size());
    WriteNew(10, &big);
    WriteNew(20, &other);
    // File size with both entries, used to show that the reuse below adds no bytes.
    const uintmax_t size = std::filesystem::file_size(store);
    Release(10);
    EXPECT_FALSE(Load(10).has_value());
    // The small DIB fits into the freed entry of 10, the first free one.
    WriteNew(30, &small);
    EXPECT_EQ(std::filesystem::file_size(store), size);  // the file did not grow
    std::vector<uint8_t> bytes = Bytes(store);
    std::vector<uint8_t> head(bytes.begin(), bytes.begin() + 270);
    EXPECT_EQ(head, Header(sBig, sSmall, 1, 30));  // the free entry's capacity is kept
    EXPECT_EQ(Load(30), small);
    EXPECT_EQ(Load(20), other);

    // A bigger picture does not fit into the freed space: it is appended, the free one stays.
    Release(30);
    const RgbImage bigger = Picture(5, 5, 4);
    WriteNew(40, &bigger);
    EXPECT_GT(std::filesystem::file_size(store), size);
    bytes = Bytes(store);
    head.assign(bytes.begin(), bytes.begin() + 270);
    // The freed entry keeps identifier 30 and used sSmall; only the flag is cleared.
    EXPECT_EQ(head, Header(sBig, sSmall, 0, 30));
    EXPECT_EQ(Load(40), bigger);
    EXPECT_TRUE(messages.empty());
}

TEST_F(BitmapStoreTest, LookUpFindsOnlyEntriesInUse) {
    const RgbImage a = Picture(1, 1, 1), b = Picture(2, 1, 2);
    WriteNew(5, &a);
    Release(5);
    EXPECT_FALSE(FindStoredBitmap(store, 5, sink).found);  // its only entry is free
    EXPECT_FALSE(FindStoredBitmap(store, 0, sink).found);
    WriteNew(7, &b);  // too big for the free entry: appended
    Rewrite(5, &b);   // nothing in use to release; appended behind the free entry of 5
    StoredBitmapPlace place = FindStoredBitmap(store, 5, sink);
    ASSERT_TRUE(place.found);
    EXPECT_GT(place.offset, 270);  // the live entry behind the free one with the same identifier
    EXPECT_EQ(Load(5), b);
    EXPECT_TRUE(messages.empty());
}

TEST_F(BitmapStoreTest, RewriteReplacesThePictureUnderItsIdentifier) {
    const RgbImage a = Picture(3, 3, 1), b = Picture(2, 2, 2);
    WriteNew(9, &a);
    const uintmax_t size = std::filesystem::file_size(store);
    Rewrite(9, &b);  // released, then placed into its own freed space
    EXPECT_EQ(std::filesystem::file_size(store), size);
    EXPECT_EQ(Load(9), b);

    // A picture that cannot be converted: reported, and stored as an entry with no data.
    Rewrite(9, nullptr);
    EXPECT_EQ(messages, std::vector<std::string>{"Could not save the bitmap."});
    StoredBitmapPlace place = FindStoredBitmap(store, 9, sink);
    ASSERT_TRUE(place.found);
    EXPECT_EQ(place.used, 0);
    messages.clear();
    // An entry with used 0 reads as no picture and gives no message.
    EXPECT_FALSE(ReadStoredBitmap(store, place.used, place.offset, sink).has_value());
    EXPECT_TRUE(messages.empty());

    // Add places an unconvertible picture without a message.
    WriteNew(11, nullptr);
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(FindStoredBitmap(store, 11, sink).found);
}

TEST_F(BitmapStoreTest, CompactionKeepsEntriesInUseWithCapacityEqualToUsed) {
    const RgbImage a = Picture(4, 3, 1), b = Picture(1, 1, 2), c = Picture(2, 5, 3);
    const std::vector<uint8_t> dibB = EncodePackedDib(b), dibC = EncodePackedDib(c);
    // Before compaction the chain holds 4 in the freed space of 1, 2 in use and 3 free, so the
    // compacted file must hold 4 and then 2.
    WriteNew(1, &a);
    WriteNew(2, &c);
    WriteNew(3, &a);
    Release(1);
    WriteNew(4, &b);  // into the space of 1, with capacity above its size
    Release(3);
    // A mode other than the default shows that the compacted file takes the store's permission
    // bits.
    chmod(store.c_str(), 0640);
    const std::vector<uint8_t> before = Bytes(store);

    ASSERT_TRUE(CompactBitmapStore(store, sink));
    const int32_t sb = static_cast<int32_t>(dibB.size()), sc = static_cast<int32_t>(dibC.size());
    EXPECT_EQ(Bytes(store), Header(sb, sb, 1, 4) + dibB + Header(sc, sc, 1, 2) + dibC);
    EXPECT_EQ(Bytes(dir.file("people.bak")), before);
    struct stat st, backup;
    ASSERT_EQ(stat(dir.file("people.bak").c_str(), &backup), 0);
    // One link only: the old store's second name alone survives the rename, so the backup is that
    // file itself.
    EXPECT_EQ(backup.st_nlink, 1u);
    ASSERT_EQ(stat(store.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(Load(4), b);
    EXPECT_EQ(Load(2), c);

    // A second compaction replaces the previous ".bak".
    const std::vector<uint8_t> compacted = Bytes(store);
    Release(4);
    const std::vector<uint8_t> released = Bytes(store);
    ASSERT_TRUE(CompactBitmapStore(store, sink));
    EXPECT_EQ(Bytes(store), Header(sc, sc, 1, 2) + dibC);
    EXPECT_EQ(Bytes(dir.file("people.bak")), released);
    // The release changed the file, so this backup check cannot pass by chance against the earlier
    // one.
    EXPECT_NE(released, compacted);

    // No temporary file is left behind.
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        // rfind at position 0 matches only at the start, so no file name may begin with qv.
        EXPECT_NE(e.path().filename().string().rfind("qv", 0), 0u) << e.path();
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(BitmapStoreTest, BackupNameReplacesTheExtensionOfTheFileOnly) {
    EXPECT_EQ(BitmapStoreBackupName("/d/people.qvn"), "/d/people.bak");
    EXPECT_EQ(BitmapStoreBackupName("/d.x/people.old.qvn"), "/d.x/people.bak");
    // No dot in the last component: ".bak" is appended to the whole name.
    EXPECT_EQ(BitmapStoreBackupName("/d.x/people"), "/d.x/people.bak");
    EXPECT_EQ(BitmapStoreBackupName("people.qvn"), "people.bak");
}

TEST_F(BitmapStoreTest, IdentifiersAreUniqueWithinOneSecond) {
    const RgbImage a = Picture(1, 1, 1);
    // Only the sums with t matter, not the time it stands for.
    const int64_t t = 1700000000;
    const int32_t first = NewBitmapIdentifier(store, t, 100, {});
    EXPECT_EQ(first, t + 100);
    WriteNew(first, &a);
    // A second record in the same second: the field's identifier is taken, the next one is given.
    const int32_t second = NewBitmapIdentifier(store, t, 100, {});
    EXPECT_EQ(second, t + 101);
    // Field 101 of that record must not take it again before it is stored.
    const int32_t pending[] = {second};
    EXPECT_EQ(NewBitmapIdentifier(store, t, 101, pending), t + 102);
    // Field 100 one second later would coincide with field 101 of second t.
    WriteNew(second, &a);
    EXPECT_EQ(NewBitmapIdentifier(store, t + 1, 100, {}), t + 102);
    // A released entry no longer holds its identifier.
    Release(first);
    EXPECT_EQ(NewBitmapIdentifier(store, t, 100, {}), first);
    // 0 means no picture: never given. The sum wraps in 32 bits.
    EXPECT_EQ(NewBitmapIdentifier(store, (int64_t{1} << 32) - 100, 100, {}), 1);
    // A store that does not exist counts as empty; one that cannot be read gives no identifier,
    // which could otherwise be one in use.
    EXPECT_EQ(NewBitmapIdentifier(dir.file("none.qvn"), t, 100, {}), t + 100);
    std::filesystem::create_directory(dir.file("directory.qvn"));
    // A directory under the store's name cannot be read as a store, which gives 0.
    EXPECT_EQ(NewBitmapIdentifier(dir.file("directory.qvn"), t, 100, {}), 0);
    EXPECT_TRUE(messages.empty());
}

// Each operation on a missing store reports exactly one message, only ReadStoredBitmap uses the
// read wording, and none of them creates the file.
TEST_F(BitmapStoreTest, MissingStoreReportsItsMessages) {
    const std::string missing = dir.file("none.qvn");
    const RgbImage a = Picture(1, 1, 1);
    const ChangedBitmap list[] = {{1, &a}};
    const int32_t ids[] = {1};
    const std::string cantWrite = "Can't write the file " + missing;
    struct Case {
        const char* name;
        std::function<void()> run;
        std::string message;
    };
    const Case cases[] = {
        {"find", [&] { EXPECT_FALSE(FindStoredBitmap(missing, 1, sink).found); }, cantWrite},
        {"read", [&] { EXPECT_FALSE(ReadStoredBitmap(missing, 10, 270, sink)); },
         "Can't read the file '" + missing + "'"},
        {"write new", [&] { WriteNewBitmaps(missing, list, sink); }, cantWrite},
        {"rewrite", [&] { RewriteBitmaps(missing, list, sink); }, cantWrite},
        {"release", [&] { ReleaseBitmaps(missing, ids, sink); }, cantWrite},
        {"compact", [&] { EXPECT_FALSE(CompactBitmapStore(missing, sink)); }, cantWrite},
    };
    for (const Case& c : cases) {
        messages.clear();
        c.run();
        // The case name is printed when the messages differ.
        EXPECT_EQ(messages, std::vector<std::string>{c.message}) << c.name;
    }
    EXPECT_FALSE(std::filesystem::exists(missing));
}

// These would report on a missing store if they opened it, so the absence of messages shows they
// returned first.
TEST_F(BitmapStoreTest, EmptyListsDoNotTouchTheStore) {
    const std::string missing = dir.file("none.qvn");
    WriteNewBitmaps(missing, {}, sink);
    RewriteBitmaps(missing, {}, sink);
    ReleaseBitmaps(missing, {}, sink);
    EXPECT_TRUE(messages.empty());
}

TEST_F(BitmapStoreTest, DamagedEntryDataIsRefusedWithItsMessage) {
    const RgbImage a = Picture(2, 2, 1);
    WriteNew(1, &a);
    StoredBitmapPlace place = FindStoredBitmap(store, 1, sink);
    // Sizes beyond the file: refused before anything is allocated.
    EXPECT_FALSE(ReadStoredBitmap(store, place.used + 1, place.offset, sink));
    // The largest int32 as used is refused by the size check before any allocation.
    EXPECT_FALSE(ReadStoredBitmap(store, 0x7FFFFFFF, place.offset, sink));
    EXPECT_FALSE(ReadStoredBitmap(store, place.used, -5, sink));
    // Each of the three refusals reports the read message once.
    EXPECT_EQ(messages, std::vector<std::string>(3, "Can't read the file '" + store + "'"));
    // Data that is no DIB.
    messages.clear();
    std::vector<uint8_t> bytes = Bytes(store);
    bytes[270 + 14] = 3;  // 3 bits per pixel
    WriteBytes(store, bytes);
    EXPECT_FALSE(Load(1).has_value());
    // Reading succeeds but decoding fails, so the bitmap message is the only one.
    EXPECT_EQ(messages, std::vector<std::string>{"Could not create the bitmap."});
}

TEST_F(BitmapStoreTest, ADamagedTailEndsTheChainAndIsReplacedByTheNextEntry) {
    const RgbImage a = Picture(2, 2, 1), b = Picture(1, 2, 2);
    WriteNew(1, &a);
    const std::vector<uint8_t> sound = Bytes(store);
    // Each tail is something a walk does not accept as an entry, so the chain ends after entry 1.
    const std::vector<std::vector<uint8_t>> tails = {
        {1, 2, 3},                                   // a short header
        Header(-1, 0, 1, 2),                         // negative capacity
        Header(10, 11, 1, 2) + std::vector<uint8_t>(10, 0),  // used above capacity
        Header(1000, 10, 1, 2) + std::vector<uint8_t>(10, 0),  // data past the end
        Header(100000, 10, 1, 2) + std::vector<uint8_t>(2000, 7),  // longer than the new entry
    };
    for (const auto& tail : tails) {
        WriteBytes(store, sound + tail);
        // The damaged header claims identifier 2 is in use, yet it is not reached.
        EXPECT_FALSE(FindStoredBitmap(store, 2, sink).found);
        EXPECT_EQ(Load(1), a);
        WriteNew(3, &b);
        const int32_t sb = static_cast<int32_t>(EncodePackedDib(b).size());
        // The tail is gone and the new entry sits right after entry 1; the last tail, longer than
        // the new entry, shows that the file is cut and not just overwritten.
        EXPECT_EQ(Bytes(store), sound + Header(sb, sb, 1, 3) + EncodePackedDib(b));
        EXPECT_EQ(Load(3), b);
    }
    EXPECT_TRUE(messages.empty());
}

// The store as the test's own reading of the format: every entry from offset 0, which must cover
// the file exactly.
struct ModelEntry {
    // The four numbers of a header, in file order.
    int32_t capacity, used;
    uint16_t inUse;
    int32_t identifier;
    // The defaulted comparison lets a parsed chain be compared with the model vector in one
    // assertion.
    bool operator==(const ModelEntry&) const = default;
};

std::vector<ModelEntry> ParseStore(const std::vector<uint8_t>& bytes) {
    std::vector<ModelEntry> entries;
    size_t at = 0;
    // Little-endian; the top byte is widened to uint32 before the shift by 24, so a byte such as
    // 0x80 cannot overflow a signed int.
    auto i32 = [&](size_t p) {
        return static_cast<int32_t>(bytes[p] | bytes[p + 1] << 8 | bytes[p + 2] << 16 |
                                    static_cast<uint32_t>(bytes[p + 3]) << 24);
    };
    while (at < bytes.size()) {
        // A short final header fails the test and ends the parse.
        EXPECT_GE(bytes.size() - at, 270u);
        if (bytes.size() - at < 270) break;
        ModelEntry e{i32(at), i32(at + 4), static_cast<uint16_t>(bytes[at + 8] | bytes[at + 9] << 8),
                     i32(at + 10)};
        // Bytes 14 to 269 of every header must be zero.
        for (size_t r = 14; r < 270; ++r) EXPECT_EQ(bytes[at + r], 0) << "reserved byte";
        EXPECT_GE(e.capacity, e.used);
        EXPECT_GE(e.used, 0);
        EXPECT_TRUE(e.inUse == 0 || e.inUse == 1);
        entries.push_back(e);
        // The next header lies capacity bytes after this header's end, not used bytes.
        at += 270 + static_cast<size_t>(e.capacity);
    }
    EXPECT_EQ(at, bytes.size()) << "the chain must end at the end of the file";
    return entries;
}

TEST_F(BitmapStoreTest, RandomOperationsMatchAModel) {
    // Fixed seed, so every run performs the same 400 steps.
    std::mt19937 random(5);
    std::vector<ModelEntry> model;
    std::map<int32_t, RgbImage> live;  // identifier -> picture
    int32_t nextIdentifier = 1;

    // Mirrors Place: the first free entry with enough capacity takes the picture and keeps its
    // capacity; otherwise an entry with capacity equal to the size is appended.
    auto place = [&](int32_t id, int32_t size) {
        for (ModelEntry& e : model) {
            if (e.inUse == 0 && e.capacity >= size) {
                e = {e.capacity, size, 1, id};
                return;
            }
        }
        model.push_back({size, size, 1, id});
    };
    // Mirrors Release: only the first entry in use with the identifier is freed.
    auto release = [&](int32_t id) {
        for (ModelEntry& e : model) {
            if (e.inUse == 1 && e.identifier == id) {
                e.inUse = 0;
                return;
            }
        }
    };
    // Picks a live identifier by a random index; called only when live is not empty.
    auto anyLive = [&] {
        auto it = live.begin();
        std::advance(it, random() % live.size());
        return it->first;
    };

    for (int step = 0; step < 400; ++step) {
        // Out of 10, op 0 to 3 adds (as does any op while nothing is live), 4 and 5 rewrite, 6 to
        // 8 release and 9 compacts.
        const int op = static_cast<int>(random() % 10);
        // Sides from 1 to 6, so DIB sizes vary from step to step.
        RgbImage picture = Picture(1 + static_cast<int32_t>(random() % 6),
                                   1 + static_cast<int32_t>(random() % 6),
                                   static_cast<int>(random() % 100));
        const int32_t size = static_cast<int32_t>(EncodePackedDib(picture).size());
        if (op < 4 || live.empty()) {
            const int32_t id = nextIdentifier++;
            WriteNew(id, &picture);
            place(id, size);
            live[id] = picture;
        } else if (op < 6) {
            const int32_t id = anyLive();
            Rewrite(id, &picture);
            // The model releases before placing, in the same order as RewriteBitmaps, so a rewrite
            // may take back its own entry.
            release(id);
            place(id, size);
            live[id] = picture;
        } else if (op < 9) {
            const int32_t id = anyLive();
            Release(id);
            release(id);
            live.erase(id);
        } else {
            ASSERT_TRUE(CompactBitmapStore(store, sink));
            // Compaction in the model: free entries dropped, order kept, capacity cut to used.
            std::erase_if(model, [](const ModelEntry& e) { return e.inUse != 1; });
            for (ModelEntry& e : model) e.capacity = e.used;
        }
        // After each step the file must parse into exactly the model's chain, and each live
        // picture must load.
        ASSERT_EQ(ParseStore(Bytes(store)), model) << "step " << step;
        for (const auto& [id, picture] : live) ASSERT_EQ(Load(id), picture) << "id " << id;
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(BitmapStoreTest, RandomDamageIsSurvivedAndNewEntriesStayReachable) {
    // Three entries with the middle one free, then 300 rounds of damage, each applied to a fresh
    // copy of that sound file.
    std::mt19937 random(9);
    const RgbImage a = Picture(3, 2, 1), b = Picture(2, 2, 2), c = Picture(1, 1, 3);
    WriteNew(1, &a);
    WriteNew(2, &b);
    WriteNew(3, &c);
    Release(2);
    const std::vector<uint8_t> sound = Bytes(store);
    std::vector<size_t> headers;  // where the three headers start
    // Records each header's offset by following the sound file's own chain.
    for (size_t at = 0; const ModelEntry& e : ParseStore(sound)) {
        headers.push_back(at);
        at += 270 + static_cast<size_t>(e.capacity);
    }
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> bytes = sound;
        const int changes = 1 + static_cast<int>(random() % 3);
        for (int i = 0; i < changes; ++i) {
            // Mostly the numbers of a header.
            size_t at = random() % 2 ? headers[random() % headers.size()] + random() % 14
                                     : random() % bytes.size();
            // Half the changes hit one of the 14 numeric bytes of a header, the others any byte of
            // the file.
            bytes[at] = static_cast<uint8_t>(random());
        }
        // One round in four also cuts the file to a random length, possibly to nothing.
        if (random() % 4 == 0) bytes.resize(random() % (bytes.size() + 1));
        WriteBytes(store, bytes);

        // Loads on damaged data must not break the test; their results and messages are ignored.
        for (int32_t id : {1, 2, 3}) Load(id);
        // Whatever the damage, a new entry must be reachable by a walk and load back exactly.
        const int32_t id = NewBitmapIdentifier(store, 1000, 100, {});
        WriteNew(id, &b);
        ASSERT_EQ(Load(id), b) << "round " << round;
        Release(1);
        // Compaction may fail on damage. When it succeeds, the new picture must still load and
        // every entry must have capacity equal to used, with the chain covering the file.
        if (CompactBitmapStore(store, sink)) {
            ASSERT_EQ(Load(id), b) << "round " << round;
            for (const ModelEntry& e : ParseStore(Bytes(store))) EXPECT_EQ(e.capacity, e.used);
        }
    }
}

}  // namespace
