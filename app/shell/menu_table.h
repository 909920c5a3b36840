// The menu bar: one table of popups and items with their command numbers and texts ("\t" parts
// an item's text from its shortcut's), the accelerators, and the status-line text of each item.
#pragma once

#include <QKeySequence>
#include <vector>

struct MenuItem {
    // 0 for a popup (with `items`) and for a separator (without text).
    int command = 0;
    const char* text = nullptr;
    std::vector<MenuItem> items;
};

// The popups of the menu bar, File at position 0 to Help at position 5.
const std::vector<MenuItem>& MenuBar();

inline constexpr int kFilePopup = 0;
inline constexpr int kEditPopup = 1;
inline constexpr int kRecordPopup = 2;
inline constexpr int kDefinePopup = 3;
inline constexpr int kWindowPopup = 4;
inline constexpr int kHelpPopup = 5;

struct Accelerator {
    QKeySequence keys;
    int command;
};

// Ctrl+A, M, D, C, S, N, P, F, L: the record commands; then Open Database (Ctrl+O), Print
// (Ctrl+Shift+P), Find (Ctrl+Shift+F, F3, Shift+F3), Close (Ctrl+W) and Table (Ctrl+T).
const std::vector<Accelerator>& Accelerators();

// The number of the status-line text of a selected menu item: its command number for the items
// that have one, 0 for every other item, a separator or a popup title.
int StatusTextForCommand(int command);
