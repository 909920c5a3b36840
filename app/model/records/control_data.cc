/*
 * Fills and exposes a ControlData's field strings for the ISAM layer. PrepareForRead sets the
 * count from the database and clears the slots; ReadCurrent then replaces them from the current
 * record under a hold. LockControlData builds the null-terminated pointer list over the blocks,
 * and UnlockControlData drops it.
 */
#include "control_data.h"

#include <algorithm>
#include <memory>

#include "app/model/definitions/form_fields.h"
#include "engine/isam/isam.h"

int FieldSlot(int controlId) {
    const int slot = controlId - FIRST_FIELD_ID;
    return slot >= 0 && slot < static_cast<int>(kFieldSlots) ? slot : -1;
}

void PrepareForRead(IsamDatabase* db, ControlData* data) {
    const int count = isamfieldcount(db);
    // A negative field count becomes 0, and more than 100 fields is capped at the number of slots.
    data->count = static_cast<uint16_t>(count < 0 ? 0 : std::min<int>(count, kFieldSlots));
    for (std::string& slot : data->blocks) slot.clear();
    data->fields.clear();
}

void LockControlData(ControlData* data, int fieldCount) {
    const int n = std::clamp(fieldCount, 0, static_cast<int>(kFieldSlots));
    data->fields.clear();
    // The pointers point into the strings in blocks, so changing a block before UnlockControlData
    // can leave a stale pointer in fields.
    for (int i = 0; i < n; ++i) data->fields.push_back(data->blocks[i].c_str());
    data->fields.push_back(nullptr);
}

void UnlockControlData(ControlData* data) { data->fields.clear(); }

namespace {

int ReadHeld(IsamDatabase* db, IsamIndex* idx, ControlData* data) {
    int16_t length = 0;
    const int measured = isamreclen(db, idx, &length);
    if (measured != 1) return measured;
    if (length < 0) length = 0;
    const size_t size = static_cast<size_t>(length) + 2;
    const auto buffer = std::make_unique<char[]>(size);
    std::fill_n(buffer.get(), size, '\0');
    // One pointer for each database field, plus one for the terminating null.
    std::vector<const char*> fields(static_cast<size_t>(std::max(isamfieldcount(db), 0)) + 1);
    const int read = isamread(db, idx, fields.data(), buffer.get(), static_cast<uint16_t>(size));
    // On failure the blocks are left as they were.
    if (read != 1) return read;
    for (size_t i = 0; i < data->count; ++i) {
        // A slot past the database's fields is never taken from the terminating entry; it becomes
        // the empty string.
        const char* field = i + 1 < fields.size() ? fields[i] : nullptr;
        data->blocks[i] = field != nullptr ? field : "";
    }
    return read;
}

}  // namespace

int ReadCurrent(IsamDatabase* db, IsamIndex* idx, ControlData* data) {
    // The length and the record are read under one hold: the data file is looked up once.
    if (isamhold(db) != 1) return -1;
    const int read = ReadHeld(db, idx, data);
    // The hold is released whatever ReadHeld returned.
    isamrelease(db);
    return read;
}
