/*
 * Builds the fixed menu description the frame turns into its menu bar, the key table that issues
 * commands directly, and the lookup that decides whether a hovered item has status-line help. The
 * three helpers encode the MenuItem convention: a command item has a number and text, a popup has
 * number 0 and children, and a separator is a default item with neither. Each table is a
 * function-local static, built on first use and returned by reference for the rest of the
 * program's run.
 */
#include "menu_table.h"

#include "app/windows/commands.h"

namespace {

// The empty vector keeps command items apart from popups, which are the only entries with
// children.
MenuItem Item(int command, const char* text) { return MenuItem{command, text, {}}; }
MenuItem Popup(const char* text, std::vector<MenuItem> items) {
    return MenuItem{0, text, std::move(items)};
}
// Command 0 and a null text. The missing text tells a separator apart from a popup.
MenuItem Separator() { return MenuItem{}; }

}  // namespace

const std::vector<MenuItem>& MenuBar() {
    // Order matters here. Each top-level entry's index is its position constant, kFilePopup 0
    // through kHelpPopup 5, and UpdateMenuState picks its rules by that index.
    static const std::vector<MenuItem> bar = {
        Popup("&File", {Item(cmd::OpenDatabase, "&Open Database...\tCtrl+O"),
                        Popup("&Database Definition", {Item(cmd::New, "&New"),
                                                       Item(cmd::Open, "&Open..."),
                                                       Item(cmd::OpenAs, "&Open As..."),
                                                       Item(cmd::Save, "&Save...")}),
                        Item(cmd::DeleteDatabase, "&Delete Database"),
                        Item(cmd::DeleteAllRecords, "&Delete All Records"),
                        Item(cmd::RepairDatabase, "&Repair Database"),
                        Popup("&Index", {Item(cmd::DefineIndex, "&Define/Set Default.."),
                                         Item(cmd::Reindex, "&Reindex")}),
                        Separator(),
                        Item(cmd::Import, "Import"),
                        Item(cmd::Export, "Export"),
                        Separator(),
                        Item(cmd::PageSetup, "P&age Setup"),
                        Item(cmd::Print, "&Print\tCtrl+Shift+P"),
                        Item(cmd::PrintPreview, "Print Pre&view"),
                        Item(cmd::PrintAll, "Print A&ll Records..."),
                        Item(cmd::PrinterSetup, "Printer Se&tup..."),
                        Separator(),
                        Item(cmd::SyncEveryChange, "&Sync Every Change to Disk"),
                        Separator(),
                        Item(cmd::Exit, "E&xit")}),
        Popup("&Edit", {Item(cmd::Undo, "&Undo\tAlt+BkSp"),
                        Separator(),
                        Item(cmd::Cut, "Cu&t\tShift+Del"),
                        Item(cmd::Copy, "&Copy\tCtrl+Ins"),
                        Item(cmd::Paste, "&Paste\tShift+Ins"),
                        Item(cmd::PasteFromFile, "&Paste from file..."),
                        Item(cmd::Clear, "&Clear\tDel"),
                        Separator(),
                        Item(cmd::SelectAll, "&Select All")}),
        Popup("&Record", {Item(cmd::RecordAdd, "&Add\tCtrl+A"),
                          Item(cmd::RecordModify, "&Modify\tCtrl+M"),
                          Item(cmd::RecordDelete, "&Delete\tCtrl+D"),
                          Item(cmd::RecordClear, "&Clear\tCtrl+C"),
                          Separator(),
                          Item(cmd::RecordSearch, "&Search\tCtrl+S"),
                          Item(cmd::RecordNext, "&Next\tCtrl+N"),
                          Item(cmd::RecordPrevious, "&Previous\tCtrl+P"),
                          Item(cmd::RecordFirst, "&First\tCtrl+F"),
                          Item(cmd::RecordLast, "&Last\tCtrl+L"),
                          Separator(),
                          Item(cmd::RecordFind, "F&ind...\tCtrl+Shift+F"),
                          Item(cmd::RecordFindNext, "Find N&ext\tF3"),
                          Item(cmd::RecordFindPrevious, "Find Pre&vious\tShift+F3")}),
        Popup("&Define", {Item(cmd::DefineText, "&Text"),
                          Item(cmd::DefineEdit, "&Edit"),
                          Item(cmd::DefineCheckBox, "&Check Box"),
                          Item(cmd::DefineBitmap, "&Bitmap"),
                          Separator(),
                          Item(cmd::Styles, "&Styles..."),
                          Item(cmd::DefineDelete, "&Delete"),
                          Separator(),
                          Item(cmd::Title, "T&itle"),
                          Item(cmd::Font, "&Font...")}),
        Popup("&Window", {Item(cmd::Tile, "&Tile"),
                          Item(cmd::Cascade, "&Cascade"),
                          Item(cmd::ArrangeIcons, "Arrange &Icons"),
                          Item(cmd::CloseAll, "Close &All"),
                          Item(cmd::CloseWindow, "Cl&ose\tCtrl+W"),
                          Separator(),
                          Item(cmd::TableView, "T&able\tCtrl+T")}),
        Popup("&Help", {Item(cmd::HelpIndex, "&Index"), Item(cmd::About, "&About...")}),
    };
    return bar;
}

const std::vector<Accelerator>& Accelerators() {
    // Ctrl+C here issues Record Clear, not a copy, which is why Edit's Copy is shown on Ctrl+Ins.
    // Each record key is checked against the Record popup's rules before it fires.
    static const std::vector<Accelerator> table = {
        {QKeySequence(Qt::CTRL | Qt::Key_A), cmd::RecordAdd},
        {QKeySequence(Qt::CTRL | Qt::Key_M), cmd::RecordModify},
        {QKeySequence(Qt::CTRL | Qt::Key_D), cmd::RecordDelete},
        {QKeySequence(Qt::CTRL | Qt::Key_C), cmd::RecordClear},
        {QKeySequence(Qt::CTRL | Qt::Key_S), cmd::RecordSearch},
        {QKeySequence(Qt::CTRL | Qt::Key_N), cmd::RecordNext},
        {QKeySequence(Qt::CTRL | Qt::Key_P), cmd::RecordPrevious},
        {QKeySequence(Qt::CTRL | Qt::Key_F), cmd::RecordFirst},
        {QKeySequence(Qt::CTRL | Qt::Key_L), cmd::RecordLast},
        // Beyond the record commands, on keys that none of them takes.
        {QKeySequence(Qt::CTRL | Qt::Key_O), cmd::OpenDatabase},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_P), cmd::Print},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F), cmd::RecordFind},
        {QKeySequence(Qt::Key_F3), cmd::RecordFindNext},
        {QKeySequence(Qt::SHIFT | Qt::Key_F3), cmd::RecordFindPrevious},
        {QKeySequence(Qt::CTRL | Qt::Key_W), cmd::CloseWindow},
        {QKeySequence(Qt::CTRL | Qt::Key_T), cmd::TableView},
    };
    return table;
}

// Returns the command itself when it falls in one of the ranges, otherwise 0. Save is 1011, inside
// 1010 to 1015, so it returns 1011. Delete All Records is 1016, past that range and in no other,
// so it returns 0.
int StatusTextForCommand(int command) {
    struct Range {
        int first;
        int last;
    };
    // Inclusive ranges of command numbers that have help text. They need not be sorted, because
    // the scan tries every range.
    static constexpr Range kWithText[] = {
        {1001, 1006}, {1008, 1008}, {1010, 1015}, {2001, 2007}, {3001, 3012}, {4001, 4006},
        {5001, 5002}, {6001, 6003}, {6005, 6008}, {7001, 7001}, {1050, 1051}, {1060, 1061},
    };
    // Separators and popup titles carry command 0, which lies in no range, so they yield 0.
    for (const Range& range : kWithText) {
        if (command >= range.first && command <= range.last) return command;
    }
    return 0;
}
