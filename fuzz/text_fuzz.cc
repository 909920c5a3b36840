// Delimited text and CSV, as Import reads them. The input's first byte picks the format (even:
// CSV; odd: delimited, with the delimiter picked by the rest of the byte), the second byte the
// number of fields of a delimited record, and the remaining bytes are the file.
//
// Every reader is read to the end, Import's own (a text source of a database whose fields are
// named as in the seeds) among them; each record must move the position on, so a walk takes at
// most one step per byte. Records that read are written again and must read back equal: a CSV
// table and each CSV record, and each delimited record whose delimiter cannot overlap itself.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "app/model/transfer/csv.h"
#include "app/model/transfer/delimited.h"
#include "app/model/transfer/text_records.h"
#include "fuzz_support.h"

namespace {

void Csv(std::string_view text) {
    size_t position = 0;
    std::vector<std::string> fields;
    std::string error;
    for (size_t steps = 0;; ++steps) {
        if (steps > text.size() + 1) FuzzFail("reading CSV does not end");
        const size_t before = position;
        const CsvStatus status = ReadCsvRecord(text, &position, &fields, &error);
        if (status == CsvStatus::kEnd) break;
        if (position <= before || position > text.size()) FuzzFail("a CSV record does not move on");
        if (status != CsvStatus::kRecord) continue;
        const std::string written = FormatCsvRecord(fields);
        size_t at = 0;
        std::vector<std::string> back;
        if (ReadCsvRecord(written, &at, &back, &error) != CsvStatus::kRecord || back != fields ||
            at != written.size()) {
            FuzzFail("a CSV record reads back changed");
        }
    }
    CsvTable table;
    if (!ParseCsvTable(text, &table, &error)) return;
    CsvTable back;
    if (!ParseCsvTable(FormatCsvTable(table), &back, &error) || back.header != table.header ||
        back.rows != table.rows) {
        FuzzFail("a CSV table reads back changed");
    }
}

// The delimiters of Export: tab, blank, CR LF, and typed ones, among them one that overlaps
// itself ("~~" in "~~~").
constexpr std::string_view kDelimiters[] = {kTabDelimiter, kSpaceDelimiter, kCrLfDelimiter,
                                            ",", "||", "~~", "END-FIELD"};
constexpr size_t kDelimiterCount = sizeof kDelimiters / sizeof kDelimiters[0];

bool OverlapsItself(std::string_view delimiter) {
    for (size_t shift = 1; shift < delimiter.size(); ++shift) {
        if (delimiter.substr(shift) == delimiter.substr(0, delimiter.size() - shift)) return true;
    }
    return false;
}

std::vector<std::string> ReadBack(const FuzzFolder& folder, const std::string& bytes,
                                  std::string_view delimiter, int fieldCount) {
    const std::string path = folder.Write("back.txt", {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) FuzzFail("cannot open a written record");
    const DelimitedRead read = ReadDelimitedRecord(file, 0, delimiter, fieldCount);
    std::fclose(file);
    if (read.status != DelimitedStatus::kRecord) FuzzFail("a written delimited record does not read");
    return read.fields;
}

void Delimited(const FuzzFolder& folder, std::string_view text, std::string_view delimiter,
               int fieldCount) {
    const std::string path =
        folder.Write("import.txt", {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) FuzzFail("cannot open the input file");
    int64_t position = 0;
    for (size_t steps = 0;; ++steps) {
        if (steps > text.size() + 1) FuzzFail("reading delimited text does not end");
        const DelimitedRead read = ReadDelimitedRecord(file, position, delimiter, fieldCount);
        if (read.status == DelimitedStatus::kEnd) break;
        if (read.status == DelimitedStatus::kReadError) FuzzFail("a plain file cannot be read");
        if (read.next <= position || read.next > int64_t(text.size())) {
            FuzzFail("a delimited record does not move on");
        }
        if (read.status == DelimitedStatus::kRecord) {
            if (int(read.fields.size()) != fieldCount) FuzzFail("a delimited record lacks fields");
            const std::string written = FormatDelimitedRecord(read.fields, delimiter, false);
            if (!OverlapsItself(delimiter) &&
                ReadBack(folder, written, delimiter, fieldCount) != read.fields) {
                FuzzFail("a delimited record reads back changed");
            }
        }
        position = read.next;
    }
    std::fclose(file);
}

// Reads the file as Import does, record after record from the first to the end.
void Import(const FuzzFolder& folder, std::string_view text, const TextFormat& format,
            int fieldCount) {
    std::vector<std::string> fieldNames = {"Name", "City", "Card", "Photo"};
    fieldNames.resize(size_t(fieldCount), "Field");
    for (int i = 4; i < fieldCount; ++i) fieldNames[size_t(i)] += std::to_string(i);
    const std::string path =
        folder.Write("import.txt", {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) FuzzFail("cannot open the input file");
    TextSource source;
    std::string error;
    if (OpenTextSource(file, format, fieldNames, &source, &error)) {
        int64_t position = source.firstRecord;
        for (size_t steps = 0;; ++steps) {
            if (steps > text.size() + 1) FuzzFail("importing text does not end");
            const TextRead read = ReadTextRecord(file, source, position);
            if (read.status == TextReadStatus::kEnd) break;
            if (read.status == TextReadStatus::kReadError) FuzzFail("a plain file cannot be read");
            if (read.next <= position || read.next > int64_t(text.size())) {
                FuzzFail("an imported record does not move on");
            }
            if (read.status == TextReadStatus::kRecord && int(read.fields.size()) != fieldCount) {
                FuzzFail("an imported record lacks fields");
            }
            position = read.next;
        }
    }
    std::fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const FuzzFolder folder;
    if (size < 2) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);
    const int fieldCount = 1 + data[1] % 16;
    TextFormat format;
    if (data[0] % 2 == 0) {
        Csv(text);
        format.csv = true;
    } else {
        format.delimiter = kDelimiters[(data[0] / 2) % kDelimiterCount];
        Delimited(folder, text, format.delimiter, fieldCount);
    }
    Import(folder, text, format, format.csv ? 4 : fieldCount);
    return 0;
}
