// The File commands on definitions: Open... (1010), Open As... (1018) and Save... (1011), and the
// window side of layout files: reading one with the already-open test, collecting a window's
// layout, ordering and numbering its controls.
//
// A new definition's first save asks for a file name, numbers its fields in reading order,
// creates its database (data file, index file with "Primary" on the first field, an empty bitmap
// store for a bitmap field) and writes the definition file; later saves only rewrite the file.
// Open As opens a definition as a new one: its first save asks for a name and creates a second
// database with the same fields.
#pragma once

#include <string>
#include <vector>

#include "app/model/definitions/layout.h"
#include "app/windows/child_info.h"

class DocumentWindow;
class FormControl;

// Reads the layout file `path` (matched ignoring case); `fullPath` receives the name it was read
// under. With `checkOpen` a file already open in a document window is refused ("File: %s
// already open."). A file with more controls than a form holds is refused as unreadable.
bool ReadWindowLayout(const std::string& path, bool checkOpen, Layout* layout,
                      std::string* fullPath);

// The window's layout: title from the caption, font block, one record per control in
// enumeration order (as GETCONTROLINFO makes them); `controls` receives the controls in the
// same order. False when the form has no control.
bool CollectLayout(DocumentWindow* window, Layout* layout, std::vector<FormControl*>* controls);

// Sorts the records into reading order and, for a definition never saved, numbers them, giving
// each control the id of its record. False (after "Could not save the layout. No data fields
// exist.") when such a definition has no field.
bool SortAndNumberControls(DocumentWindow* window, Layout* layout,
                           const std::vector<FormControl*>& controls);

void SaveCommand(DocumentWindow* window);
// Open Database..., Open... and Open As...: the file dialog, then `OpenDefinitionFile`.
void OpenDefinitionCommand(int command);
// Opens the definition of `path` (its ".qv", whichever file of the database is named) in a
// window of `kind`; with Open As the definition counts as new and forgets its file name.
DocumentWindow* OpenDefinitionFile(const std::string& path, WindowKind kind, bool openAs);

// Page Setup (1013): the database window's printer layout in a printer definition window
// "<title>(Printer Definition)" over the printer page, whose Save writes the ".PRN" beside the
// database and gives the layout to the database window for printing.
void PageSetupCommand(DocumentWindow* window);
