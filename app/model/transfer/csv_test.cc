/*
 * Checks the CSV writer and reader against each other. It covers which fields the writer quotes,
 * how a loop of record reads steps through text until kEnd, and which broken texts ParseCsvTable
 * refuses with which message. It also checks that random tables survive formatting and parsing
 * back unchanged.
 */
#include "csv.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using Fields = std::vector<std::string>;

TEST(CsvTest, QuotesOnlyWhatNeedsIt) {
    // Only the fields holding a comma or a quote are wrapped in quotes, and their inner quotes are
    // doubled; spaces and empty fields are written bare.
    EXPECT_EQ(FormatCsvRecord({"a", "b,c", "say \"hi\"", "", " x "}),
              "a,\"b,c\",\"say \"\"hi\"\"\",, x \r\n");
    // A CR or LF in a field also forces quoting, whether it stands alone or in a CR LF pair, so
    // that it cannot end the record.
    EXPECT_EQ(FormatCsvRecord({"line\r\nbreak", "lf\n", "cr\r"}),
              "\"line\r\nbreak\",\"lf\n\",\"cr\r\"\r\n");
    // One empty field must not be an empty line.
    EXPECT_EQ(FormatCsvRecord({""}), "\"\"\r\n");
    // With two fields the comma already shows that there are fields, so empty ones need no quotes.
    EXPECT_EQ(FormatCsvRecord({"", ""}), ",\r\n");
}

TEST(CsvTest, ReadsTheVariantsOfLineEnds) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<Fields> records;
    };
    // Each case lists the records that a full read of the text must give, and no records at all
    // for empty text.
    const Case cases[] = {
        {"CR LF", "a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
        {"LF", "a,b\nc,d\n", {{"a", "b"}, {"c", "d"}}},
        {"no final line end", "a,b\r\nc,d", {{"a", "b"}, {"c", "d"}}},
        {"empty line is one empty field", "a\r\n\r\nb\r\n", {{"a"}, {""}, {"b"}}},
        {"trailing comma is an empty last field", "a,\r\n", {{"a", ""}}},
        {"quoted line breaks stay in the field", "\"x\r\ny\",\"\"\"\"\r\n", {{"x\r\ny", "\""}}},
        {"a quote inside an unquoted field stands", "ab\"c,d\r\n", {{"ab\"c", "d"}}},
        {"empty text", "", {}},
    };
    for (const Case& c : cases) {
        std::vector<Fields> records;
        size_t position = 0;
        Fields fields;
        std::string error;
        CsvStatus status;
        // The reader advances `position` itself, so the loop only collects fields until a status
        // other than kRecord comes back.
        while ((status = ReadCsvRecord(c.text, &position, &fields, &error)) == CsvStatus::kRecord) {
            records.push_back(fields);
        }
        // The error text is printed with the case name so that a failure shows the reader's own
        // message.
        EXPECT_EQ(status, CsvStatus::kEnd) << c.name << ": " << error;
        EXPECT_EQ(records, c.records) << c.name;
    }
}

TEST(CsvTest, RefusesBrokenQuotingAndRaggedRows) {
    struct Case {
        const char* name;
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {"unclosed quote", "a,b\r\nc,\"d\r\ne\r\n", "A quoted field is not closed on line 2."},
        {"text after a closing quote", "a,b\r\n\"c\"x,d\r\n", "Text follows a closing quote on line 2."},
        {"short row", "a,b\r\nc\r\n", "Line 2 has 1 fields; the header row has 2."},
        {"long row", "a,b\r\nc,d\r\ne,f,g\r\n", "Line 3 has 3 fields; the header row has 2."},
        {"no header", "", "The file has no header row."},
    };
    for (const Case& c : cases) {
        CsvTable table;
        std::string error;
        // Every case must fail, and the exact message is compared next.
        EXPECT_FALSE(ParseCsvTable(c.text, &table, &error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
    // A reader that meets an error moves to the end, so a loop over records ends.
    size_t position = 0;
    Fields fields;
    std::string error;
    EXPECT_EQ(ReadCsvRecord("\"open", &position, &fields, &error), CsvStatus::kError);
    EXPECT_EQ(ReadCsvRecord("\"open", &position, &fields, &error), CsvStatus::kEnd);
}

TEST(CsvTest, TablesRoundTrip) {
    // The fixed seed makes every run build the same 200 tables.
    std::mt19937 random(17);
    // The alphabet holds the bytes that force quoting (comma, quote, CR, LF), a space, a control
    // byte and bytes beyond ASCII.
    const std::string alphabet = "ab ,\"\r\n\x01\xC3\xA9";
    for (int round = 0; round < 200; ++round) {
        CsvTable table;
        // Tables have 1 to 4 columns and 0 to 5 rows, so a table with a header and no rows is
        // included.
        const size_t columns = 1 + random() % 4;
        for (size_t c = 0; c < columns; ++c) table.header.push_back("f" + std::to_string(c));
        for (size_t r = random() % 6; r > 0; --r) {
            Fields row;
            for (size_t c = 0; c < columns; ++c) {
                std::string field;
                // Fields are 0 to 5 bytes long, so a one-column row with an empty field comes up
                // and needs the quoted form tested above.
                for (size_t n = random() % 6; n > 0; --n) field += alphabet[random() % alphabet.size()];
                row.push_back(field);
            }
            table.rows.push_back(row);
        }
        CsvTable back;
        std::string error;
        // Formatting then parsing must give back the same header and rows.
        ASSERT_TRUE(ParseCsvTable(FormatCsvTable(table), &back, &error)) << error;
        EXPECT_EQ(back.header, table.header);
        EXPECT_EQ(back.rows, table.rows);
    }
}

}  // namespace
