/*
 * Writes and reads CSV records and tables. ParseCsvRecord reads one record from a text and reports
 * an error as a text number and a byte offset. ReadCsvRecord turns that offset into a line number,
 * and ReadCsvRecordAt into a byte of the file. ReadCsvRecordAt parses a file through a growing
 * window so that it reads little beyond the record. ParseCsvTable reads a header row, then rows
 * that must match its field count.
 */
#include "csv.h"

#include <algorithm>

#include "app/model/strings/string_table.h"

namespace {

bool NeedsQuotes(const std::string& field) {
    // Any of these bytes would end the field or the record when read back unquoted. Spaces need no
    // quotes, since reading keeps them.
    return field.find_first_of(",\"\r\n") != std::string::npos;
}

// The line number (from 1) of byte `at`, for messages.
size_t LineOf(std::string_view text, size_t at) {
    size_t line = 1;
    // Counts only LF bytes before `at`; a lone CR ends a record when read but does not add a line
    // here.
    for (size_t i = 0; i < at && i < text.size(); ++i) line += text[i] == '\n';
    return line;
}

}  // namespace

std::string FormatCsvRecord(const std::vector<std::string>& fields) {
    std::string out;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out += ',';
        const std::string& field = fields[i];
        // A record of no fields at all writes only CR LF.
        if (NeedsQuotes(field) || (fields.size() == 1 && field.empty())) {
            out += '"';
            for (char c : field) {
                if (c == '"') out += '"';
                out += c;
            }
            out += '"';
        } else {
            out += field;
        }
    }
    out += "\r\n";
    return out;
}

namespace {

// The record at `*position` of `text`; on an error `*what` says what is wrong (a text's number)
// and `*where` at which byte of `text`.
CsvStatus ParseCsvRecord(std::string_view text, size_t* position, std::vector<std::string>* fields,
                         int* what, size_t* where) {
    fields->clear();
    size_t at = *position;
    // At or past the end there is no record, so a text ending in a line end gives kEnd next, not
    // an extra empty record.
    if (at >= text.size()) return CsvStatus::kEnd;
    // Every error path clears `fields`, so a caller never sees part of a record.
    auto fail = [&](int problem, size_t place) {
        *what = problem;
        *where = place;
        fields->clear();
        return CsvStatus::kError;
    };
    for (;;) {
        std::string field;
        // A quote opens a quoted field only at the field's first byte.
        if (at < text.size() && text[at] == '"') {
            const size_t opened = at++;
            for (;;) {
                if (at >= text.size()) return fail(msg::QuoteNotClosed, opened);
                if (text[at] == '"') {
                    // Two quotes inside a quoted field stand for one, so "a""b" gives a"b. A
                    // quoted field may span line ends.
                    if (at + 1 < text.size() && text[at + 1] == '"') {
                        field += '"';
                        at += 2;
                        continue;
                    }
                    ++at;
                    break;
                }
                field += text[at++];
            }
            // In "ab"x the error points at the x.
            if (at < text.size() && text[at] != ',' && text[at] != '\r' && text[at] != '\n') {
                return fail(msg::TextAfterQuote, at);
            }
        } else {
            while (at < text.size() && text[at] != ',' && text[at] != '\r' && text[at] != '\n') {
                field += text[at++];
            }
        }
        fields->push_back(std::move(field));
        // After a comma another field always follows, so "a," gives the fields "a" and "".
        if (at < text.size() && text[at] == ',') {
            ++at;
            continue;
        }
        // A line end: CR LF, LF, or a CR standing alone; or the end of the text.
        if (at < text.size() && text[at] == '\r') ++at;
        // CR is taken before LF, so CR LF is one line end. LF CR is two, the second yielding a
        // record of one empty field.
        if (at < text.size() && text[at] == '\n') ++at;
        *position = at;
        return CsvStatus::kRecord;
    }
}

}  // namespace

CsvStatus ReadCsvRecord(std::string_view text, size_t* position, std::vector<std::string>* fields,
                        std::string* error) {
    int what = 0;
    size_t where = 0;
    const CsvStatus status = ParseCsvRecord(text, position, fields, &what, &where);
    // Moving `*position` to the end makes the next call return kEnd, so a reading loop stops after
    // one error.
    if (status == CsvStatus::kError) {
        *error = StringText(msg::ProblemOnLine,
                            {StringText(what), static_cast<long>(LineOf(text, where))});
        *position = text.size();
    }
    return status;
}

CsvStatus ReadCsvRecordAt(FILE* file, int64_t position, int64_t size,
                          std::vector<std::string>* fields, int64_t* next, std::string* error) {
    fields->clear();
    *next = position;
    // Nothing is left to read, and `*next` stays at `position`.
    if (position >= size) return CsvStatus::kEnd;
    const int64_t rest = size - position;
    std::string window;
    // Starts with 4096 bytes, or the rest if that is shorter, and doubles until the record fits.
    // With 10000 bytes left it reads 4096, then 8192, then 10000.
    for (int64_t want = std::min<int64_t>(4096, rest);; want = std::min(want * 2, rest)) {
        window.resize(static_cast<size_t>(want));
        // Each try rereads from `position`, so it seeks every time.
        if (fseeko(file, position, SEEK_SET) != 0 ||
            fread(window.data(), 1, window.size(), file) != window.size()) {
            *error = StringText(msg::CantReadAtByte, {position});
            return CsvStatus::kError;
        }
        size_t at = 0;
        int what = 0;
        size_t where = 0;
        const CsvStatus status = ParseCsvRecord(window, &at, fields, &what, &where);
        // A record that reaches the end of the window may go on past it.
        const bool whole = want == rest || (status == CsvStatus::kRecord && at < window.size());
        if (whole) {
            if (status == CsvStatus::kRecord) {
                *next = position + static_cast<int64_t>(at);
                return status;
            }
            // `where` counts from the window's start, which is `position`, so the sum is the byte
            // of the file.
            const int64_t at = position + static_cast<int64_t>(where);
            *error = StringText(msg::ProblemAtByte, {StringText(what), at});
            *next = size;
            return CsvStatus::kError;
        }
        // Checked after the parse, so a window of exactly kCsvRecordLimit bytes is still tried.
        // 4096 doubled eight times reaches it.
        if (want >= kCsvRecordLimit) {
            *error = StringText(msg::CsvRecordTooLong, {position, kCsvRecordLimit});
            *next = size;
            fields->clear();
            return CsvStatus::kError;
        }
    }
}

std::string FormatCsvTable(const CsvTable& table) {
    // The header is written as the first record, quoted like the rows.
    std::string out = FormatCsvRecord(table.header);
    for (const std::vector<std::string>& row : table.rows) out += FormatCsvRecord(row);
    return out;
}

bool ParseCsvTable(std::string_view text, CsvTable* table, std::string* error) {
    table->header.clear();
    table->rows.clear();
    size_t position = 0;
    CsvStatus status = ReadCsvRecord(text, &position, &table->header, error);
    if (status == CsvStatus::kError) return false;
    // An empty text has no header row. A text of only a line end has one: a header of one empty
    // field.
    if (status == CsvStatus::kEnd) {
        *error = StringText(msg::NoHeaderRow);
        return false;
    }
    for (;;) {
        // Kept so a count error names the line the row starts on, since a quoted field can span
        // lines.
        const size_t start = position;
        std::vector<std::string> row;
        status = ReadCsvRecord(text, &position, &row, error);
        if (status == CsvStatus::kEnd) return true;
        if (status == CsvStatus::kError) return false;
        // A row of the wrong width ends the parse with false. Rows read before it stay in
        // table->rows.
        if (row.size() != table->header.size()) {
            *error = StringText(msg::LineFieldCount, {static_cast<long>(LineOf(text, start)),
                                                      static_cast<long>(row.size()),
                                                      static_cast<long>(table->header.size())});
            return false;
        }
        table->rows.push_back(std::move(row));
    }
}
