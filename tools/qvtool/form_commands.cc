/*
 * Runs form new, form show and create. form new builds a layout from the control options in the
 * order held. Each --label, --edit, --check or --bitmap becomes a control in one column, and an
 * edit or bitmap field gets a static label on its left. Field names are checked for emptiness and
 * repeats, and the layout is numbered as at a first save before it is written. form show prints a
 * definition's header and a table of its controls. create reads a definition, takes its fields in
 * id order through FieldsById and makes the data and index files, naming the picture store when
 * the result reports one.
 */
#include "form_commands.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string_view>

#include "app/model/definitions/database_files.h"
#include "app/model/definitions/file_names.h"
#include "app/model/definitions/form_fields.h"
#include "app/model/definitions/layout_file.h"
#include "base/window_styles.h"
#include "database_access.h"
#include "field_display.h"

namespace {

// A layout's records are sized in 16 bits: 105 records of 624 bytes are the most that fit.
constexpr size_t kMaxFormControls = 105;

// Pixels: the margin at the form's edges, the gap between rows and between a label and its field,
// and the width of a field.
constexpr int16_t kMargin = 10;
constexpr int16_t kGap = 8;
constexpr int16_t kControlWidth = 200;
// A field's label: about this many pixels a character, within these widths; it sits a little
// lower than an edit's top, level with the edit's text.
constexpr int16_t kLabelCharWidth = 9;
constexpr int16_t kMinLabelWidth = 60;
constexpr int16_t kMaxLabelWidth = 180;
constexpr int16_t kLabelHeight = 20;
constexpr int16_t kEditLabelDrop = 3;

// A control as the designer's Define commands make it, and the size it is given on a new form.
struct ControlKind {
    // The command-line option that asks for this kind.
    const char* option;
    const char* className;
    uint32_t style;
    int16_t width;
    int16_t height;
};

constexpr uint32_t kShown = WS_CHILD | WS_VISIBLE;
// The first entry's style is also the one every label made for a field takes.
const ControlKind kControlKinds[] = {
    {"--label", kStaticClass, kShown | SS_LEFT, kControlWidth, 20},
    {"--edit", kEditClass, kShown | WS_BORDER | WS_TABSTOP, kControlWidth, 25},
    {"--check", kButtonClass, kShown | WS_TABSTOP | BS_AUTOCHECKBOX, kControlWidth, 20},
    {"--bitmap", kBitmapClass, kShown | WS_TABSTOP, 120, 90},
};

// Exact, case-sensitive match; any other option gives null.
const ControlKind* KindOfOption(const std::string& option) {
    for (const ControlKind& kind : kControlKinds) {
        if (option == kind.option) return &kind;
    }
    return nullptr;
}

std::string Lower(std::string text) {
    // Only ASCII A to Z are folded.
    for (char& c : text) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return text;
}

// Edit and bitmap fields get a label on their left; a check box carries its own text.
bool NeedsLabel(const ControlKind& kind) {
    const std::string_view name = kind.className;
    return name == kEditClass || name == kBitmapClass;
}

// Wide enough for the longest field text given.
int16_t LabelWidth(const Invocation& invocation) {
    // The +1 counts the ':' form new adds. "First name" gives 11 * 9 + 4 = 103 pixels; with no
    // labelled field 4 is raised to 60; "A rather long name 1" gives 21 * 9 + 4 = 193, cut to 180.
    size_t longest = 0;
    for (const auto& [option, text] : invocation.options) {
        const ControlKind* kind = KindOfOption(option);
        // Only edit and bitmap options count; --label and --check texts do not widen the column.
        if (kind != nullptr && NeedsLabel(*kind)) longest = std::max(longest, text.size() + 1);
    }
    return static_cast<int16_t>(std::clamp<size_t>(longest * kLabelCharWidth + 4, kMinLabelWidth,
                                                   kMaxLabelWidth));
}

bool Exists(const std::string& path) {
    std::error_code ignored;
    // An error while checking reads as absent.
    return std::filesystem::exists(path, ignored);
}

}  // namespace

int RunFormNew(const Invocation& invocation, Io& io) {
    // "B" and "B.qv" name the same file.
    const std::string path = HostFileName(ReplaceExtension(invocation.operands[0], ".qv"));
    // Checked before anything is built, so a refusal writes nothing; --force overwrites.
    if (Exists(path) && !invocation.Has("--force")) {
        return Fail(io, invocation, path + " already exists (--force replaces it)");
    }
    Layout layout;
    // Without --title, the title is the file's name without its directory or extension.
    layout.header.title = invocation.Value("--title", std::filesystem::path(path).stem().string());
    // Lower-cased names of the fields made so far, for the repeat check.
    std::set<std::string> names;
    int16_t y = kMargin;
    int16_t right = 0;
    const int16_t labelWidth = LabelWidth(invocation);
    // Fields stand in a column right of their labels.
    const int16_t fieldX = static_cast<int16_t>(kMargin + labelWidth + kGap);
    for (const auto& [option, text] : invocation.options) {
        const ControlKind* kind = KindOfOption(option);
        // Options that name no control kind, --title and --force among them, are skipped.
        if (kind == nullptr) continue;
        LayoutRecord record = MakeLayoutRecord(kind->className, text);
        if (IsFieldControl(record.className, kind->style)) {
            // A field's database name is its first 14 bytes, so "A rather long name 1" and "A
            // rather long name 2" collide, and Lower makes "City" and "city" collide as well.
            const std::string name = DatabaseFieldName(record.fieldName);
            if (name.empty()) return Fail(io, invocation, "a field needs a name");
            if (!names.insert(Lower(name)).second) {
                return Fail(
                    io, invocation,
                    "two fields are named " + name + " (a field's name is its first 14 bytes)");
            }
        }
        record.style = kind->style;
        const std::string_view className = kind->className;
        // --label controls stand at the margin; every other control in the field column.
        record.x = className == kStaticClass ? kMargin : fieldX;
        record.y = y;
        record.width = kind->width;
        record.height = kind->height;
        if (NeedsLabel(*kind)) {
            // A separate static record with the field's text and a colon; it takes the label
            // column's width, not the kind's.
            LayoutRecord label = MakeLayoutRecord(kStaticClass, text + ":");
            label.style = kControlKinds[0].style;
            label.x = kMargin;
            // An edit's label sits 3 pixels lower, level with the edit's text; a bitmap's label is
            // level with its top.
            label.y = static_cast<int16_t>(y + (className == kEditClass ? kEditLabelDrop : 0));
            label.width = labelWidth;
            label.height = kLabelHeight;
            layout.controls.push_back(label);
        }
        layout.controls.push_back(record);
        // Checked after each push, labels included, so 106 --label options fail at the 106th.
        if (layout.controls.size() > kMaxFormControls) {
            return Fail(io, invocation,
                        "a form holds at most " + std::to_string(kMaxFormControls) + " controls");
        }
        // Rows step by the control's own height plus the gap: an edit row moves down 25 + 8 = 33
        // pixels.
        y = static_cast<int16_t>(y + kind->height + kGap);
        // The widest right edge sizes the window; a field's label ends before fieldX, so only the
        // control counts.
        right = std::max<int16_t>(right, static_cast<int16_t>(record.x + kind->width));
    }
    // Checked after the loop; `names` holds one entry for each field control.
    if (names.size() > kMaxDatabaseFields) {
        return Fail(io, invocation,
                    "a definition holds at most " + std::to_string(kMaxDatabaseFields) + " fields");
    }
    // Numbered as at the first save of a new definition.
    if (!SortAndNumberControls(&layout, true)) {
        return Fail(io, invocation, "Could not save the layout. No data fields exist.");
    }
    // The document window around the form, with room for its frame and caption.
    layout.header.windowRect = {0, 0, static_cast<int16_t>(right + 3 * kMargin),
                                static_cast<int16_t>(y + 5 * kMargin)};
    // No font is stored: a window opening the definition takes the default form font, measured
    // on its own display.
    const LayoutFileStatus status = WriteLayoutFile(path, layout);
    if (!status.ok()) return Fail(io, invocation, status.text);
    return kExitOk;
}

int RunFormShow(const Invocation& invocation, Io& io) {
    const std::string path = HostFileName(ReplaceExtension(invocation.operands[0], ".qv"));
    Layout layout;
    const LayoutFileStatus status = ReadLayoutFile(path, &layout);
    if (!status.ok()) return Fail(io, invocation, status.text);
    const LayoutHeader& header = layout.header;
    const Rect16& r = header.windowRect;
    io.out << "title     " << Escaped(header.title) << "\n";
    io.out << "window    " << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom
           << " (left, top, right, bottom)\n";
    const FontBlock& font = header.font;
    // A font block counts as stored only when its size field equals kFontBlockSize; form new
    // stores none.
    if (font.size == kFontBlockSize) {
        io.out << "font      \"" << Escaped(font.lfFaceName) << "\", height " << font.lfHeight
               << ", width " << font.lfWidth << ", weight " << font.lfWeight
               << (font.lfItalic ? ", italic" : "") << "\n";
    } else {
        io.out << "font      none stored (the default form font)\n";
    }
    io.out << "controls  " << layout.controls.size() << "\n";
    // Holds the heading; each control's text is written after the formatted columns, so it can be
    // any length.
    char line[96];
    std::snprintf(line, sizeof line, "%6s  %-7s %-10s %6s %6s %6s %6s  %-5s  %s\n", "id", "class",
                  "style", "x", "y", "width", "height", "field", "text");
    io.out << line;
    for (const LayoutRecord& c : layout.controls) {
        const bool field = IsFieldControl(c.className, c.style);
        // A field's number is its place in the database, id minus FIRST_FIELD_ID: id 103 is field
        // 3, and other controls show "-".
        const std::string number =
            field ? std::to_string(static_cast<int>(c.controlId) - FIRST_FIELD_ID) : "-";
        std::snprintf(line, sizeof line, "%6u  %-7s 0x%08X %6d %6d %6d %6d  %-5s  ",
                      static_cast<unsigned>(c.controlId), Escaped(c.className).c_str(),
                      static_cast<unsigned>(c.style), c.x, c.y, c.width, c.height, number.c_str());
        io.out << line << Escaped(c.text) << "\n";
    }
    return kExitOk;
}

int RunCreate(const Invocation& invocation, Io& io) {
    // Any of the database's names leads to its definition.
    const DatabaseFileNames files = DatabaseFileNamesOf(invocation.operands[0]);
    Layout layout;
    const LayoutFileStatus status = ReadLayoutFile(files.definition, &layout);
    if (!status.ok()) return Fail(io, invocation, status.text);
    Layout fields;
    std::string error;
    // Only the field controls, in id order, go into `fields`; labels are left out.
    if (!FieldsById(layout, &fields.controls, &error)) {
        return Fail(io, invocation, files.definition + ": " + error);
    }
    if (!invocation.Has("--force")) {
        // Either file refuses the create without --force; a store alone does not.
        for (const std::string& existing : {files.data, files.index}) {
            if (Exists(existing)) {
                return Fail(io, invocation,
                            existing +
                                " already exists (--force replaces the "
                                "database with an empty one)");
            }
        }
    }
    // The database's field list follows the field ids, whatever order the records are in.
    const DatabaseFilesResult result = CreateDatabaseFiles(files.definition, fields);
    if (!result.ok) {
        return Fail(
            io, invocation,
            result.message != 0 ? result.text : IsamFailure("Could not create the Database files"));
    }
    io.out << "created " << files.data << " and " << files.index;
    if (result.hasBitmapStore) io.out << " and " << files.store;
    io.out << "\n";
    return kExitOk;
}
