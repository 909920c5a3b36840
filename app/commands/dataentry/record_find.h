// Find (Record menu): the record whose fields hold a text, letters without regard to case,
// looked for from the current record on in the order of the current index.
//
// Find... asks for the text and the field (any edit field, or one of them), counts the records
// that hold it (shown in the status line, "- 5 found") and goes to the next one. Find Next and
// Find Previous look on from the current record with the same text, going round the index once
// (the current record last); with no text yet they ask as Find... does. Only edit fields are
// searched: check boxes and pictures hold no text. A changed form is discarded only after the
// Clear question. Finding nothing says so ("No record holds ...") and leaves form and index as
// they were.
#pragma once

#include <string>
#include <vector>

class DocumentWindow;

// Commands Find..., Find Next, Find Previous on a database window.
void FindCommand(DocumentWindow* window, int command);

// Goes to the next (or previous) record holding the window's find text; 1 when one was found.
int FindRecord(DocumentWindow* window, bool forward);

// Whether `text` is found in one of `searched` of `fields`, letters without regard to case.
bool FieldsHold(const std::vector<std::string>& fields, const std::vector<int>& searched,
                const std::string& text);
