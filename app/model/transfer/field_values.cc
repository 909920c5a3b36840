/*
 * Converts fields between their stored strings and the readable form used in CSV. Text passes
 * through, and a check box is shown as its decimal state. A typed value is checked against its
 * kind before it becomes a field string again.
 */
#include "field_values.h"

#include <charconv>
#include <cstdint>

#include "app/model/records/field_strings.h"
#include "app/model/strings/string_table.h"

std::string ShownField(FieldKind kind, const std::string& stored) {
    if (kind == FieldKind::kCheckBox) return std::to_string(CheckBoxState(stored));
    return stored;
}

std::vector<std::string> ShownRecord(const std::vector<FieldKind>& kinds,
                                     const std::vector<std::string>& record) {
    std::vector<std::string> shown;
    // `kinds` is indexed by the record's positions, so it must be at least as long as `record`.
    for (size_t i = 0; i < record.size(); ++i) shown.push_back(ShownField(kinds[i], record[i]));
    return shown;
}

bool TypedField(FieldKind kind, const std::string& fieldName, const std::string& typed,
                std::string* stored, std::string* error) {
    if (kind != FieldKind::kCheckBox) {
        *stored = EditFieldString(typed);
        // A result of another length than the typed text is refused with the message about a NUL
        // in the value.
        if (stored->size() == typed.size()) return true;
        *error = StringText(msg::ValueHoldsNul, {fieldName});
        return false;
    }
    unsigned state = 0;
    const char* end = typed.data() + typed.size();
    // from_chars takes decimal digits only, with no sign or spaces; empty text leaves `state` at
    // 0.
    auto [stop, problem] = std::from_chars(typed.data(), end, state);
    // A state whose low byte is 0 and high byte is not cannot be kept as a field string.
    bool valid = typed.empty() || (problem == std::errc() && stop == end && state <= 0xFFFF &&
                                   (state == 0 || (state & 0xFF) != 0));
    if (!valid) {
        *error = StringText(msg::NotCheckBoxValue, {fieldName, typed});
        return false;
    }
    *stored = CheckBoxFieldString(static_cast<uint16_t>(state));
    return true;
}
