// Which controls of a form are fields, their names, and the order and ids of a layout's records.
//
// A field control is an edit, a "Bitmap", or a button that is not a group box (own style 7).
// The field with control id FIRST_FIELD_ID + i is field i of every record of the database: ids
// are given once, at the first save of a new definition, in reading order (top to bottom, then
// left to right), and never change afterwards. Non-field controls present at that save get ids
// 65535 - k, k being their position in the sorted records.
//
// Class names and how they compare: control_classes.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/control_classes.h"
#include "layout.h"

constexpr uint16_t FIRST_FIELD_ID = 100;

// Longest field name the database holds, in bytes.
constexpr size_t kDatabaseFieldNameLength = 14;

bool IsFieldControl(std::string_view className, uint32_t style);

// Whether the layout has a control of class "Bitmap".
bool HasBitmapField(const Layout& layout);

// `text` with every blank (0x20) replaced by "_".
std::string FieldNameFromText(std::string_view text);

// The name of a field in the database: its `fieldName` cut to 14 bytes at a character boundary.
std::string DatabaseFieldName(std::string_view fieldName);

// A record for a control of that class and text, the texts cut to their fields and `fieldName`
// derived from `text`. Style, position, size and id are left for the caller.
LayoutRecord MakeLayoutRecord(std::string_view className, std::string_view text);

// The title of a document window's caption: at most its first 49 bytes, up to its first "(".
std::string TitleFromCaption(std::string_view caption);

// Sorts the records by y, then x (signed), keeping the order of records at the same position.
// With `firstSave` (a new definition that has never been saved) it then numbers them: fields
// FIRST_FIELD_ID + n in order, every other record 65535 - k. Returns false when a first save
// finds no field control (message 54 "Could not save the layout. No data fields exist."); the
// records are then sorted and numbered as non-fields.
bool SortAndNumberControls(Layout* layout, bool firstSave);
