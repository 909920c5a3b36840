/*
 * Tests export and import on a people database of four records. It checks the exact bytes each
 * delimiter option writes and that delimited and CSV files read back to the same listing. It also
 * checks that CSV headers may come in any order, that imported pictures get identifiers of their
 * own, and that export never writes over a database file. Failing imports are shown to change
 * nothing. Snapshot is taken before and after each failing run to show that no file of the test
 * directory changed.
 */
#include <gtest/gtest.h>

#include "qvtool_test_util.h"

namespace {

class TransferTest : public QvtoolTest {
protected:
    void SetUp() override {
        db = MakePeople();
        AddPeople(db);
    }

    // An empty database with the people's fields.
    std::string EmptyCopy(const std::string& name) {
        const std::string copy = Path(name);
        // Copies the definition file and creates a database from it, which has the same fields and
        // no records.
        std::filesystem::copy_file(db + ".qv", copy + ".qv");
        Ok({"create", copy + ".qv"});
        return copy;
    }

    std::string db;
};

TEST_F(TransferTest, ExportWritesEveryRecordInIndexOrder) {
    const std::string text = Path("out.txt");
    Ok({"export", db, text});
    // Each field is followed by the delimiter, the last one too. Member is "\x01" or empty, and
    // Photo is "0".
    EXPECT_EQ(ReadBytes(text),
              "Ada\tLovelace\tLondon\t\x01\t0\t"
              "alan\tTuring\tWilmslow\t\t0\t"
              "Alan\tKay\tBoston\t\t0\t"
              "Grace\tHopper\tArlington\t\x01\t0\t");
    // The Physical Index order is checked only for its first two records.
    Ok({"export", db, text, "--index", "Physical Index", "--terminator"});
    EXPECT_TRUE(
        ReadBytes(text).starts_with("Ada\tLovelace\tLondon\t\x01\t0\t\r\n"
                                    "alan\tTuring\tWilmslow\t\t0\t\r\n"));
    Outcome out = Run({"export", db, "-", "--csv"});
    // The header row with its CR LF is exactly 40 bytes long.
    EXPECT_EQ(out.out.substr(0, 40), "First_name,Last_name,City,Member,Photo\r\n");
}

// Each option of the dialog as the file shows it (the first record, Ada's), and the file read
// back with the same delimiter giving the same records.
TEST_F(TransferTest, ExportAndImportWithEachDelimiterOption) {
    struct Case {
        std::vector<std::string> options;
        std::string first;
    };
    // Each case gives the options and Ada's record as they should appear at the start of the file.
    const std::vector<Case> cases = {
        {{}, "Ada\tLovelace\tLondon\t\x01\t0\t"},
        {{"--tab", "--terminator"}, "Ada\tLovelace\tLondon\t\x01\t0\t\r\n"},
        {{"--space"}, "Ada Lovelace London \x01 0 "},
        {{"--space", "--terminator"}, "Ada Lovelace London \x01 0 \r\n"},
        {{"--crlf"}, "Ada\r\nLovelace\r\nLondon\r\n\x01\r\n0\r\n"},
        {{"--delimiter", "<|>"}, "Ada<|>Lovelace<|>London<|>\x01<|>0<|>"},
        {{"--delimiter=;;", "--terminator"}, "Ada;;Lovelace;;London;;\x01;;0;;\r\n"},
    };
    const std::string listing = Ok({"list", db});
    int round = 0;
    for (const Case& c : cases) {
        const std::string name = ::testing::PrintToString(c.options);
        const std::string text = Path("out" + std::to_string(round) + ".txt");
        std::vector<std::string> args = {"export", db, text};
        args.insert(args.end(), c.options.begin(), c.options.end());
        EXPECT_EQ(Ok(args), "exported 4 records to " + text + "\n");
        EXPECT_EQ(ReadBytes(text).substr(0, c.first.size()), c.first) << name;

        const std::string copy = EmptyCopy("copy" + std::to_string(round++));
        std::vector<std::string> import = {"import", copy, text};
        for (const std::string& option : c.options) {
            // --terminator is left out because import takes it as a usage error.
            if (option != "--terminator") import.push_back(option);
        }
        EXPECT_EQ(Ok(import), "imported 4 records\n") << name;
        // An equal listing shows that every record read back unchanged.
        EXPECT_EQ(Ok({"list", copy}), listing) << name;
    }
}

// With CR LF as the delimiter, the terminator makes an empty line after each record, which
// import reads as the empty first field of the next record: the file does not read back.
TEST_F(TransferTest, CrLfWithTheTerminatorDoesNotReadBack) {
    const std::string text = Path("out.txt");
    Ok({"export", db, text, "--crlf", "--terminator"});
    const std::string copy = EmptyCopy("copy");
    const auto before = Snapshot();
    // The empty line after the first record shifts every field that follows, so the file cannot be
    // read as records of 5 fields.
    Outcome outcome = Run({"import", copy, text, "--crlf"});
    EXPECT_ONE_LINE_FAILURE(outcome, "import");
    EXPECT_NE(outcome.err.find("nothing was imported"), std::string::npos);
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(TransferTest, CsvRoundTripKeepsEveryField) {
    // The fields hold a comma, quote marks and a CR LF, all of which CSV has to quote.
    Ok({"add", db, "Comma, Inc.", "\"Quoted\"", "Two\r\nlines", "1", "0"});
    Ok({"add", db, "", "", "", "0", "0"});
    // Holds non-ASCII text and the check box code 2.
    Ok({"add", db, "Zoë", "Ünal", "Gießen", "2", "0"});
    const std::string csv = Path("people.csv");
    Ok({"export", db, csv, "--csv"});
    const std::string copy = EmptyCopy("copy");
    // The four people plus the three records added here make 7.
    EXPECT_EQ(Ok({"import", copy, csv, "--csv"}), "imported 7 records\n");
    EXPECT_EQ(Ok({"list", copy, "--csv"}), Ok({"list", db, "--csv"}));
    // Exporting the copy gives the same bytes, so nothing changed in the round trip.
    EXPECT_EQ(Ok({"export", copy, "-", "--csv"}), ReadBytes(csv));
    // The check box states are the field strings of code 1 and 2 again.
    EXPECT_NE(Ok({"export", copy, "-"}).find("Zoë\tÜnal\tGießen\t\x02\t0\t"), std::string::npos);
}

TEST_F(TransferTest, CsvHeaderPicksTheFieldsInAnyOrder) {
    const std::string copy = EmptyCopy("copy");
    // The header names the fields in another order and letter case. Its rows end in LF only, and
    // an empty Member reads as 0.
    const std::string csv =
        "photo,MEMBER,City,Last_name,First_name\r\n"
        "0,1,Paris,Curie,Marie\n"
        "0,,Ulm,Einstein,Albert\n";
    EXPECT_EQ(Ok({"import", copy, "-", "--csv"}, csv), "imported 2 records\n");
    // The listing is sorted, so Albert comes before Marie.
    EXPECT_EQ(Rows(Ok({"list", copy})),
              (std::vector<std::string>{"Albert|Einstein|Ulm|0|0", "Marie|Curie|Paris|1|0"}));
}

TEST_F(TransferTest, PicturesOfImportedRecordsGetIdentifiersOfTheirOwn) {
    const std::string picture = WritePicture("p.bmp", 6, 5);
    const std::string copy = EmptyCopy("copy");
    // Both rows name the same .bmp file.
    const std::string csv =
        "First_name,Last_name,City,Member,Photo\n"
        "A,a,x,0,@" +
        picture + "\nB,b,x,0,@" + picture + "\n";
    Ok({"import", copy, "-", "--csv"}, csv);
    std::vector<std::string> rows = Rows(Ok({"list", copy}));
    ASSERT_EQ(rows.size(), 2u);
    // Photo is the last column of the listing.
    const std::string a = rows[0].substr(rows[0].rfind('|') + 1);
    const std::string b = rows[1].substr(rows[1].rfind('|') + 1);
    EXPECT_NE(a, "0");
    EXPECT_NE(a, b);
    const std::string report = Ok({"check", copy});
    // Two stored pictures and no free entries means each record got one picture of its own.
    EXPECT_NE(report.find("2 pictures, 0 free entries"), std::string::npos) << report;
}

TEST_F(TransferTest, ImportThatCannotReadTheWholeFileAddsNothing) {
    const std::string copy = EmptyCopy("copy");
    const std::string header = "First_name,Last_name,City,Member,Photo\n";
    struct Case {
        std::vector<std::string> options;
        std::string text;
        std::string message;
    };
    // Each case gives the options, the input and the one-line message import must fail with. The
    // 600-byte first field is over the 512-byte window.
    const std::vector<Case> cases = {
        {{},
         "a\tb\tc\t\t0\td\te\t",
         "record 2 at byte 9: the file ends before the record's "
         "5 fields do; nothing was imported"},
        {{},
         std::string(600, 'x') + "\tb\tc\t\t0\t",
         "record 1 at byte 0 is longer than 512 bytes; nothing was imported"},
        {{"--csv"},
         header + "a,b,c,0,0\na,b,c,0\n",
         "Line 3 has 4 fields; the header row has 5.; nothing was imported"},
        {{"--csv"},
         header + "a,b,c,yes,0\n",
         "record 1: Member is a check box: give 0 or 1, not 'yes'; nothing was imported"},
        {{"--csv"},
         "First_name,Last_name,Town,Member,Photo\n",
         "the header row has no column City; nothing was imported"},
        {{"--csv"},
         header.substr(0, header.size() - 1) + ",Age\n",
         "the header row's column Age is no field of the database; nothing was imported"},
        {{"--csv"}, "", "The file has no header row.; nothing was imported"},
    };
    const auto before = Snapshot();
    for (const Case& c : cases) {
        std::vector<std::string> args = {"import", copy, "-"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        Outcome outcome = Run(args, c.text);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.err, "qvtool import: " + c.message + "\n");
    }
    // No case added anything to the copy.
    EXPECT_EQ(Snapshot(), before);
    // A missing file fails with the path in quotes.
    Outcome missing = Run({"import", copy, Path("none.txt")});
    EXPECT_EQ(missing.err, "qvtool import: Can't read the file '" + Path("none.txt") + "'\n");
}

TEST_F(TransferTest, ExportNeverWritesOverAFileOfTheDatabase) {
    const auto before = Snapshot();
    // The suffixes differ in case from the database's files, and export still refuses them.
    for (const std::string& own : {db + ".db", db + ".QV", db + ".idx"}) {
        Outcome outcome = Run({"export", db, own});
        EXPECT_EQ(outcome.err,
                  "qvtool export: " + own + " is a file of the database; nothing was written\n");
    }
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(TransferTest, OptionsThatExcludeEachOtherAreUsageErrors) {
    // Each case must exit with status 2, print one error line and write nothing to standard
    // output. The cases are two format options, an empty delimiter, a 10-byte delimiter,
    // --terminator with CSV, and --terminator on import.
    const std::vector<std::vector<std::string>> cases = {
        {"export", db, "-", "--csv", "--terminator"},      {"export", db, "-", "--tab", "--space"},
        {"import", db, "-", "--crlf", "--delimiter", "x"}, {"import", db, "-", "--delimiter", ""},
        {"export", db, "-", "--delimiter", "0123456789"},  {"import", db, "-", "--terminator"},
    };
    const auto before = Snapshot();
    for (const auto& args : cases) {
        Outcome outcome = Run(args);
        EXPECT_EQ(outcome.status, 2) << ::testing::PrintToString(args);
        EXPECT_EQ(outcome.ErrLines().size(), 1u);
        EXPECT_TRUE(outcome.out.empty());
    }
    EXPECT_EQ(Snapshot(), before);
}

}  // namespace
