/*
 * Writes delimited records and reads them back from an open file. ReadDelimitedRecord loads a
 * window of at most kDelimitedWindow bytes at the position and splits it on the delimiter. When
 * the record's delimiters do not all fall inside that window, it drops the fields and scans on
 * with FindInFile only to find where the record ends. After the record, SkipLineEnds passes any CR
 * and LF bytes. The helpers seek the shared FILE before reading, so a call does not depend on
 * where an earlier call left the file position.
 */
#include "delimited.h"

#include <sys/stat.h>

#include <algorithm>
#include <cassert>

#include "app/model/strings/string_table.h"
#include "app/model/text/fixed_text.h"

namespace {

// Read size for the scanning helpers; it does not bound a record, which the window does.
constexpr size_t kChunk = 4096;

// Measured on each call through fstat; -1 tells the caller that the file cannot be read.
int64_t SizeOf(FILE* file) {
    struct stat st;
    if (fstat(fileno(file), &st) != 0) return -1;
    return st.st_size;
}

// Where `needle` next starts at or after `from`: its offset, -1 when the file ends first, -2 when
// the file cannot be read.
int64_t FindInFile(FILE* file, int64_t from, std::string_view needle) {
    if (fseeko(file, from, SEEK_SET) != 0) return -2;
    std::string seen;  // the bytes from `start` on that may still begin a match
    int64_t start = from;
    char chunk[kChunk];
    for (;;) {
        size_t n = fread(chunk, 1, sizeof chunk, file);
        if (n == 0) return ferror(file) ? -2 : -1;
        seen.append(chunk, n);
        // Because `seen` keeps the tail of the previous chunk, a match that straddles two chunks
        // is still found.
        size_t hit = seen.find(needle);
        if (hit != std::string::npos) return start + static_cast<int64_t>(hit);
        // Only the last needle.size()-1 bytes can still begin a match, since any earlier start
        // would have been found. For "<|>" that is 2 bytes.
        size_t keep = std::min(seen.size(), needle.size() - 1);
        // `start` stays the file offset of seen[0] as bytes are dropped from its front.
        start += static_cast<int64_t>(seen.size() - keep);
        seen.erase(0, seen.size() - keep);
    }
}

// The first position at or after `from` that does not hold CR or LF (the end of the file at
// most), or -1 when the file cannot be read.
int64_t SkipLineEnds(FILE* file, int64_t from) {
    if (fseeko(file, from, SEEK_SET) != 0) return -1;
    char chunk[kChunk];
    for (;;) {
        size_t n = fread(chunk, 1, sizeof chunk, file);
        // At the end of the file the answer is the end itself, so a record that ends the file gets
        // `next` equal to the size.
        if (n == 0) return ferror(file) ? -1 : from;
        for (size_t i = 0; i < n; ++i, ++from) {
            if (chunk[i] != '\r' && chunk[i] != '\n') return from;
        }
    }
}

}  // namespace

// CutText keeps at most kMaxDelimiterLength bytes without splitting a character, so "12345678é"
// becomes "12345678".
std::string OtherDelimiter(std::string_view typed) {
    return std::string(CutText(typed, kMaxDelimiterLength));
}

// The last field is followed by the delimiter too, and nothing is quoted, so a field that holds
// the delimiter reads back as more fields.
std::string FormatDelimitedRecord(const std::vector<std::string>& fields,
                                  std::string_view delimiter, bool terminator) {
    std::string out;
    for (const std::string& field : fields) {
        out += field;
        out += delimiter;
    }
    if (terminator) out += "\r\n";
    return out;
}

DelimitedRead ReadDelimitedRecord(FILE* file, int64_t position, std::string_view delimiter,
                                  int fieldCount) {
    assert(fieldCount > 0);
    DelimitedRead read;
    read.next = position;
    // An empty delimiter gives kEnd with `next` left at `position`, so a reading loop stops at
    // once.
    if (delimiter.empty()) return read;
    const int64_t size = SizeOf(file);
    if (size < 0) {
        read.status = DelimitedStatus::kReadError;
        return read;
    }
    if (position >= size) return read;

    // The window is cut short near the end of the file: with 6 bytes left it is 6 bytes.
    std::string window(static_cast<size_t>(std::min(kDelimitedWindow, size - position)), '\0');
    if (fseeko(file, position, SEEK_SET) != 0 ||
        fread(window.data(), 1, window.size(), file) != window.size()) {
        read.status = DelimitedStatus::kReadError;
        return read;
    }
    size_t cursor = 0;
    int field = 0;
    for (; field < fieldCount; ++field) {
        // A delimiter must lie wholly inside the window; one that starts at byte 511 and runs past
        // 512 is not found here.
        size_t hit = window.find(delimiter, cursor);
        if (hit == std::string::npos) break;
        read.fields.push_back(window.substr(cursor, hit - cursor));
        cursor = hit + delimiter.size();
    }
    // `end` is just past the last delimiter found. For "a\tb\tc\t\r\n" with 3 fields it is 6, and
    // skipping the CR LF below makes `next` 8.
    int64_t end = position + static_cast<int64_t>(cursor);
    read.status = DelimitedStatus::kRecord;
    if (field < fieldCount) {
        // The record does not fit the window: find where it ends, to move past it.
        read.fields.clear();
        // The search goes on from the first field the window lacked, so `field` keeps counting
        // from where the loop above stopped.
        for (; field < fieldCount; ++field) {
            int64_t hit = FindInFile(file, end, delimiter);
            if (hit == -2) {
                read.status = DelimitedStatus::kReadError;
                return read;
            }
            // With delimiters run out, the rest of the file is passed over: `next` becomes the
            // size, so the next call returns kEnd.
            if (hit < 0) {
                read.status = DelimitedStatus::kNoDelimiter;
                read.next = size;
                return read;
            }
            end = hit + static_cast<int64_t>(delimiter.size());
        }
        // The window was full, because a short window reaches the end of the file and leaves no
        // delimiter for FindInFile, so the record must run past 512 bytes.
        assert(end - position > kDelimitedWindow);
        read.status = DelimitedStatus::kTooLong;
    }
    // With CR LF as the delimiter a blank line is an empty field, so line ends are not skipped.
    if (delimiter != kCrLfDelimiter) end = SkipLineEnds(file, end);
    if (end < 0) {
        read.status = DelimitedStatus::kReadError;
        // Fields are cleared so that a read error never carries a partial record.
        read.fields.clear();
        return read;
    }
    read.next = end;
    return read;
}

// Only the error statuses have a text, taken from the string table with the byte position; kRecord
// and kEnd give an empty string.
std::string DelimitedErrorText(DelimitedStatus status, int64_t position) {
    switch (status) {
        case DelimitedStatus::kTooLong:
            return StringText(msg::TooLongSkipped, {position});
        case DelimitedStatus::kNoDelimiter:
            return StringText(msg::NotWholeRecord, {position});
        case DelimitedStatus::kReadError:
            return StringText(msg::CantReadAtByte, {position});
        case DelimitedStatus::kRecord:
        case DelimitedStatus::kEnd:
            break;
    }
    return {};
}
