// Commands whose windows come with later parts of the program: delimited import and export. The
// menus carry them with their numbers and enabling rules, and the dispatcher hands each to the
// entry below, which does nothing until its part is built.
#pragma once

class DocumentWindow;

// Import (1014) and Export (1015).
void TransferCommand(DocumentWindow* window, int command);
