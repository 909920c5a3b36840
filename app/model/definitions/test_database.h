// The small databases of the program's tests and benchmarks: a definition written and its empty
// database made beside it, as the designer's first save makes them.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "app/model/definitions/database_files.h"
#include "app/model/definitions/font_block.h"
#include "app/model/definitions/form_fields.h"
#include "app/model/definitions/layout_file.h"
#include "base/window_styles.h"

// A control of a test form: visible, with `style` added, 150 wide and `height` high at (x, y).
inline LayoutRecord FormRecord(const char* className, const char* text, uint32_t style, int x,
                               int y, uint16_t id, int height = 22) {
    LayoutRecord record = MakeLayoutRecord(className, text);
    record.style = WS_CHILD | WS_VISIBLE | style;
    record.x = static_cast<int16_t>(x);
    record.y = static_cast<int16_t>(y);
    record.width = 150;
    record.height = static_cast<int16_t>(height);
    record.controlId = id;
    return record;
}

// The definition `definition` with `title`, the window `window`, the default font and
// `controls`, and its empty database beside it; false when either cannot be written.
inline bool MakeTestDatabase(const std::string& definition, const char* title,
                             std::vector<LayoutRecord> controls,
                             Rect16 window = {10, 10, 400, 250}) {
    Layout layout;
    layout.header.title = title;
    layout.header.windowRect = window;
    layout.header.font = DefaultFontBlock(-13, 7);
    layout.controls = std::move(controls);
    return WriteLayoutFile(definition, layout).ok() && CreateDatabaseFiles(definition, layout).ok;
}
