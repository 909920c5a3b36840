/*
 * Tests the text transfer records: formatting a header and a record in the tab and CSV formats,
 * opening a source file, and reading its records one after another by byte position. Opening a
 * file checks that it is text and matches its CSV header against the database's field names. The
 * fixture writes each test's text to a temporary file and keeps it open as a `FILE*` for
 * `OpenTextSource`, `ReadTextRecord` and `ReadCsvRecordAt`. Each read returns where the next one
 * starts, and `ReadAll` follows that chain from `firstRecord` to the end.
 */
#include "text_records.h"

#include <gtest/gtest.h>

#include <fstream>

#include "testsupport/temp_dir.h"
#include "csv.h"

namespace {

const std::vector<std::string> kNames = {"Name", "City", "Member"};
// The third field is a check box, whose byte "\x01" the CSV format writes as "1".
const std::vector<FieldKind> kKinds = {FieldKind::kText, FieldKind::kText, FieldKind::kCheckBox};

class TextRecordsTest : public ::testing::Test {
protected:
    FILE* Write(const std::string& text) {
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before `fopen` reads the file back.
        std::ofstream(path_, std::ios::binary | std::ios::trunc) << text;
        file_ = fopen(path_.c_str(), "rb");
        EXPECT_NE(file_, nullptr);
        return file_;
    }
    void TearDown() override {
        if (file_ != nullptr) fclose(file_);
    }

    // Every record and skipped piece of the file, "!" and the problem for a skipped one.
    std::vector<std::string> ReadAll(const TextSource& source) {
        std::vector<std::string> out;
        int64_t position = source.firstRecord;
        // The guard ends a reading that never reaches the end after 100 pieces, and every piece
        // must end past where it began.
        for (int guard = 0; guard < 100; ++guard) {
            const TextRead read = ReadTextRecord(file_, source, position);
            if (read.status == TextReadStatus::kEnd) return out;
            EXPECT_NE(read.status, TextReadStatus::kReadError);
            EXPECT_GT(read.next, position);
            position = read.next;
            std::string line;
            if (read.status == TextReadStatus::kSkipped) {
                // A skipped piece becomes "!" and its problem, so one list compares records and
                // skips.
                line = "!" + read.problem;
            } else {
                // Each field is followed by "|", so three fields with an empty last one read like
                // "a|b||".
                for (const std::string& field : read.fields) line += field + "|";
            }
            out.push_back(line);
        }
        ADD_FAILURE() << "reading never ends";
        return out;
    }

    TempDir dir_;
    std::string path_ = dir_.file("text");
    FILE* file_ = nullptr;
};

TEST_F(TextRecordsTest, FormatsEachFormat) {
    const std::vector<std::string> record = {"a, \"b\"", "c", "\x01"};
    TextFormat tab;
    EXPECT_EQ(FormatTextHeader(tab, kNames), "");
    // The tab format writes no header and ends every field, the last one too, with a tab, leaving
    // commas, quotes and the check box byte unchanged.
    EXPECT_EQ(FormatTextRecord(tab, kKinds, record), "a, \"b\"\tc\t\x01\t");
    tab.terminator = true;
    EXPECT_EQ(FormatTextRecord(tab, kKinds, record), "a, \"b\"\tc\t\x01\t\r\n");
    TextFormat csv{.csv = true};
    EXPECT_EQ(FormatTextHeader(csv, kNames), "Name,City,Member\r\n");
    // The field with a comma and quotes is quoted with each inner quote doubled, and the check box
    // byte becomes "1"; header and record end with CR LF.
    EXPECT_EQ(FormatTextRecord(csv, kKinds, record), "\"a, \"\"b\"\"\",c,1\r\n");
}

TEST_F(TextRecordsTest, CsvHeaderNamesTheFieldsInAnyOrder) {
    TextSource source;
    std::string error;
    FILE* file = Write("member,NAME,City\r\n1,\"Smith, J\",\"Two\r\nlines\"\n,Jones,Ulm\r\n");
    ASSERT_TRUE(OpenTextSource(file, TextFormat{.csv = true}, kNames, &source, &error)) << error;
    // "member,NAME,City\r\n" is 6+1+4+1+4+2 = 18 bytes; the column names match the fields ignoring
    // case.
    EXPECT_EQ(source.firstRecord, 18);
    EXPECT_FALSE(source.windows1252);
    // The first record ends with a bare LF and keeps the CR LF inside its quoted City; both come
    // out in the order Name, City, Member.
    EXPECT_EQ(ReadAll(source),
              (std::vector<std::string>{"Smith, J|Two\r\nlines|1|", "Jones|Ulm||"}));
}

TEST_F(TextRecordsTest, RefusesWhatIsNoTextOrNoHeaderOfTheDatabase) {
    const struct {
        std::string text;
        bool csv;
        std::string error;
    } cases[] = {
        {std::string("BM\x36\0\0\0", 6), false,
         "The file is not text: it holds a NUL byte at byte 3."},
        {"", true, "The file has no header row."},
        {"Name,City,Member,Age\r\n", true,
         "In the header row: the header row's column Age is no field of the database."},
        {"Name,Town,Member\r\n", true, "In the header row: the header row has no column City."},
        {"\"Name,City\r\n", true,
         "The header row cannot be read: A quoted field is not closed at byte 0."},
    };
    for (const auto& c : cases) {
        TextSource source;
        std::string error;
        // The NUL check also runs for a tab file; byte positions count from zero.
        EXPECT_FALSE(OpenTextSource(Write(c.text), TextFormat{.csv = c.csv}, kNames, &source,
                                    &error));
        EXPECT_EQ(error, c.error);
        // Each case closes its file so `TearDown` does not close it again.
        fclose(file_);
        file_ = nullptr;
    }
}

TEST_F(TextRecordsTest, AFileThatIsNotUtf8IsReadAsWindows1252) {
    TextSource source;
    std::string error;
    FILE* file = Write("Zo\xEB\tG\x80\t\x01\t\r\nplain\tx\t\t");
    ASSERT_TRUE(OpenTextSource(file, TextFormat{}, kNames, &source, &error));
    // The bytes "\xEB" and "\x80" do not form valid UTF-8 here, so the file is read as
    // Windows-1252 and each comes out as a UTF-8 sequence, while "\x01" is kept.
    EXPECT_TRUE(source.windows1252);
    // The CR LF after the first record's last tab is passed over, so the second record starts with
    // "plain".
    EXPECT_EQ(ReadAll(source),
              (std::vector<std::string>{"Zo\xC3\xAB|G\xE2\x82\xAC|\x01|", "plain|x||"}));
}

// Text that is no record is passed over with a note, and reading goes on after it.
TEST_F(TextRecordsTest, SkippedPiecesMoveThePositionOn) {
    TextSource source;
    std::string error;
    const std::string longRecord = std::string(600, 'x') + "\ty\t\t";
    ASSERT_TRUE(OpenTextSource(Write("a\tb\t\t" + longRecord + "c\td\t\x01\te\t"), TextFormat{},
                               kNames, &source, &error));
    // "a\tb\t\t" fills bytes 0 to 4, the 604-byte long record runs from 5 to 609, "c\td\t\x01\t"
    // ends at 615, and "e\t" there lacks two fields.
    EXPECT_EQ(ReadAll(source),
              (std::vector<std::string>{
                  "a|b||",
                  "!The record at byte 5 is longer than 512 bytes; it was skipped.",
                  "c|d|\x01|",
                  "!The text from byte 615 on is not a whole record; it was skipped."}));

    ASSERT_TRUE(OpenTextSource(Write("Name,City,Member\na,b\nc,d,1\n\"e,f,0\n"),
                               TextFormat{.csv = true}, kNames, &source, &error));
    // The 17-byte header is followed by "a,b\n" at 17 with two fields, then "c,d,1\n" ends at 27,
    // where the unclosed quote stops the reading.
    EXPECT_EQ(ReadAll(source),
              (std::vector<std::string>{
                  "!The record at byte 17 has 2 fields; the header row has 3. It was skipped.",
                  "c|d|1|",
                  "!A quoted field is not closed at byte 27. The rest of the file was skipped."}));
}

// A CSV record is read from the file a window at a time, the window growing until the record
// ends inside it.
TEST_F(TextRecordsTest, CsvRecordsLongerThanTheFirstWindowAreReadWhole) {
    const std::string big(10000, 'q');
    // Each half is 10000 bytes, so the quoted field with its inner CR LF ends far past the first
    // window.
    const std::string text = "\"" + big + "\r\n" + big + "\",b\r\nc,d";
    FILE* file = Write(text);
    std::vector<std::string> fields;
    int64_t next = 0;
    std::string error;
    const auto size = static_cast<int64_t>(text.size());
    ASSERT_EQ(ReadCsvRecordAt(file, 0, size, &fields, &next, &error), CsvStatus::kRecord);
    EXPECT_EQ(fields, (std::vector<std::string>{big + "\r\n" + big, "b"}));
    // "c,d" is the last 3 bytes; it has no line break yet is still read as a record.
    EXPECT_EQ(next, size - 3);
    ASSERT_EQ(ReadCsvRecordAt(file, next, size, &fields, &next, &error), CsvStatus::kRecord);
    EXPECT_EQ(fields, (std::vector<std::string>{"c", "d"}));
    EXPECT_EQ(ReadCsvRecordAt(file, next, size, &fields, &next, &error), CsvStatus::kEnd);
}

TEST_F(TextRecordsTest, ACsvRecordPastTheLimitEndsTheReading) {
    const std::string text = "\"" + std::string(kCsvRecordLimit + 10, 'q') + "\"\r\n";
    FILE* file = Write(text);
    std::vector<std::string> fields;
    int64_t next = 0;
    std::string error;
    EXPECT_EQ(ReadCsvRecordAt(file, 0, static_cast<int64_t>(text.size()), &fields, &next, &error),
              CsvStatus::kError);
    EXPECT_EQ(error, "The record at byte 0 is longer than 1048576 bytes.");
    // After the error `next` is the file's size, so nothing more is read.
    EXPECT_EQ(next, static_cast<int64_t>(text.size()));
}

}  // namespace
