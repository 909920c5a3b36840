/*
 * Tests delimited.h on real files. The fixture writes each text to a file in a temporary directory
 * and calls ReadDelimitedRecord from position 0 again and again. It records each status, the
 * fields and `next` until kEnd or kReadError, and requires the position to grow between reads.
 * Table cases cover CR and LF handling, CR LF as the delimiter, delimiters of several bytes, both
 * sides of the 512-byte window, and text without delimiters. A seeded random test checks that
 * records written with each delimiter, with and without the terminator, read back equal.
 */
#include "delimited.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "testsupport/temp_dir.h"

namespace {

using S = DelimitedStatus;

// One call's outcome, compared as a whole so that a case can list the exact sequence of reads.
struct Step {
    S status;
    std::vector<std::string> fields;
    int64_t next;
    bool operator==(const Step&) const = default;
};

// Lets gtest print a Step when a comparison fails; the status is printed as its number.
std::ostream& operator<<(std::ostream& out, const Step& s) {
    out << "{status " << static_cast<int>(s.status) << ", next " << s.next << ", fields";
    for (const std::string& f : s.fields) out << " [" << f << "]";
    return out << "}";
}

class DelimitedTest : public ::testing::Test {
protected:
    // Every read from position 0 on, the final end included.
    std::vector<Step> ReadAll(const std::string& text, std::string_view delimiter, int fields) {
        {
            // The stream lives in its own block so that it is closed, and the text written, before
            // fopen reads the file.
            std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        }
        FILE* file = fopen(path.c_str(), "rb");
        EXPECT_NE(file, nullptr);
        std::vector<Step> steps;
        int64_t position = 0;
        // The guard stops at 1000 reads, so a reader that failed to advance would end the test
        // rather than hang it.
        for (int guard = 0; guard < 1000; ++guard) {
            DelimitedRead r = ReadDelimitedRecord(file, position, delimiter, fields);
            steps.push_back({r.status, r.fields, r.next});
            // Only kEnd and kReadError stop the reading; error statuses such as kTooLong go on
            // from `next`.
            if (r.status == S::kEnd || r.status == S::kReadError) break;
            EXPECT_GT(r.next, position) << "the position must advance";
            position = r.next;
        }
        fclose(file);
        return steps;
    }

    TempDir dir;
    // Every test writes the same file name in its own temporary directory.
    std::string path = dir.file("records.txt");
};

TEST_F(DelimitedTest, WritesFieldsEachFollowedByTheDelimiter) {
    const std::vector<std::string> abc = {"a", "b", "c"}, def = {"d", "e", "f"};
    EXPECT_EQ(FormatDelimitedRecord(abc, kTabDelimiter, true) +
                  FormatDelimitedRecord(def, kTabDelimiter, true),
              "a\tb\tc\t\r\nd\te\tf\t\r\n");
    EXPECT_EQ(FormatDelimitedRecord(abc, kCrLfDelimiter, false) +
                  FormatDelimitedRecord(def, kCrLfDelimiter, false),
              "a\r\nb\r\nc\r\nd\r\ne\r\nf\r\n");
    EXPECT_EQ(FormatDelimitedRecord({"", "\x01", "7"}, kSpaceDelimiter, false), " \x01 7 ");
    EXPECT_EQ(FormatDelimitedRecord({"x"}, "<|>", true), "x<|>\r\n");
}

TEST_F(DelimitedTest, OtherDelimiterKeepsNineBytesOnACharacterBoundary) {
    EXPECT_EQ(OtherDelimiter(";"), ";");
    EXPECT_EQ(OtherDelimiter("0123456789"), "012345678");
    EXPECT_EQ(OtherDelimiter("12345678\xC3\xA9"), "12345678");  // é would end at byte 10
}

TEST_F(DelimitedTest, ReadsRecordsAndTheirEdgeCases) {
    // 510 bytes plus two tab delimiters make 512, which just fits the window; 511 bytes make 513,
    // which does not.
    const std::string x510(510, 'x'), x511(511, 'x');
    struct Case {
        const char* name;
        std::string text;
        std::string delimiter;
        int fields;
        std::vector<Step> steps;
    };
    // In the 513-byte case the window holds the first tab at 511, the second tab at 512 is found
    // by scanning, and the CR LF is skipped: next is 515. In the long-record case the first tab is
    // in the window, the second is found at 602, and no third exists, so next is the size, 603.
    const Case cases[] = {
        {"tab with terminator: the CR LF after each record is skipped",
         "a\tb\tc\t\r\nd\te\tf\t\r\n", "\t", 3,
         {{S::kRecord, {"a", "b", "c"}, 8}, {S::kRecord, {"d", "e", "f"}, 16}, {S::kEnd, {}, 16}}},
        {"runs of CR and LF, and lone LFs, are skipped", "a\tb\t\n\r\n\r\rc\td\t\n", "\t", 2,
         {{S::kRecord, {"a", "b"}, 9}, {S::kRecord, {"c", "d"}, 14}, {S::kEnd, {}, 14}}},
        {"carriage return delimiter: a field a line", "a\r\nb\r\nc\r\nd\r\n", "\r\n", 2,
         {{S::kRecord, {"a", "b"}, 6}, {S::kRecord, {"c", "d"}, 12}, {S::kEnd, {}, 12}}},
        {"carriage return delimiter with terminator: the empty line is a first field",
         "a\r\nb\r\n\r\nc\r\nd\r\n\r\n", "\r\n", 2,
         {{S::kRecord, {"a", "b"}, 6}, {S::kRecord, {"", "c"}, 11},
          {S::kRecord, {"d", ""}, 16}, {S::kEnd, {}, 16}}},
        {"several-byte delimiter", "a<|>b<|>\r\n<|><|>", "<|>", 2,
         {{S::kRecord, {"a", "b"}, 10}, {S::kRecord, {"", ""}, 16}, {S::kEnd, {}, 16}}},
        {"a field holding the delimiter is split", "a\tb\tc\t", "\t", 2,
         {{S::kRecord, {"a", "b"}, 4}, {S::kNoDelimiter, {}, 6}, {S::kEnd, {}, 6}}},
        {"trailing piece without a delimiter is skipped to the end", "a\tb\t\r\nc\td", "\t", 2,
         {{S::kRecord, {"a", "b"}, 6}, {S::kNoDelimiter, {}, 9}, {S::kEnd, {}, 9}}},
        {"a record of exactly 512 bytes", x510 + "\t\t", "\t", 2,
         {{S::kRecord, {x510, ""}, 512}, {S::kEnd, {}, 512}}},
        {"513 bytes are too long; the next record is read", x511 + "\t\t\r\nd\te\t", "\t", 2,
         {{S::kTooLong, {}, 515}, {S::kRecord, {"d", "e"}, 519}, {S::kEnd, {}, 519}}},
        {"a delimiter across byte 512 is past the window", x510 + "\t<|>", "<|>", 1,
         {{S::kTooLong, {}, 514}, {S::kEnd, {}, 514}}},
        {"a long text that never ends", std::string(2000, 'y'), "\t", 1,
         {{S::kNoDelimiter, {}, 2000}, {S::kEnd, {}, 2000}}},
        {"long record whose later delimiters run out", "a\t" + std::string(600, 'z') + "\t", "\t", 3,
         {{S::kNoDelimiter, {}, 603}, {S::kEnd, {}, 603}}},
        {"empty delimiter reads nothing", "a\tb\t", "", 2, {{S::kEnd, {}, 0}}},
        {"empty file", "", "\t", 2, {{S::kEnd, {}, 0}}},
    };
    for (const Case& c : cases) {
        // Each case compares the whole sequence of steps, including the final kEnd.
        EXPECT_EQ(ReadAll(c.text, c.delimiter, c.fields), c.steps) << c.name;
    }
}

TEST_F(DelimitedTest, ErrorsHaveAText) {
    // Only the too-long text is compared word for word; the other error texts are only required to
    // exist.
    EXPECT_EQ(DelimitedErrorText(S::kTooLong, 515),
              "The record at byte 515 is longer than 512 bytes; it was skipped.");
    EXPECT_NE(DelimitedErrorText(S::kNoDelimiter, 6), "");
    EXPECT_NE(DelimitedErrorText(S::kReadError, 0), "");
    EXPECT_EQ(DelimitedErrorText(S::kRecord, 0), "");
}

TEST_F(DelimitedTest, WrittenRecordsReadBackEqual) {
    // A fixed seed makes the random records the same on every run.
    std::mt19937 random(3);
    // "123456789" is the longest delimiter allowed, at 9 bytes.
    const std::vector<std::string> delimiters = {"\t", " ", "\r\n", ";", "#|#", "123456789"};
    for (const std::string& delimiter : delimiters) {
        for (bool terminator : {false, true}) {
            // With CR LF as the delimiter a terminator would add an empty line (a field).
            if (delimiter == "\r\n" && terminator) continue;
            // Each pass picks 1 to 5 fields per record.
            const int fieldCount = 1 + static_cast<int>(random() % 5);
            std::vector<std::vector<std::string>> records;
            std::string text;
            for (int r = 0; r < 30; ++r) {
                std::vector<std::string> fields;
                for (int f = 0; f < fieldCount; ++f) {
                    std::string field;
                    // Fields total under 400 bytes. With 5 fields at most 79 bytes each and five
                    // 9-byte delimiters, a record is 440 bytes, so it stays within the 512-byte
                    // window.
                    const size_t length = random() % (400 / fieldCount);
                    // Bytes of the field: anything but the delimiter's own bytes, CR and LF.
                    while (field.size() < length) {
                        char c = static_cast<char>(random());
                        if (c != '\r' && c != '\n' && delimiter.find(c) == std::string::npos) {
                            field += c;
                        }
                    }
                    fields.push_back(field);
                }
                text += FormatDelimitedRecord(fields, delimiter, terminator);
                records.push_back(fields);
            }
            std::vector<Step> steps = ReadAll(text, delimiter, fieldCount);
            // One step per record plus the final kEnd. ASSERT stops the test here so that the
            // indexing below stays in range.
            ASSERT_EQ(steps.size(), records.size() + 1);
            for (size_t r = 0; r < records.size(); ++r) {
                EXPECT_EQ(steps[r].status, S::kRecord);
                EXPECT_EQ(steps[r].fields, records[r]) << "record " << r;
            }
            EXPECT_EQ(steps.back().status, S::kEnd);
        }
    }
}

}  // namespace
