/*
 * Moves a Layout to and from a file with stdio, using the block encoders of layout.h, and turns
 * each failure into a message number with its filled-in text. Reading fills a local Layout and
 * hands it out only when the header and every promised record were read in full.
 */
#include "layout_file.h"

#include <cassert>
#include <cerrno>
#include <cstdio>

#include "app/model/strings/string_table.h"

namespace {

LayoutFileStatus Failure(int message, std::initializer_list<MessageArgument> args) {
    return LayoutFileStatus{message, StringText(message, args)};
}

LayoutFileStatus CantRead(const std::string& path) { return Failure(msg::CantReadFile, {path}); }

LayoutFileStatus CantWrite(const std::string& path) { return Failure(msg::CantWriteFile, {path}); }

}  // namespace

LayoutFileStatus ReadLayoutFile(const std::string& path, Layout* layout) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        // errno is saved at once, before building the message can change it.
        const int error = errno;
        return Failure(msg::ErrorOpening, {error, path});
    }
    Layout read;
    uint8_t header[kLayoutHeaderSize];
    uint16_t controlCount = 0;
    bool complete = std::fread(header, 1, sizeof header, file) == sizeof header;
    if (complete) {
        read.header = DecodeLayoutHeader(header, &controlCount);
        // Record by record, so that a header claiming more records than the file holds costs
        // no more memory than the file itself.
        uint8_t record[kLayoutRecordSize];
        // The uint16_t counter reaches at most controlCount, 65535, so the loop ends without
        // wrapping.
        for (uint16_t i = 0; complete && i < controlCount; ++i) {
            complete = std::fread(record, 1, sizeof record, file) == sizeof record;
            if (complete) read.controls.push_back(DecodeLayoutRecord(record));
        }
    }
    std::fclose(file);
    // The file is closed on every path before a short read is reported, and the caller's layout is
    // left as it was.
    if (!complete) return CantRead(path);
    *layout = std::move(read);
    return {};
}

LayoutFileStatus WriteLayoutFile(const std::string& path, const Layout& layout) {
    assert(layout.controls.size() <= kMaxLayoutRecords);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return CantWrite(path);
    uint8_t header[kLayoutHeaderSize];
    // The cast relies on the asserted limit of 65535 records.
    EncodeLayoutHeader(layout.header, static_cast<uint16_t>(layout.controls.size()), header);
    bool written = std::fwrite(header, 1, sizeof header, file) == sizeof header;
    uint8_t record[kLayoutRecordSize];
    // Writing stops at the first short write; what was written stays in the truncated file.
    for (size_t i = 0; written && i < layout.controls.size(); ++i) {
        EncodeLayoutRecord(layout.controls[i], record);
        written = std::fwrite(record, 1, sizeof record, file) == sizeof record;
    }
    // Buffered bytes reach the file only at close, so a failing close is a short write too.
    if (std::fclose(file) != 0) written = false;
    return written ? LayoutFileStatus{} : CantWrite(path);
}
