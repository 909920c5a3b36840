// The record buffer of one data-entry command: one field string per field of the form, the
// FieldList view of them that the ISAM layer takes, and the pictures of the form's bitmap fields
// that changed since they were shown.
//
// Slot i holds the field whose control id is FIRST_FIELD_ID + i. A `ControlData` lives for one
// command; nothing of a record stays in memory between commands, the form's controls being the
// only copy of the shown record.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class DocumentWindow;
struct IsamDatabase;
struct IsamIndex;

constexpr size_t kFieldSlots = 100;

// A bitmap field whose picture is marked modified, and the store identifier the picture is kept
// under. The picture stays the field's: it is read from the control when it is stored.
struct ChangedBitmapEntry {
    uint16_t controlId = 0;
    int32_t identifier = 0;
};

struct ControlData {
    // The number of field strings held.
    uint16_t count = 0;
    std::array<std::string, kFieldSlots> blocks;
    // The FieldList view made by `LockControlData`: one pointer per field, then a null.
    std::vector<const char*> fields;
    std::vector<ChangedBitmapEntry> bitmaps;
    // Capturing a record that is to be added: every picture gets a new identifier.
    bool addMode = false;
    DocumentWindow* window = nullptr;
    // Capturing resets each bitmap field's modified mark.
    bool clearModified = false;
};

// The slot of a control id; -1 for an id that names no field.
int FieldSlot(int controlId);

// Ready for reading a record of `db`: `count` its field count, each slot the empty string.
void PrepareForRead(IsamDatabase* db, ControlData* data);

// Makes `fields` a FieldList of exactly `fieldCount` strings, blocks 0 to `fieldCount` - 1, so
// that the ISAM layer always gets one string per field of the database, whatever the form held.
void LockControlData(ControlData* data, int fieldCount);
void UnlockControlData(ControlData* data);

// Replaces blocks 0 to `count` - 1 by the fields of the current record of `idx`. Any ISAM result
// but 1 is returned with the blocks as they were.
int ReadCurrent(IsamDatabase* db, IsamIndex* idx, ControlData* data);
