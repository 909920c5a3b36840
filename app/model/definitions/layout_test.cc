/*
 * Checks the header and record encoders and decoders against byte layouts written out by hand:
 * field offsets, little-endian numbers, zeroed reserved bytes, texts cut to their fields, and
 * buffers damaged so that they hold no NUL. Output buffers are first filled with 0xAA, so any byte
 * the encoder fails to write shows up in the memcmp.
 */
#include "layout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// Offsets of the formats, spelled out independently of the encoder.
TEST(Layout, RecordFieldsAtTheirOffsetsAndReservedZero) {
    LayoutRecord record;
    record.className = "button";
    record.text = "Paid";
    record.fieldName = "Paid";
    record.style = 0x50010003;
    record.x = -2;
    record.y = 300;
    record.width = 80;
    record.height = 12;
    record.controlId = 65534;

    uint8_t out[kLayoutRecordSize];
    std::memset(out, 0xAA, sizeof out);
    EncodeLayoutRecord(record, out);

    uint8_t want[kLayoutRecordSize] = {};
    std::memcpy(want + 0, "button", 6);
    std::memcpy(want + 10, "Paid", 4);
    std::memcpy(want + 60, "Paid", 4);
    // Style 0x50010003 is 03 00 01 50; x -2 is FE FF; y 300 (0x012C) is 2C 01; width 80 and height
    // 12; control id 65534 is FE FF.
    const uint8_t numbers[] = {0x03, 0x00, 0x01, 0x50, 0xFE, 0xFF, 0x2C, 0x01,
                               80,   0,    12,   0,    0xFE, 0xFF};
    std::memcpy(want + 110, numbers, sizeof numbers);
    EXPECT_EQ(0, std::memcmp(out, want, sizeof want));
    EXPECT_EQ(DecodeLayoutRecord(out), record);
}

TEST(Layout, HeaderFieldsAtTheirOffsetsAndReservedZero) {
    LayoutHeader header;
    header.title = "Books";
    header.windowRect = {-1, 2, 640, 480};
    header.font.size = 52;
    header.font.lfFaceName = "Roman";

    uint8_t out[kLayoutHeaderSize];
    std::memset(out, 0xAA, sizeof out);
    // The count 0x0102 is expected at offset 0 with its low byte first, as 02 01.
    EncodeLayoutHeader(header, 0x0102, out);

    uint8_t want[kLayoutHeaderSize] = {0x02, 0x01};
    std::memcpy(want + 2, "Books", 5);
    // -1 is FF FF, 640 (0x0280) is 80 02 and 480 (0x01E0) is E0 01.
    const uint8_t rect[] = {0xFF, 0xFF, 2, 0, 0x80, 0x02, 0xE0, 0x01};
    std::memcpy(want + 52, rect, sizeof rect);
    // Only the font size is set, so every other font byte is expected to be zero.
    want[60] = 52;
    std::memcpy(want + 80, "Roman", 5);
    EXPECT_EQ(0, std::memcmp(out, want, sizeof want));

    uint16_t count = 0;
    EXPECT_EQ(DecodeLayoutHeader(out, &count), header);
    EXPECT_EQ(count, 0x0102);
}

TEST(Layout, LongTextsAreCutToTheirFields) {
    LayoutRecord record;
    record.className = "staticstatic";
    record.text = std::string(60, 't');
    // The field name holds at most 49 bytes; the two-byte é would need bytes 49 and 50, and the
    // expected result drops it whole rather than keeping half of it.
    record.fieldName = std::string(48, 'f') + "\xC3\xA9";  // é would end at byte 50
    uint8_t out[kLayoutRecordSize];
    EncodeLayoutRecord(record, out);
    const LayoutRecord back = DecodeLayoutRecord(out);
    // The class name field holds 9 characters, so "staticstatic" becomes "staticsta".
    EXPECT_EQ(back.className, "staticsta");
    EXPECT_EQ(back.text, std::string(49, 't'));
    EXPECT_EQ(back.fieldName, std::string(48, 'f'));

    LayoutHeader header;
    header.title = std::string(70, 'T');
    uint8_t head[kLayoutHeaderSize];
    EncodeLayoutHeader(header, 0, head);
    uint16_t count;
    // The title field holds 49 characters before its terminator.
    EXPECT_EQ(DecodeLayoutHeader(head, &count).title, std::string(49, 'T'));
}

// A damaged file without any NUL decodes inside its fields, and what is decoded is written back
// the same way.
TEST(Layout, DamagedBytesDecodeWithinTheirFields) {
    uint8_t record[kLayoutRecordSize];
    // Without any NUL, each text ends at its field's limit: 9, 49 and 49 bytes.
    std::memset(record, 'x', sizeof record);
    const LayoutRecord decoded = DecodeLayoutRecord(record);
    EXPECT_EQ(decoded.className, std::string(9, 'x'));
    EXPECT_EQ(decoded.text, std::string(49, 'x'));
    EXPECT_EQ(decoded.fieldName, std::string(49, 'x'));
    uint8_t again[kLayoutRecordSize];
    // Encoding what was decoded and decoding it again gives the same record, so truncation is
    // stable.
    EncodeLayoutRecord(decoded, again);
    EXPECT_EQ(DecodeLayoutRecord(again), decoded);

    uint8_t header[kLayoutHeaderSize];
    std::memset(header, 0xFF, sizeof header);
    uint16_t count = 0;
    const LayoutHeader head = DecodeLayoutHeader(header, &count);
    EXPECT_EQ(count, 0xFFFF);
    EXPECT_EQ(head.title, std::string(49, '\xFF'));
    EXPECT_EQ(head.font.lfFaceName, std::string(31, '\xFF'));
    // Each coordinate, FF FF, decodes as the signed value -1.
    EXPECT_EQ(head.windowRect, (Rect16{-1, -1, -1, -1}));
}
