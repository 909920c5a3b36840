// Commands whose windows come with later parts of the program: printing. The menus carry them
// with their numbers and enabling rules, and the dispatcher hands each to the entry below, which
// does nothing until its part is built.
#pragma once

class DocumentWindow;

// Page Setup (1013), Print (1005), Printer Setup... (1008).
void PrintingCommand(DocumentWindow* window, int command);
