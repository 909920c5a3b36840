/*
 * Classifies form controls as fields, derives field and title names from control texts, and orders
 * a layout's records for saving. SortAndNumberControls relies on IsFieldControl to choose between
 * field ids and the 65535 - k ids.
 */
#include "form_fields.h"

#include <algorithm>
#include <cassert>

#include "app/model/text/fixed_text.h"

namespace {

constexpr uint32_t kGroupBoxStyle = 7;

}  // namespace

// Class names are compared on exactly the bytes a record can hold, so a name cut on storage still
// compares equal to its full form.
static_assert(kClassNameCompared == kClassNameWidth - 1);

bool IsFieldControl(std::string_view className, uint32_t style) {
    if (SameClassName(className, kEditClass) || SameClassName(className, kBitmapClass)) {
        return true;
    }
    // Only the low four bits give the button's kind: style 0x17 gives 7 and is a group box, 0x8
    // gives 8 and is a field.
    return SameClassName(className, kButtonClass) && (style & 0xF) != kGroupBoxStyle;
}

bool HasBitmapField(const Layout& layout) {
    for (const LayoutRecord& record : layout.controls) {
        if (SameClassName(record.className, kBitmapClass)) return true;
    }
    return false;
}

std::string FieldNameFromText(std::string_view text) {
    std::string name(text);
    std::replace(name.begin(), name.end(), ' ', '_');
    return name;
}

std::string DatabaseFieldName(std::string_view fieldName) {
    return std::string(CutText(fieldName, kDatabaseFieldNameLength));
}

LayoutRecord MakeLayoutRecord(std::string_view className, std::string_view text) {
    LayoutRecord record;
    record.className = CutText(className, kClassNameWidth - 1);
    record.text = CutText(text, kTextWidth - 1);
    record.fieldName = FieldNameFromText(record.text);
    return record;
}

std::string TitleFromCaption(std::string_view caption) {
    const std::string_view cut = CutText(caption, kTitleWidth - 1);
    // The cut comes first, so a "(" beyond byte 49 is never found; with no "(" find gives npos and
    // the whole cut text is kept.
    return std::string(cut.substr(0, cut.find('(')));
}

bool SortAndNumberControls(Layout* layout, bool firstSave) {
    std::vector<LayoutRecord>& records = layout->controls;
    assert(records.size() <= kMaxLayoutRecords);
    // A stable sort gives the order of repeated adjacent exchanges: records at the same (y, x)
    // keep the order in which the controls were enumerated.
    std::stable_sort(records.begin(), records.end(),
                     [](const LayoutRecord& a, const LayoutRecord& b) {
                         return a.y != b.y ? a.y < b.y : a.x < b.x;
                     });
    if (!firstSave) return true;
    uint16_t fields = 0;
    for (size_t k = 0; k < records.size(); ++k) {
        LayoutRecord& record = records[k];
        if (IsFieldControl(record.className, record.style)) {
            // Fields are numbered by their count so far: the third field gets FIRST_FIELD_ID + 2
            // wherever it sits.
            record.controlId = static_cast<uint16_t>(FIRST_FIELD_ID + fields);
            ++fields;
        } else {
            // With at most 65535 records k is at most 65534, so these ids stay between 1 and
            // 65535.
            record.controlId = static_cast<uint16_t>(65535 - k);
        }
    }
    return fields > 0;
}
