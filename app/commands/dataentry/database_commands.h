// The File commands on a database window's files: Delete Database (1003) and Delete All Records
// (1016).
//
// Delete Database asks "Are You Sure?", closes the window without the close prompt and deletes
// the database's files: the definition (".qv"), data (".db") and index (".idx") files, each
// failure reported with "Can't delete the file '%s'", then the bitmap store (".qvn"), its
// compaction backup (".bak") and the printer definition (".prn") where they exist. Delete All
// Records asks "Are you sure?" and makes the database new and empty, with "Primary" as its only
// index and an empty bitmap store, keeping the window open on it; the form is left as it is.
//
// The files are those of the definition file's name with its extension replaced (a "." in a
// directory is never cut), each found without regard to case.
#pragma once

class DocumentWindow;

void DeleteDatabase(DocumentWindow* window);
void DeleteAllRecords(DocumentWindow* window);

// Commands 1003 and 1016 on the active document window.
void DatabaseFileCommand(DocumentWindow* window, int command);
