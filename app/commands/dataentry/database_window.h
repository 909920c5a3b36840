// The database window: the form of a definition in data-entry mode over its open database.
//
// Its controls are made as the layout gives them (class, text, style, rectangle, id), edits with
// automatic horizontal scrolling, all in the form font. The current index is "Primary". While the
// window is the dialog target, Tab and Shift+Tab move between the fields that are tab stops, in
// the form's enumeration order, wrapping at either end.
#pragma once

#include <string>

#include "app/model/definitions/layout.h"

class DocumentWindow;

// The window of `layout`, read from the definition file `path`; its database is opened from the
// same path, and a Clear is posted to it so that it starts empty, in record mode 1. Null after "Could not open the Database" (with the ISAM message) or "Could not
// create the MDI window".
DocumentWindow* BuildDatabaseWindow(const Layout& layout, const std::string& path);
