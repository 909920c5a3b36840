// "12 of 36 - Primary": where a database window stands, shown at the right end of the status
// line while the window is active.
//
// The records are counted once, when the database opens, and the count is kept up to date by the
// commands that add or remove records; the place of the current record is derived from each move
// (First is 1, Last the count, Next and Previous one on or back). Only when a command leaves the
// place unknown (Add, Modify, Search, Find, another index) is it counted again, by one walk from
// the current record, and that only when the form shows a stored record.
//
// While the form shows a stored record the text is "n of N - Index"; otherwise (a new or cleared
// form) "N records - Index". A count of Find's matches follows ("- 5 found").
#pragma once

class DocumentWindow;

inline constexpr int kRecount = -1000000;

// The records of the window's database changed: `added` records more (1 for Add, -1 for Delete,
// 0 when one was modified and may stand elsewhere), or, by default, unknown changes (Delete All
// Records, Reindex, another current index), which count them again. The place of the current
// record is unknown afterwards until `ShowRecordPlace`, which the command calls when it is done
// (an import adding many records calls it once, at the end), and the table reloads soon.
void RecordsChanged(DocumentWindow* window, int added = kRecount);

// The window's current index moved by `command` (Next, Previous, First, Last) with the ISAM
// result `result`, or by any other command (a search): the place follows.
void RecordMoved(DocumentWindow* window, int command, int result);

// Brings the window's text up to date (counting the place when it is unknown and shown) and
// repaints the status line.
void ShowRecordPlace(DocumentWindow* window);
