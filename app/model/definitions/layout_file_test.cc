/*
 * Checks that WriteLayoutFile writes an exact byte image, a 560-byte header followed by one
 * 624-byte record per control, and that ReadLayoutFile decodes that image back to an equal Layout.
 * SmallLayout and SmallLayoutFile describe the same form twice: once as a Layout and once as
 * hand-placed little-endian bytes, so the format is checked independently of the encoder. The
 * other tests cover truncating an existing file, a form with no controls, and reserved or trailing
 * bytes. They also cover short or inconsistent files, and open, create and write failures with
 * their message numbers and texts.
 */
#include "layout_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testsupport/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadBytes(const std::string& path) {
    // Binary mode keeps the stream from translating any byte, so the vector is the file exactly as
    // stored.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// No bounds check: offset plus the number of values must stay within the vector.
void Put(Bytes& bytes, size_t offset, std::initializer_list<uint8_t> values) {
    std::copy(values.begin(), values.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

// Copies the characters without a terminator; the NUL after each text comes from the zero-filled
// image.
void PutText(Bytes& bytes, size_t offset, const std::string& text) {
    std::memcpy(bytes.data() + offset, text.data(), text.size());
}

// A form with a label and an edit field: "Name:" at (8, 10), the field Last name at (60, 8).
Layout SmallLayout() {
    Layout layout;
    layout.header.title = "Friends";
    layout.header.windowRect = {10, 20, 410, 320};
    layout.header.font.size = 52;
    layout.header.font.lfHeight = 16;
    layout.header.font.lfWidth = 7;
    layout.header.font.lfWeight = 700;
    layout.header.font.lfCharSet = 255;
    layout.header.font.lfQuality = 2;
    layout.header.font.lfPitchAndFamily = 0x12;
    layout.header.font.lfFaceName = "Roman";

    LayoutRecord label;
    label.className = "static";
    label.text = "Name:";
    label.fieldName = "Name:";
    label.style = 0x50000000;
    label.x = 8;
    label.y = 10;
    label.width = 40;
    label.height = 12;
    label.controlId = 65535;

    LayoutRecord edit;
    edit.className = "edit";
    edit.text = "Last name";
    edit.fieldName = "Last_name";
    edit.style = 0x50810000;
    edit.x = 60;
    edit.y = 8;
    edit.width = -1;
    edit.height = 16;
    edit.controlId = 100;

    layout.controls = {label, edit};
    return layout;
}

// SmallLayout's file, byte by byte.
Bytes SmallLayoutFile() {
    // 560 + 2 × 624 = 1808 bytes, all zero, so every byte not set below is expected to be written
    // as 0, including terminators and reserved space.
    Bytes file(560 + 2 * 624, 0);
    // The record count, 2, as a little-endian 16-bit value.
    Put(file, 0, {2, 0});
    PutText(file, 2, "Friends");
    // The window rectangle as four little-endian int16: 410 is 0x019A and 320 is 0x0140.
    Put(file, 52, {10, 0, 20, 0, 0x9A, 0x01, 0x40, 0x01});
    // The font block from offset 60: size 52, lfHeight 16 and lfWidth 7 as 16-bit values, lfWeight
    // 700 (0x02BC) at 70, lfCharSet 255 at 75, lfQuality 2 at 78 and lfPitchAndFamily 0x12 at 79.
    Put(file, 60, {52, 0, 16, 0, 7, 0, 0, 0, 0, 0, 0xBC, 0x02, 0, 0, 0, 255, 0, 0, 2, 0x12});
    PutText(file, 80, "Roman");

    const size_t label = 560;
    PutText(file, label + 0, "static");
    PutText(file, label + 10, "Name:");
    PutText(file, label + 60, "Name:");
    // From offset 110: style 0x50000000 in four little-endian bytes, then x 8, y 10, width 40,
    // height 12 and control id 65535 as 16-bit values.
    Put(file, label + 110, {0, 0, 0, 0x50, 8, 0, 10, 0, 40, 0, 12, 0, 0xFF, 0xFF});

    const size_t edit = 560 + 624;
    PutText(file, edit + 0, "edit");
    PutText(file, edit + 10, "Last name");
    PutText(file, edit + 60, "Last_name");
    // Style 0x50810000 is 00 00 81 50, and the width -1 is stored as FF FF.
    Put(file, edit + 110, {0, 0, 0x81, 0x50, 60, 0, 8, 0, 0xFF, 0xFF, 16, 0, 100, 0});
    return file;
}

}  // namespace

TEST(LayoutFile, WritesTheFormatByteForByteAndReadsItBack) {
    TempDir dir;
    const std::string path = dir.file("friends.qv");
    // ASSERT, because comparing the bytes of a failed write would report a misleading difference.
    ASSERT_TRUE(WriteLayoutFile(path, SmallLayout()).ok());
    EXPECT_EQ(ReadBytes(path), SmallLayoutFile());

    Layout back;
    const LayoutFileStatus status = ReadLayoutFile(path, &back);
    ASSERT_TRUE(status.ok()) << status.text;
    EXPECT_EQ(back, SmallLayout());
}

TEST(LayoutFile, WritingTruncatesAnExistingFile) {
    TempDir dir;
    const std::string path = dir.file("friends.qv");
    // 5000 bytes is longer than the 1808-byte image, so equality below shows that the old tail was
    // cut off rather than left behind.
    WriteBytes(path, Bytes(5000, 0x55));
    ASSERT_TRUE(WriteLayoutFile(path, SmallLayout()).ok());
    EXPECT_EQ(ReadBytes(path), SmallLayoutFile());
}

TEST(LayoutFile, NoControlsIsAHeaderAlone) {
    TempDir dir;
    const std::string path = dir.file("empty.qv");
    Layout layout = SmallLayout();
    layout.controls.clear();
    ASSERT_TRUE(WriteLayoutFile(path, layout).ok());
    EXPECT_EQ(ReadBytes(path).size(), 560u);

    // Starting from a filled Layout shows that reading replaces the controls rather than appending
    // to them.
    Layout back = SmallLayout();
    ASSERT_TRUE(ReadLayoutFile(path, &back).ok());
    EXPECT_EQ(back, layout);
}

TEST(LayoutFile, ReservedBytesAreIgnoredOnReadAndZeroOnWrite) {
    TempDir dir;
    const std::string path = dir.file("old.qv");
    Bytes file = SmallLayoutFile();
    // Header bytes 112 to 559 follow the face name, and record bytes 124 to 623 follow the
    // record's numbers; both are reserved.
    std::fill(file.begin() + 112, file.begin() + 560, 0x77);
    std::fill(file.begin() + 560 + 124, file.begin() + 560 + 624, 0x77);
    // The header counts two records, so this extra byte lies beyond them and must be ignored.
    file.push_back(0x77);  // trailing bytes after the last record
    WriteBytes(path, file);

    Layout back;
    ASSERT_TRUE(ReadLayoutFile(path, &back).ok());
    EXPECT_EQ(back, SmallLayout());
    // Writing back what was read yields the clean image, with reserved bytes zero again.
    ASSERT_TRUE(WriteLayoutFile(path, back).ok());
    EXPECT_EQ(ReadBytes(path), SmallLayoutFile());
}

TEST(LayoutFile, ShortFilesAreRefusedAndLeaveTheLayoutAlone) {
    const Bytes full = SmallLayoutFile();
    Bytes lying = full;
    // The count becomes 0xFFFF, so the reader must check it against the file's length.
    Put(lying, 0, {0xFF, 0xFF});  // claims 65535 records, holds 2
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // Each case is one byte or more short of what the header promises: 559 bytes is one short of a
    // header, and a header alone lacks the two records it counts.
    const std::vector<Case> cases = {
        {"empty file", {}},
        {"header cut short", Bytes(full.begin(), full.begin() + 559)},
        {"record cut short", Bytes(full.begin(), full.end() - 1)},
        {"header only", Bytes(full.begin(), full.begin() + 560)},
        {"header claims more records", lying},
    };
    TempDir dir;
    const std::string path = dir.file("short.qv");
    for (const Case& c : cases) {
        WriteBytes(path, c.bytes);
        Layout layout;
        // A marker title shows that a refused read leaves the caller's Layout untouched.
        layout.header.title = "untouched";
        const LayoutFileStatus status = ReadLayoutFile(path, &layout);
        EXPECT_EQ(status.message, 2) << c.what;
        EXPECT_EQ(status.text, "Can't read the file '" + path + "'") << c.what;
        EXPECT_EQ(layout.header.title, "untouched") << c.what;
        EXPECT_TRUE(layout.controls.empty()) << c.what;
    }
}

TEST(LayoutFile, OpenAndCreateFailuresNameTheFile) {
    TempDir dir;
    const std::string missing = dir.file("missing.qv");
    Layout layout;
    const LayoutFileStatus read = ReadLayoutFile(missing, &layout);
    // An open failure is message 45, and its text carries the errno value.
    EXPECT_EQ(read.message, 45);
    EXPECT_EQ(read.text, "Error " + std::to_string(ENOENT) + " opening " + missing + ".");

    // The missing directories make creation fail, which is message 4.
    const std::string noDirectory = dir.file("no/such/dir.qv");
    const LayoutFileStatus write = WriteLayoutFile(noDirectory, SmallLayout());
    EXPECT_EQ(write.message, 4);
    EXPECT_EQ(write.text, "Can't write the file " + noDirectory);
}

TEST(LayoutFile, AFullDeviceIsAFailedWrite) {
    // Opening /dev/full succeeds but every write to it fails, so this checks that a failed write
    // is reported, not only a failed open; it is skipped where the device is absent.
    std::ifstream probe("/dev/full");
    if (!probe) GTEST_SKIP() << "no /dev/full";
    const LayoutFileStatus status = WriteLayoutFile("/dev/full", SmallLayout());
    EXPECT_EQ(status.message, 4);
    EXPECT_EQ(status.text, "Can't write the file /dev/full");
}
