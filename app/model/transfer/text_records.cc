/*
 * Joins the CSV and delimited code into one record interface for export and import. Opening a
 * source scans the whole file once for its size, a NUL byte and UTF-8 validity. For CSV it then
 * reads the header row and matches its columns to the field names, keeping them and the offset
 * past the header in the TextSource. ReadTextRecord takes that source and a position and returns
 * the fields in field order with the position after them, converting Windows-1252 text to UTF-8.
 * For the delimited format `firstRecord` stays 0.
 */
#include "text_records.h"

#include <algorithm>

#include "app/model/strings/string_table.h"
#include "app/model/text/encoding.h"
#include "csv.h"

namespace {

// Only ASCII letters are folded; every other byte must match exactly.
bool SameName(const std::string& a, const std::string& b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
               return lower(x) == lower(y);
           });
}

// A skipped piece still carries `next`, so an import can go on past it.
TextRead Skipped(int64_t next, std::string problem) {
    TextRead read;
    read.status = TextReadStatus::kSkipped;
    read.next = next;
    read.problem = std::move(problem);
    return read;
}

}  // namespace

std::string FormatTextHeader(const TextFormat& format,
                             const std::vector<std::string>& fieldNames) {
    // The delimited format has no header, so its files start with the first record.
    return format.csv ? FormatCsvRecord(fieldNames) : std::string();
}

std::string FormatTextRecord(const TextFormat& format, const std::vector<FieldKind>& kinds,
                             const std::vector<std::string>& record) {
    // CSV writes the readable form of each field, while the delimited format writes the stored
    // strings unchanged.
    if (format.csv) return FormatCsvRecord(ShownRecord(kinds, record));
    return FormatDelimitedRecord(record, format.delimiter, format.terminator);
}

bool MatchCsvHeader(const std::vector<std::string>& header,
                    const std::vector<std::string>& fieldNames, std::vector<size_t>* columns,
                    std::string* error) {
    columns->assign(fieldNames.size(), 0);
    std::vector<bool> used(header.size(), false);
    for (size_t f = 0; f < fieldNames.size(); ++f) {
        size_t c = 0;
        while (c < header.size() && (used[c] || !SameName(header[c], fieldNames[f]))) ++c;
        if (c == header.size()) {
            *error = StringText(msg::NoSuchColumn, {fieldNames[f]});
            return false;
        }
        used[c] = true;
        (*columns)[f] = c;
    }
    // A column that names no field is an error too, so the header and the fields must match one to
    // one.
    for (size_t c = 0; c < used.size(); ++c) {
        if (!used[c]) {
            *error = StringText(msg::ColumnNoField, {header[c]});
            return false;
        }
    }
    return true;
}

bool ScanTextFile(FILE* file, TextFileFacts* facts, std::string* error) {
    *facts = TextFileFacts{};
    Utf8Checker utf8;
    char chunk[65536];
    if (fseeko(file, 0, SEEK_SET) != 0) {
        *error = StringText(msg::CantReadText);
        return false;
    }
    for (;;) {
        const size_t n = fread(chunk, 1, sizeof chunk, file);
        // Zero bytes means end of file or a read error; ferror below tells them apart.
        if (n == 0) break;
        const std::string_view piece(chunk, n);
        const size_t nul = piece.find('\0');
        // Only the first NUL is recorded; its offset is the bytes of earlier chunks plus its index
        // in this one.
        if (facts->nulAt < 0 && nul != std::string_view::npos) {
            facts->nulAt = facts->size + static_cast<int64_t>(nul);
        }
        utf8.Feed(piece);
        // `size` is also the byte reported when reading fails partway.
        facts->size += static_cast<int64_t>(n);
    }
    if (ferror(file)) {
        *error = StringText(msg::CantReadAtByte, {facts->size});
        return false;
    }
    facts->utf8 = utf8.Finish();
    return true;
}

bool OpenTextSource(FILE* file, const TextFormat& format,
                    const std::vector<std::string>& fieldNames, TextSource* source,
                    std::string* error) {
    TextFileFacts facts;
    // The whole file is read before any record, so the encoding choice applies to all records
    // alike.
    if (!ScanTextFile(file, &facts, error)) return false;
    if (facts.nulAt >= 0) {
        *error = StringText(msg::NulInText, {facts.nulAt});
        return false;
    }
    *source = TextSource{};
    source->format = format;
    source->fieldCount = static_cast<int>(fieldNames.size());
    // A file that is not valid UTF-8 is read as Windows-1252.
    source->windows1252 = !facts.utf8;
    source->size = facts.size;
    // The delimited format needs no header, so `columns` stays empty and `firstRecord` stays 0.
    if (!format.csv) return true;
    std::vector<std::string> header;
    std::string problem;
    const CsvStatus status =
        ReadCsvRecordAt(file, 0, facts.size, &header, &source->firstRecord, &problem);
    if (status == CsvStatus::kEnd) {
        *error = StringText(msg::NoHeaderRow);
        return false;
    }
    if (status == CsvStatus::kError) {
        *error = StringText(msg::HeaderUnreadable, {problem});
        return false;
    }
    // Names are converted first so that they are matched as UTF-8 against the field names.
    if (source->windows1252) {
        for (std::string& name : header) name = Windows1252ToUtf8(name);
    }
    // The match error is wrapped so that the message places it in the header row.
    if (!MatchCsvHeader(header, fieldNames, &source->columns, error)) {
        *error = StringText(msg::InHeaderRow, {*error});
        return false;
    }
    return true;
}

TextRead ReadTextRecord(FILE* file, const TextSource& source, int64_t position) {
    TextRead read;
    // `next` starts at `position`, so kEnd and a read error leave the position where it was.
    read.next = position;
    std::vector<std::string> values;
    if (source.format.csv) {
        std::string problem;
        int64_t next = position;
        switch (ReadCsvRecordAt(file, position, source.size, &values, &next, &problem)) {
        case CsvStatus::kEnd:
            return read;
        case CsvStatus::kError:
            // The CSV reader's own `next` marks how far it went; the message says the rest was
            // skipped.
            return Skipped(next, StringText(msg::RestSkipped, {problem}));
        case CsvStatus::kRecord:
            break;
        }
        // A record must have as many values as the header has columns; otherwise it is skipped
        // with its position and both counts.
        if (values.size() != source.columns.size()) {
            return Skipped(next, StringText(msg::RecordFieldCount,
                                            {static_cast<long>(position),
                                             static_cast<long>(values.size()),
                                             static_cast<long>(source.columns.size())}));
        }
        for (size_t f = 0; f < source.columns.size(); ++f) {
            // `values` is in column order, and `columns` maps each field to its column to give
            // field order.
            read.fields.push_back(std::move(values[source.columns[f]]));
        }
        read.next = next;
    } else {
        DelimitedRead delimited =
            ReadDelimitedRecord(file, position, source.format.delimiter, source.fieldCount);
        switch (delimited.status) {
        case DelimitedStatus::kEnd:
            return read;
        case DelimitedStatus::kTooLong:
        case DelimitedStatus::kNoDelimiter:
            return Skipped(delimited.next, DelimitedErrorText(delimited.status, position));
        case DelimitedStatus::kReadError:
            // A read error is not skipped: the caller gets no new position and learns where
            // reading failed.
            read.status = TextReadStatus::kReadError;
            read.problem = DelimitedErrorText(delimited.status, position);
            return read;
        case DelimitedStatus::kRecord:
            break;
        }
        read.fields = std::move(delimited.fields);
        read.next = delimited.next;
    }
    // Delimited fields are converted too, so every field comes out as UTF-8.
    if (source.windows1252) {
        for (std::string& field : read.fields) field = Windows1252ToUtf8(field);
    }
    read.status = TextReadStatus::kRecord;
    return read;
}
