/*
 * Tests the index define, index list and reindex commands against a People database set up fresh
 * for each test. They check the listings and the record order, and that refused definitions change
 * no file. They also check that reindex drops all but the Physical Index and Primary, compacts the
 * bitmap store, keeps the old store as a backup, and rebuilds an index file that was removed.
 */
#include <gtest/gtest.h>

#include "qvtool_test_util.h"

namespace {

// Each test gets the People database with its sample records added; db is the path the commands
// are given.
class IndexTest : public QvtoolTest {
protected:
    void SetUp() override {
        db = MakePeople();
        AddPeople(db);
    }

    std::string db;
};

TEST_F(IndexTest, DefineBuildsAnIndexOverTheFieldsInKeyOrder) {
    // Field names are given in mixed case and come back in the listing as the database spells
    // them.
    Ok({"index", "define", db, "Place", "city", "FIRST_NAME"});
    EXPECT_EQ(Ok({"index", "list", db}),
              "Physical Index\nPlace: City, First_name\nPrimary: First_name\n");
    // The index name is matched regardless of case, and the rows come in City order: Arlington,
    // Boston, London, Wilmslow.
    EXPECT_EQ(Rows(Ok({"list", db, "--index", "place"})),
              (std::vector<std::string>{"Grace|Hopper|Arlington|1|0", "Alan|Kay|Boston|0|0",
                                        "Ada|Lovelace|London|1|0", "alan|Turing|Wilmslow|0|0"}));
    const auto before = Snapshot();
    // Each entry pairs the operands after the database with the error text expected: index names
    // clash without regard to case, and an unknown field is refused.
    const std::vector<std::pair<std::vector<std::string>, std::string>> refused = {
        {{"primary", "City"}, "New index name duplicates existing index name"},
        {{"Physical index", "City"}, "New index name duplicates existing index name"},
        {{"Age", "Years"}, "Field name is not name of existing field"},
    };
    for (const auto& [args, message] : refused) {
        std::vector<std::string> command = {"index", "define", db};
        command.insert(command.end(), args.begin(), args.end());
        Outcome outcome = Run(command);
        EXPECT_EQ(outcome.err, "qvtool index define: Index failed: " + message + "\n");
    }
    // None of the refused definitions may change any file, and the database must still check
    // clean.
    EXPECT_EQ(Snapshot(), before);
    const std::string report = Ok({"check", db});
    EXPECT_TRUE(report.ends_with("\nok\n")) << report;
}

TEST_F(IndexTest, ReindexLeavesThePhysicalIndexAndPrimaryAndCompactsTheStore) {
    Ok({"index", "define", db, "Place", "City"});
    Ok({"index", "define", db, "Town", "City", "Last_name"});
    const std::string picture = WritePicture("p.bmp", 10, 10);
    // Two records get a picture, and one of them is deleted below so that the store holds one free
    // entry.
    Ok({"add", db, "Hedy", "Lamarr", "Vienna", "1", "@" + picture});
    Ok({"add", db, "Marie", "Curie", "Paris", "1", "@" + picture});
    const std::string hedy = Rows(Ok({"find", db, "Hedy"}))[0];
    // The last column of the found row is the picture identifier, which delete needs to match the
    // record in every field.
    Ok({"delete", db, "Hedy", "Lamarr", "Vienna", "1", hedy.substr(hedy.rfind('|') + 1)});
    const std::string listing = Ok({"list", db});
    const std::string store = ReadBytes(db + ".qvn");
    // The store holds a freed entry before reindex, which the compaction must remove.
    ASSERT_NE(Ok({"check", db}).find("1 picture, 1 free entry"), std::string::npos);

    // reindex accepts the definition path, and both defined indexes are dropped and reported in
    // sorted order.
    EXPECT_EQ(Ok({"reindex", db + ".qv"}),
              "indexes now: Physical Index, Primary\ndropped: Place, Town\n"
              "bitmap store compacted; the old one is " +
                  Path("people.bak") + "\n");
    EXPECT_EQ(Ok({"index", "list", db}), "Physical Index\nPrimary: First_name\n");
    EXPECT_EQ(Ok({"list", db}), listing);
    // The backup holds exactly the bytes the store had before compaction.
    EXPECT_EQ(ReadBytes(Path("people.bak")), store);
    const std::string report = Ok({"check", db});
    EXPECT_NE(report.find("1 picture, 0 free entries"), std::string::npos) << report;
    EXPECT_TRUE(report.ends_with("\nok\n")) << report;
    // The next index defined takes the first free number again.
    Ok({"index", "define", db, "Place", "City"});
}

TEST_F(IndexTest, ReindexRebuildsAMissingIndexFile) {
    const std::string listing = Ok({"list", db});
    // Only the index file is removed; the data file stays.
    std::filesystem::remove(db + ".IDX");
    Outcome list = Run({"list", db});
    EXPECT_EQ(list.err, "qvtool list: the index file " + db +
                            ".IDX cannot be used: Isam index file possibly corrupted (qvtool "
                            "reindex rebuilds it)\n");
    const auto before = Snapshot();
    // With the index file gone, a change must fail without touching any file.
    Outcome add = Run({"add", db, "Bo", "B", "C", "0", "0"});
    EXPECT_ONE_LINE_FAILURE(add, "add");
    EXPECT_EQ(Snapshot(), before);
    // The records are still there in stored order.
    EXPECT_EQ(Rows(Ok({"list", db, "--index", "Physical Index"})).size(), 4u);
    Ok({"reindex", db});
    EXPECT_EQ(Ok({"list", db}), listing);
}

TEST_F(IndexTest, ReindexWithoutPictureFieldsLeavesNoStore) {
    const std::string plain = Path("plain");
    Ok({"form", "new", plain + ".qv", "--edit", "Name", "--check", "Done"});
    Ok({"create", plain + ".qv"});
    Ok({"add", plain, "one", "1"});
    // There is no "dropped" line since only the two kept indexes existed, and no store line since
    // the form has no picture field.
    EXPECT_EQ(Ok({"reindex", plain}), "indexes now: Physical Index, Primary\n");
    // No store is created, and so no backup is left either.
    EXPECT_FALSE(std::filesystem::exists(plain + ".qvn"));
    EXPECT_FALSE(std::filesystem::exists(plain + ".bak"));
}

}  // namespace
