/*
 * Tests the info, list, find, add and delete commands against the people database, made fresh with
 * its four records for each test. Commands run in-process through the shared fixture, while
 * pictures are checked by reading the bitmap store file directly, and one record is written
 * straight through the ISAM layer so that two records share a picture. Refused changes are checked
 * by exact messages and by directory snapshots showing that every file stayed as it was.
 */
#include <gtest/gtest.h>

#include "app/model/bitmaps/bitmap_store.h"
#include "app/model/bitmaps/store_format.h"
#include "engine/isam/isam.h"
#include "testsupport/read_only_path.h"
#include "qvtool_test_util.h"

namespace {

class RecordTest : public QvtoolTest {
protected:
    void SetUp() override {
        db = MakePeople();
        AddPeople(db);
    }

    // The identifiers of the store's pictures in use, in file order.
    std::vector<int32_t> StoredPictures() {
        // Walks the store file itself and keeps the entries marked in use; a store file that
        // cannot be opened gives no identifiers.
        std::vector<int32_t> ids;
        File file = OpenFile(db + ".qvn", "rb");
        if (file) {
            WalkStore(file.get(), [&](const StoreEntry& e) {
                if (e.header.inUse == 1) ids.push_back(e.header.identifier);
                return false;
            });
        }
        return ids;
    }

    RgbImage StoredPicture(int32_t id) {
        // Finds the picture's place, then reads it; a failed read gives an empty image, so the
        // comparison fails instead of the optional throwing.
        StoredBitmapPlace place = FindStoredBitmap(db + ".qvn", id, [](const std::string&) {});
        EXPECT_TRUE(place.found) << id;
        std::optional<RgbImage> image =
            ReadStoredBitmap(db + ".qvn", place.used, place.offset, [](const std::string&) {});
        return image.value_or(RgbImage{});
    }

    // The Photo field of the listed row that starts with `first`.
    int32_t PhotoOf(const std::string& first) {
        for (const std::string& row : Rows(Ok({"list", db}))) {
            // Matching the first name and a bar keeps "Hedy" from matching the row of "Hedy2"; the
            // identifier is the text after the last bar, as Photo is the last field.
            if (row.rfind(first + "|", 0) == 0) return std::stoi(row.substr(row.rfind('|') + 1));
        }
        ADD_FAILURE() << first;
        return 0;
    }

    std::string db;
};

TEST_F(RecordTest, InfoShowsFilesFieldsIndexesAndRecords) {
    Ok({"index", "define", db, "Place", "City", "First_name"});
    // Given the index file's path, info still shows all the database's files, and the index names
    // come out sorted.
    const std::string info = Ok({"info", db + ".IDX"});
    for (const std::string& part :
         {"definition    " + Path("people.qv") + " (6800 bytes)\n",
          std::string("records       4\n"),
          std::string("fields        5\n  0  First_name  (text)\n  1  Last_name  (text)\n"
                      "  2  City  (text)\n  3  Member  (check box)\n  4  Photo  (bitmap)\n"),
          std::string("indexes       3\n  Physical Index: the records in stored order\n"
                      "  Place: City First_name\n  Primary: First_name\n"),
          "bitmap store  " + Path("people.qvn") + " (0 bytes)\n"}) {
        EXPECT_NE(info.find(part), std::string::npos) << part << "\nin\n" << info;
    }
}

TEST_F(RecordTest, ListGoesByAnIndexAfterAHeaderRow) {
    // Equal keys ("alan", "Alan") keep the order in which they were added.
    EXPECT_EQ(Ok({"list", db}),
              "First_name|Last_name|City|Member|Photo\n"
              "Ada|Lovelace|London|1|0\n"
              "alan|Turing|Wilmslow|0|0\n"
              "Alan|Kay|Boston|0|0\n"
              "Grace|Hopper|Arlington|1|0\n");
    // The index name is given in lower case and is still found; the Physical Index keeps the order
    // of adding.
    EXPECT_EQ(Rows(Ok({"list", db, "--index", "physical index"})),
              (std::vector<std::string>{"Ada|Lovelace|London|1|0", "alan|Turing|Wilmslow|0|0",
                                        "Grace|Hopper|Arlington|1|0", "Alan|Kay|Boston|0|0"}));
    // A record with a tab, a newline, a backslash, a comma and quotes, and an empty Member, which
    // lists as 0.
    Ok({"add", db, "Tab\there", "Line\nbreak", "back\\slash, \"quoted\"", "", "0"});
    const std::string csv = Ok({"list", db, "--csv", "--index", "Physical Index"});
    EXPECT_EQ(csv.substr(0, csv.find('\n') + 1), "First_name,Last_name,City,Member,Photo\r\n");
    // CSV ends rows with \r\n and quotes the fields holding a newline, comma or quote, doubling
    // the quotes inside, but leaves the field with the tab bare.
    EXPECT_NE(csv.find("Tab\there,\"Line\nbreak\",\"back\\slash, \"\"quoted\"\"\",0,0\r\n"),
              std::string::npos)
        << csv;
    const std::string tsv = Ok({"list", db, "--tsv"});
    EXPECT_NE(tsv.find("Tab\\there\tLine\\nbreak\tback\\\\slash, \"quoted\"\t0\t0\n"),
              std::string::npos)
        << tsv;
    Outcome both = Run({"list", db, "--csv", "--tsv"});
    EXPECT_EQ(both.status, 2);
    Outcome unknown = Run({"list", db, "--index", "Nope"});
    EXPECT_EQ(unknown.err, "qvtool list: no index Nope: Unknown index name\n");
}

TEST_F(RecordTest, FindListsTheRecordsWhoseFirstKeyFieldsHoldTheValues) {
    Ok({"index", "define", db, "Place", "City", "First_name"});
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> rows;  // empty: nothing found
    };
    // Primary matches ignore case but take the whole first name, so "Al" matches neither Alan; the
    // Place cases search City alone, then City with First_name.
    const std::vector<Case> cases = {
        {{"ALAN"}, {"alan|Turing|Wilmslow|0|0", "Alan|Kay|Boston|0|0"}},
        {{"ada"}, {"Ada|Lovelace|London|1|0"}},       // the first key
        {{"Grace"}, {"Grace|Hopper|Arlington|1|0"}},  // the last key
        {{"Al"}, {}},
        {{"Aaron"}, {}},  // before the first key
        {{"Zoe"}, {}},    // after the last key
        {{"--index", "Place", "boston"}, {"Alan|Kay|Boston|0|0"}},
        {{"--index", "Place", "Boston", "alan"}, {"Alan|Kay|Boston|0|0"}},
        {{"--index", "Place", "Boston", "Ada"}, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"find", db};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Outcome outcome = Run(args);
        const std::string name = ::testing::PrintToString(c.args);
        if (c.rows.empty()) {
            EXPECT_EQ(outcome.status, 1) << name;
            EXPECT_EQ(outcome.err, "qvtool find: no record found\n") << name;
        } else {
            EXPECT_EQ(outcome.status, 0) << name << outcome.err;
            EXPECT_EQ(Rows(outcome.out), c.rows) << name;
        }
    }
    // The Physical Index cannot be searched, so find fails with the ISAM layer's message.
    Outcome physical = Run({"find", db, "--index", "Physical Index", "Ada"});
    EXPECT_EQ(physical.err,
              "qvtool find: cannot search the index: Operation not allowed for this index\n");
    Outcome tooMany = Run({"find", db, "Ada", "Lovelace"});
    EXPECT_ONE_LINE_FAILURE(tooMany, "find");
}

TEST_F(RecordTest, AddRefusesValuesThatDoNotFitAndChangesNothing) {
    const auto before = Snapshot();
    // Too few or too many values, a check box value other than 0 or 1, a picture file that cannot
    // be opened, and a key too long for its index.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"Bo"}, "the database has 5 fields, 1 value given"},
        {{"Bo", "B", "C", "1", "0", "extra"}, "the database has 5 fields, 6 values given"},
        {{"Bo", "B", "C", "yes", "0"}, "Member is a check box: give 0 or 1, not 'yes'"},
        {{"Bo", "B", "C", "256", "0"}, "Member is a check box: give 0 or 1, not '256'"},
        {{"Bo", "B", "C", "1", "@" + Path("none.bmp")},
         "Error 2 opening " + Path("none.bmp") + "."},
        {{"Bo", "B", std::string(600, 'c'), "1", "0"},
         "cannot add the record: Key too long for current buffer size"},
    };
    // A key longer than the index file holds: an index on City.
    Ok({"index", "define", db, "Town", "City"});
    // Taken after defining the index, which changed the files; each refused add must leave them
    // exactly so, and `before` differing shows the snapshot sees changes.
    const auto defined = Snapshot();
    for (const auto& [values, message] : cases) {
        std::vector<std::string> args = {"add", db};
        args.insert(args.end(), values.begin(), values.end());
        Outcome outcome = Run(args);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.err, "qvtool add: " + message + "\n");
    }
    EXPECT_EQ(Snapshot(), defined);
    EXPECT_NE(before, defined);
}

TEST_F(RecordTest, AddStoresPicturesUnderIdentifiersOfTheirOwn) {
    const std::string path = WritePicture("sun.bmp", 24, 18);
    // "@" and a path add the picture read from that file.
    Ok({"add", db, "Hedy", "Lamarr", "Vienna", "1", "@" + path});
    const int32_t first = PhotoOf("Hedy");
    ASSERT_NE(first, 0);
    EXPECT_EQ(StoredPicture(first), SamplePicture(24, 18));
    // The identifier of a stored picture gives the new record a copy under a new identifier;
    // one the store does not hold gives no picture.
    Ok({"add", db, "Hedy2", "Lamarr", "Vienna", "1", std::to_string(first)});
    Ok({"add", db, "Hedy3", "Lamarr", "Vienna", "1", "12345"});
    const int32_t copy = PhotoOf("Hedy2");
    EXPECT_NE(copy, first);
    EXPECT_NE(copy, 0);
    EXPECT_EQ(StoredPicture(copy), SamplePicture(24, 18));
    EXPECT_EQ(PhotoOf("Hedy3"), 0);
    // The store holds just the two pictures, in file order; the unknown identifier added none.
    EXPECT_EQ(StoredPictures(), (std::vector<int32_t>{first, copy}));
    const std::string report = Ok({"check", db});
    EXPECT_TRUE(report.ends_with("\nok\n")) << report;
}

TEST_F(RecordTest, DeleteRemovesTheEqualRecordAndThePicturesNoOtherRecordHolds) {
    const std::string path = WritePicture("sun.bmp", 8, 8);
    Ok({"add", db, "Hedy", "Lamarr", "Vienna", "1", "@" + path});
    const int32_t id = PhotoOf("Hedy");
    // A record of an older store that shares the picture.
    IsamDatabase* h = isamopen(db.c_str());
    ASSERT_NE(h, nullptr);
    const std::string shared = std::to_string(id);
    const char* fields[] = {"Shared", "S", "S", "", shared.c_str()};
    ASSERT_EQ(isamadd(h, nullptr, fields), 1);
    ASSERT_EQ(isamclose(h), 1);

    // Member 0 differs from the stored 1, so no record equals the values.
    Outcome none = Run({"delete", db, "Hedy", "Lamarr", "Vienna", "0", shared});
    EXPECT_EQ(none.err, "qvtool delete: no record equals the given values\n");
    // Values match without regard to case; the picture stays because Shared still holds it, and
    // goes once Shared is deleted too.
    Ok({"delete", db, "HEDY", "lamarr", "vienna", "1", shared});
    EXPECT_EQ(StoredPictures(), std::vector<int32_t>{id});
    Ok({"delete", db, "Shared", "S", "S", "0", shared});
    EXPECT_TRUE(StoredPictures().empty());
    EXPECT_EQ(Rows(Ok({"list", db})).size(), 4u);
    // Delete needs a value for every field, unlike find.
    Outcome count = Run({"delete", db, "Ada"});
    EXPECT_EQ(count.err, "qvtool delete: the database has 5 fields, 1 value given\n");
}

TEST_F(RecordTest, AReadOnlyDatabaseIsReadAndRefusesEveryChange) {
    const std::string listed = Ok({"list", db});
    // Makes the directory read-only; where that cannot be done, the test is skipped.
    ReadOnlyPath readOnly(dir.path());
    if (!readOnly.unavailable().empty()) GTEST_SKIP() << readOnly.unavailable();
    EXPECT_EQ(Ok({"list", db}), listed);
    EXPECT_NE(Ok({"find", db, "Grace"}).find("Grace|Hopper"), std::string::npos);
    Ok({"export", db, "-"});
    Ok({"check", db});
    for (const std::vector<std::string>& change :
         std::vector<std::vector<std::string>>{{"add", db, "Tim", "Berners-Lee", "Geneva", "0", "0"},
                                               {"delete", db, "Ada", "Lovelace", "London", "1", "0"},
                                               {"index", "define", db, "Town", "City"},
                                               {"reindex", db},
                                               {"import", db, "-"}}) {
        // Each change must fail, naming people.DB as read-only and saying nothing was changed; the
        // input gives import one tab-separated record.
        const Outcome outcome = Run(change, "Tim\tB\tGeneva\t0\t0\n");
        EXPECT_NE(outcome.status, 0) << change[0];
        EXPECT_NE(outcome.err.find("the database " + Path("people.DB") + " is read-only ("),
                  std::string::npos)
            << change[0] << ": " << outcome.err;
        EXPECT_NE(outcome.err.find("); nothing was changed"), std::string::npos) << outcome.err;
    }
    EXPECT_EQ(Ok({"list", db}), listed);
}

}  // namespace
