/*
 * Converts a layout's header and records between their structs and the fixed-size little-endian
 * blocks of a layout file, at the offsets given in layout.h. Each encoder zeroes its whole block
 * first, which writes the reserved tail and the text padding as zeros; the decoders read only the
 * named fields.
 */
#include "layout.h"

#include <cstring>

#include "app/model/text/fixed_text.h"
#include "base/little_endian.h"

void EncodeLayoutHeader(const LayoutHeader& header, uint16_t controlCount,
                        uint8_t out[kLayoutHeaderSize]) {
    std::memset(out, 0, kLayoutHeaderSize);
    // The count is passed in because the header struct holds none; WriteLayoutFile gives the
    // number of records.
    PutU16(out + 0, controlCount);
    PutFixedText(out + 2, kTitleWidth, header.title);
    PutI16(out + 52, header.windowRect.left);
    PutI16(out + 54, header.windowRect.top);
    PutI16(out + 56, header.windowRect.right);
    PutI16(out + 58, header.windowRect.bottom);
    // The 52-byte font block fills bytes 60 to 111; bytes 112 to 559 stay zero from the memset.
    EncodeFontBlock(header.font, out + 60);
}

LayoutHeader DecodeLayoutHeader(const uint8_t in[kLayoutHeaderSize], uint16_t* controlCount) {
    LayoutHeader header;
    *controlCount = GetU16(in + 0);
    header.title = GetFixedText(in + 2, kTitleWidth);
    header.windowRect.left = GetI16(in + 52);
    header.windowRect.top = GetI16(in + 54);
    header.windowRect.right = GetI16(in + 56);
    header.windowRect.bottom = GetI16(in + 58);
    header.font = DecodeFontBlock(in + 60);
    return header;
}

void EncodeLayoutRecord(const LayoutRecord& record, uint8_t out[kLayoutRecordSize]) {
    std::memset(out, 0, kLayoutRecordSize);
    PutFixedText(out + 0, kClassNameWidth, record.className);
    PutFixedText(out + 10, kTextWidth, record.text);
    PutFixedText(out + 60, kTextWidth, record.fieldName);
    PutU32(out + 110, record.style);
    PutI16(out + 114, record.x);
    PutI16(out + 116, record.y);
    PutI16(out + 118, record.width);
    PutI16(out + 120, record.height);
    // Bytes 124 to 623 stay zero from the memset.
    PutU16(out + 122, record.controlId);
}

LayoutRecord DecodeLayoutRecord(const uint8_t in[kLayoutRecordSize]) {
    LayoutRecord record;
    record.className = GetFixedText(in + 0, kClassNameWidth);
    record.text = GetFixedText(in + 10, kTextWidth);
    record.fieldName = GetFixedText(in + 60, kTextWidth);
    record.style = GetU32(in + 110);
    record.x = GetI16(in + 114);
    record.y = GetI16(in + 116);
    record.width = GetI16(in + 118);
    record.height = GetI16(in + 120);
    record.controlId = GetU16(in + 122);
    return record;
}
