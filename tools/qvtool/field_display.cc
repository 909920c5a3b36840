#include "field_display.h"

#include <charconv>
#include <cstdio>

#include "csv.h"
#include "field_strings.h"

std::string ShownField(FieldKind kind, const std::string& stored) {
    if (kind == FieldKind::kCheckBox) return std::to_string(CheckBoxState(stored));
    return stored;
}

bool TypedField(FieldKind kind, const std::string& fieldName, const std::string& typed,
                std::string* stored, std::string* error) {
    if (kind != FieldKind::kCheckBox) {
        *stored = EditFieldString(typed);
        if (stored->size() == typed.size()) return true;
        *error = "the value for " + fieldName + " holds a NUL byte";
        return false;
    }
    unsigned state = 0;
    const char* end = typed.data() + typed.size();
    auto [stop, problem] = std::from_chars(typed.data(), end, state);
    // A state whose low byte is 0 and high byte is not cannot be kept as a field string.
    bool valid = typed.empty() || (problem == std::errc() && stop == end && state <= 0xFFFF &&
                                   (state == 0 || (state & 0xFF) != 0));
    if (!valid) {
        *error = fieldName + " is a check box: give 0 or 1, not '" + typed + "'";
        return false;
    }
    *stored = CheckBoxFieldString(static_cast<uint16_t>(state));
    return true;
}

std::string Escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (byte < 0x20 || byte == 0x7F) {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

std::string FormatRow(RowFormat format, const std::vector<std::string>& fields) {
    if (format == RowFormat::kCsv) return FormatCsvRecord(fields);
    const char separator = format == RowFormat::kTsv ? '\t' : '|';
    std::string row;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) row += separator;
        row += Escaped(fields[i]);
    }
    return row + "\n";
}

std::vector<std::string> ShownRecord(const std::vector<FieldKind>& kinds,
                                     const std::vector<std::string>& record) {
    std::vector<std::string> shown;
    for (size_t i = 0; i < record.size(); ++i) shown.push_back(ShownField(kinds[i], record[i]));
    return shown;
}
