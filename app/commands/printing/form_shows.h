// What a database window's form shows, for printing: the one place where printing reads the
// form's controls.
#pragma once

#include "app/drawing/printed_page.h"
#include "app/model/definitions/layout.h"

class DocumentWindow;
class FormControl;

// The control's text, check state, picture and stretch flag as they stand, unsaved edits
// included.
ControlShows WhatControlShows(const FormControl* control);

// The same for every field control of the window's form, by control id.
FormShows WhatFormShows(const DocumentWindow* window);

// The form's field controls as layout records (class, style and id), for filling records read
// from the database the way this form would show them.
Layout FormFieldLayout(const DocumentWindow* window);
