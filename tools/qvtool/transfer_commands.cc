/*
 * Copies records between a database and delimited or CSV text. Export picks the format, opens the
 * database for reading and walks the chosen index. It builds the whole text in memory, refuses a
 * path that is one of the database's own files, and then writes the text and warns about records
 * import will not read back. Import opens the database for change and reads the whole input,
 * copying standard input into a temporary file. It parses the input into rows of values and makes
 * every RecordInput before adding any. It then adds them all in one change and flushes, so that
 * any failure adds nothing.
 */
#include "transfer_commands.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "app/model/bitmaps/file_io.h"
#include "app/model/definitions/file_names.h"
#include "app/model/transfer/csv.h"
#include "app/model/transfer/delimited.h"
#include "app/model/transfer/text_records.h"
#include "database_access.h"
#include "field_display.h"
#include "record_input.h"

namespace {

// At most one of these may be given; with none, the format's default delimiter stays.
const char* const kFormatOptions[] = {"--tab", "--space", "--crlf", "--delimiter", "--csv"};

bool ChooseFormat(const Invocation& invocation, TextFormat* format, std::string* usage) {
    int chosen = 0;
    // For example, "--tab --space" counts 2 and is a usage error.
    for (const char* option : kFormatOptions) chosen += invocation.Has(option) ? 1 : 0;
    if (chosen > 1) {
        *usage = "--tab, --space, --crlf, --delimiter and --csv exclude each other";
        return false;
    }
    format->csv = invocation.Has("--csv");
    // "--tab" sets nothing here; it only counts against the other options and leaves the default
    // delimiter.
    if (invocation.Has("--space")) format->delimiter = kSpaceDelimiter;
    if (invocation.Has("--crlf")) format->delimiter = kCrLfDelimiter;
    if (invocation.Has("--delimiter")) {
        format->delimiter = invocation.Value("--delimiter");
        if (format->delimiter.empty()) {
            *usage = "the delimiter is empty";
            return false;
        }
        // A delimiter that OtherDelimiter does not return unchanged is taken as too long. The ten
        // bytes "0123456789" are refused this way.
        if (OtherDelimiter(format->delimiter) != format->delimiter) {
            *usage =
                "the delimiter is longer than " + std::to_string(kMaxDelimiterLength) + " bytes";
            return false;
        }
    }
    // Is checked here so that export never sets a terminator for CSV.
    if (format->csv && invocation.Has("--terminator")) {
        *usage = "--terminator is for the delimited format; CSV ends every record with CR LF";
        return false;
    }
    return true;
}

bool WriteWhole(const std::string& path, const std::string& text, Io& io) {
    // "-" means standard output.
    if (path == "-") {
        io.out << text;
        return bool(io.out);
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    // The state is read after close, so a failure while flushing on close is also reported.
    return bool(file);
}

// The records of a delimited file of `fieldCount` fields, or false with `*error`.
bool ReadDelimitedFile(FILE* file, const std::string& delimiter, int fieldCount,
                       std::vector<std::vector<std::string>>* records, std::string* error) {
    int64_t position = 0;
    for (;;) {
        // Each call starts at `position`. The text `at` names the record about to be read, counted
        // from 1. For "a\tb\tc\t\t0\td\te\t" the first record takes 9 bytes, so the short second
        // one is "record 2 at byte 9".
        DelimitedRead read = ReadDelimitedRecord(file, position, delimiter, fieldCount);
        const std::string at = "record " + std::to_string(records->size() + 1) + " at byte " +
                               std::to_string(position);
        switch (read.status) {
            case DelimitedStatus::kRecord:
                records->push_back(std::move(read.fields));
                // `next` is the offset just past the record and its delimiters.
                position = read.next;
                continue;
            // The loop ends only through one of these returns.
            case DelimitedStatus::kEnd: return true;
            case DelimitedStatus::kTooLong:
                *error = at + " is longer than " + std::to_string(kDelimitedWindow) + " bytes";
                return false;
            case DelimitedStatus::kNoDelimiter:
                *error = at + ": the file ends before the record's " + std::to_string(fieldCount) +
                         " fields do";
                return false;
            case DelimitedStatus::kReadError: *error = at + " cannot be read"; return false;
        }
    }
}

// The rows of a CSV text in the database's field order.
bool ReadCsvText(const std::string& text, const std::vector<std::string>& fieldNames,
                 std::vector<std::vector<std::string>>* records, std::string* error) {
    CsvTable table;
    std::vector<size_t> columns;
    // MatchCsvHeader gives, for each field in the database's order, the column that holds it, so
    // the header's columns may come in any order.
    if (!ParseCsvTable(text, &table, error) ||
        !MatchCsvHeader(table.header, fieldNames, &columns, error)) {
        return false;
    }
    for (const std::vector<std::string>& row : table.rows) {
        std::vector<std::string> record;
        // Reorders the row into the database's field order.
        for (size_t column : columns) record.push_back(row[column]);
        records->push_back(std::move(record));
    }
    return true;
}

}  // namespace

int RunExport(const Invocation& invocation, Io& io) {
    TextFormat format;
    std::string error;
    if (!ChooseFormat(invocation, &format, &error)) return UsageError(io, invocation, error);
    Database db;
    if (!db.Open(invocation.operands[0], Database::kRead, &error)) {
        return Fail(io, invocation, error);
    }
    // The index is named by --index, Primary by default; an unknown name gives null with `*error`.
    IsamIndex* idx = db.Index(invocation.Value("--index", kPrimaryIndex), &error);
    if (idx == nullptr) return Fail(io, invocation, error);
    // ChooseFormat has already refused --terminator together with --csv.
    format.terminator = invocation.Has("--terminator");
    std::string text = FormatTextHeader(format, db.fieldNames());
    int records = 0;
    int tooLong = 0;
    int split = 0;  // fields that hold the delimiter, which import would split
    const bool walked = db.ForEach(
        idx,
        [&](const std::vector<std::string>& record) {
            ++records;
            const std::string line = FormatTextRecord(format, db.kinds(), record);
            text += line;
            // CSV records are left out of both counts, since import reads them with the CSV parser
            // and not the delimited reader.
            if (format.csv) return true;
            for (const std::string& field : record) {
                // Counts fields, not records: two fields holding the delimiter in one record count
                // 2.
                split += field.find(format.delimiter) != std::string::npos ? 1 : 0;
            }
            // The terminator is not counted. With --terminator, a 514-byte line has a 512-byte
            // body, which is not over a window of 512.
            const size_t body = line.size() - (format.terminator ? 2 : 0);
            tooLong += static_cast<int64_t>(body) > kDelimitedWindow ? 1 : 0;
            return true;
        },
        &error);
    // The text is still only in memory, so no file was touched.
    if (!walked) return Fail(io, invocation, error + "; nothing was written");
    const std::string& path = invocation.operands[1];
    const DatabaseFileNames& own = db.files();
    // Checked only after the walk but before any write. The tests expect "people.db" to match the
    // file "people.DB", whatever the case of the letters.
    for (const std::string& file : {own.definition, own.data, own.index, own.store}) {
        if (path != "-" && SameFileName(HostFileName(path), file)) {
            return Fail(io, invocation, path + " is a file of the database; nothing was written");
        }
    }
    if (!WriteWhole(path, text, io)) return Fail(io, invocation, "Can't write the file " + path);
    // These are warnings only: the file has been written and the exit status is still OK.
    if (tooLong > 0) {
        io.err << "qvtool export: " << tooLong << " of the records are longer than "
               << kDelimitedWindow << " bytes; import reads them back only from CSV\n";
    }
    if (split > 0) {
        io.err << "qvtool export: " << split << " of the fields hold the delimiter; import "
               << "splits them\n";
    }
    // When the text went to standard output, no summary is added to it.
    if (path != "-") io.out << "exported " << records << " records to " << path << "\n";
    return kExitOk;
}

int RunImport(const Invocation& invocation, Io& io) {
    TextFormat format;
    std::string error;
    if (!ChooseFormat(invocation, &format, &error)) return UsageError(io, invocation, error);
    Database db;
    if (!db.Open(invocation.operands[0], Database::kChange, &error)) {
        return Fail(io, invocation, error);
    }
    const std::string& path = invocation.operands[1];
    // The whole text first; the delimited reader wants a file it can seek in.
    File file(path == "-" ? std::tmpfile() : std::fopen(path.c_str(), "rb"));
    if (!file) return Fail(io, invocation, "Can't read the file '" + path + "'");
    if (path == "-") {
        const std::string input((std::istreambuf_iterator<char>(io.in)),
                                std::istreambuf_iterator<char>());
        if (std::fwrite(input.data(), 1, input.size(), file.get()) != input.size() ||
            std::fflush(file.get()) != 0) {
            return Fail(io, invocation, "Can't read the file '" + path + "'");
        }
    }
    std::vector<std::vector<std::string>> values;
    bool read;
    if (format.csv) {
        std::string text;
        const int64_t size = FileSize(file.get());
        // A negative size gives an empty text and makes `read` false.
        text.resize(size < 0 ? 0 : static_cast<size_t>(size));
        read = size >= 0 && ReadAt(file.get(), 0, text.data(), size);
        // Is set only when the file itself failed; ReadCsvText sets its own message otherwise.
        if (!read) error = "Can't read the file '" + path + "'";
        read = read && ReadCsvText(text, db.fieldNames(), &values, &error);
    } else {
        read = ReadDelimitedFile(file.get(), format.delimiter, db.fieldCount(), &values, &error);
    }
    if (!read) return Fail(io, invocation, error + "; nothing was imported");
    // Every record is made before any is added, so a bad value in any row adds nothing.
    std::vector<RecordInput> inputs(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        // CSV carries the readable form of each field, and delimited text carries the field string
        // itself.
        if (!MakeRecordInput(db, values[i], format.csv, &inputs[i], &error)) {
            return Fail(
                io, invocation,
                "record " + std::to_string(i + 1) + ": " + error + "; nothing was imported");
        }
    }
    // One change: the records come in all together or, after a failure, not at all.
    for (size_t i = 0; i < inputs.size(); ++i) {
        if (!AddRecord(db, inputs[i], &error)) {
            isamabandon(db.handle());
            return Fail(io, invocation,
                        "record " + std::to_string(i + 1) + ": " + error +
                            "; nothing was imported");
        }
    }
    // The flush ends the change; until it succeeds, none of the records counts as added.
    if (isamflush(db.handle()) != 1) {
        return Fail(io, invocation,
                    IsamChangeFailure("cannot write the records") + "; nothing was imported");
    }
    io.out << "imported " << inputs.size() << " records\n";
    return kExitOk;
}
