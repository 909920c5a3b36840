// The Record menu of a database window: Add, Modify, Delete, Clear, Search, Next, Previous, First
// and Last, between the form and the window's current index.
//
// `recordMode` 1: the form holds a new record (storing adds it); 2: it shows a stored record
// (storing replaces the current record of the current index). Every command that fills or clears
// the form leaves it unchanged (`changed` clear). Outcomes go to the status line ("Record
// added.", "Record modified.", "Record deleted."); the ends of the index to warning boxes ("End
// of file.", "Beginning of file."); ISAM failures to error boxes with the layer's message. A
// failure leaves the form as it was, so that the user can correct it and repeat.
//
// Each command answers 1 when it completed and 0 when it stopped.
#pragma once

class DocumentWindow;

int AddRecord(DocumentWindow* window);
int ModifyRecord(DocumentWindow* window);
// Deletes the stored record equal to the form; when there is none nothing is deleted, the form
// stays and the user is told so.
int DeleteRecord(DocumentWindow* window);
// Asks before discarding a changed form.
int ClearRecord(DocumentWindow* window);
// Shows the record found with the form as key; when the search runs off the end of the index the
// form keeps what was typed. Shows no message.
int SearchRecord(DocumentWindow* window);
// Next, Previous, First, Last (commands 3005, 3006, 3008, 3009); ask before discarding a
// changed form.
int BrowseRecords(DocumentWindow* window, int command);

// Commands 3001 - 3009 on the active document window; nothing for a window without a database.
void RecordCommand(DocumentWindow* window, int command);
// The Record menu's rule for `command` (Find included), run as the menu opens and before an
// accelerator issues the command: whether the window offers it. Only an idle database window
// offers any; Add only a changed form, and a changed form that equals a stored record counts as
// unchanged from then on; Add, Modify and Delete only a database open for writing.
bool RecordCommandOffered(DocumentWindow* window, int command);
// Before a command discards a changed form: the Clear question; true when the form may go.
bool MayDiscard(DocumentWindow* window);
// Whether the window's database is open for reading only: nothing that changes it is offered.
bool IsReadOnlyDatabase(const DocumentWindow* window);
// Undoes a change of the window's database that failed part way, by closing the database and
// opening it again on the same index. When the files still refuse the writes that putting it
// right takes (a full disk), the database comes back only to be read, by its Physical Index, or
// not at all (said in a box), and the next open finishes the work.
void UndoFailedChange(DocumentWindow* window);
