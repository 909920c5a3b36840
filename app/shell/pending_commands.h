// Commands whose windows come with later parts of the program: data entry (database windows,
// the record commands, the index dialog), delimited import and export, and printing. The menus
// carry them with their numbers and enabling rules, and the dispatcher hands each to the entry
// below, which does nothing until its part is built.
#pragma once

class DocumentWindow;
struct Layout;

// Open Database... (1002).
void OpenDatabaseCommand();
// Delete Database (1003) and Delete All Records (1016).
void DatabaseFileCommand(DocumentWindow* window, int command);
// Add, Modify, Delete, Search, Next, Previous, Clear, First, Last (3001 - 3009).
void RecordCommand(DocumentWindow* window, int command);
// Whether the form of a database window holds exactly a stored record; false until record
// binding exists.
bool RecordMatchesStored(DocumentWindow* window);
// Define/Set Default.. (7001) and Reindex (1004).
void IndexCommand(DocumentWindow* window, int command);
// Import (1014) and Export (1015).
void TransferCommand(DocumentWindow* window, int command);
// Page Setup (1013), Print (1005), Printer Setup... (1008).
void PrintingCommand(DocumentWindow* window, int command);
// The database window of a layout; none until data entry exists.
DocumentWindow* BuildDatabaseWindow(const Layout& layout);
