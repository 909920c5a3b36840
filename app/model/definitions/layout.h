// The form model of a definition or printer definition, and its byte layout in layout files
// (definition files ".qv", printer definition files ".PRN").
//
// A layout file is one 560-byte header followed by `controlCount` records of 624 bytes, one per
// control, and nothing else: its length is 560 + 624 * controlCount. All numbers are
// little-endian; texts are NUL-terminated inside their fixed width (see fixed_text.h). Reserved
// bytes are written as zeros and ignored when read.
//
// LayoutHeader, 560 bytes:
//
//   offset width field
//     0     2    controlCount  unsigned: number of records that follow
//     2    50    title         the database title, at most 49 bytes
//    52     8    windowRect    signed left, top, right, bottom: the document window's outer
//                              rectangle in the coordinates of the MDI client
//    60    52    font          the form font (font_block.h)
//   112   448    reserved
//
// LayoutRecord, 624 bytes:
//
//   offset width field
//     0    10    className     window class of the control, at most 9 bytes: edit, button,
//                              static or "Bitmap", compared without regard to case
//    10    50    text          the control's text, at most 49 bytes
//    60    50    fieldName     `text` with blanks turned into "_"
//   110     4    style         32-bit window style: low word the control's own bits, high word
//                              the general window bits
//   114     2    x             signed, in the form surface's coordinates
//   116     2    y             signed
//   118     2    width         signed
//   120     2    height        signed
//   122     2    controlId     unsigned (form_fields.h)
//   124   500    reserved
//
// In memory a `Layout` is its header and its records (`controls`) in file order; the file's
// `controlCount` is the number of records, at most 65535.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "font_block.h"

constexpr size_t kLayoutHeaderSize = 560;
constexpr size_t kLayoutRecordSize = 624;
constexpr size_t kMaxLayoutRecords = 65535;
// Widths of the text fields, each holding at most width - 1 bytes and a NUL.
constexpr size_t kTitleWidth = 50;
constexpr size_t kClassNameWidth = 10;
constexpr size_t kTextWidth = 50;

struct Rect16 {
    int16_t left = 0;
    int16_t top = 0;
    int16_t right = 0;
    int16_t bottom = 0;

    bool operator==(const Rect16&) const = default;
};

struct LayoutHeader {
    std::string title;
    Rect16 windowRect;
    FontBlock font;

    bool operator==(const LayoutHeader&) const = default;
};

struct LayoutRecord {
    std::string className;
    std::string text;
    std::string fieldName;
    uint32_t style = 0;
    int16_t x = 0;
    int16_t y = 0;
    int16_t width = 0;
    int16_t height = 0;
    uint16_t controlId = 0;

    bool operator==(const LayoutRecord&) const = default;
};

struct Layout {
    LayoutHeader header;
    std::vector<LayoutRecord> controls;

    bool operator==(const Layout&) const = default;
};

// Texts longer than their field are cut at a character boundary.
void EncodeLayoutHeader(const LayoutHeader& header, uint16_t controlCount,
                        uint8_t out[kLayoutHeaderSize]);
void EncodeLayoutRecord(const LayoutRecord& record, uint8_t out[kLayoutRecordSize]);

// Decoding returns the header's record count through `controlCount`.
LayoutHeader DecodeLayoutHeader(const uint8_t in[kLayoutHeaderSize], uint16_t* controlCount);
LayoutRecord DecodeLayoutRecord(const uint8_t in[kLayoutRecordSize]);
