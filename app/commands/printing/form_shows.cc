/*
 * Reads what a database window's form currently shows, for printing. FieldControls keeps the
 * surface's controls that IsFieldControl accepts by class and style, in surface order.
 * WhatFormShows keys that list by control id and FormFieldLayout turns it into layout records, so
 * both cover the same controls.
 */
#include "form_shows.h"

#include "app/model/definitions/form_fields.h"
#include "app/windows/document_window.h"
#include "app/windows/form_surface.h"
#include "platform/form_control.h"

namespace {

std::vector<FormControl*> FieldControls(const DocumentWindow* window) {
    std::vector<FormControl*> fields;
    // A missing window or surface gives no fields, so both callers return empty results.
    if (window == nullptr || window->surface() == nullptr) return fields;
    for (FormControl* control : window->surface()->controls()) {
        if (IsFieldControl(control->className(), control->style())) fields.push_back(control);
    }
    return fields;
}

}  // namespace

ControlShows WhatControlShows(const FormControl* control) {
    ControlShows shown;
    if (control->isClass(kEditClass)) {
        shown.text = control->text();
    } else if (control->isClass(kBitmapClass)) {
        shown.picture = control->picture();
        shown.stretch = control->stretch();
    } else {
        // Any other field class, such as the check box, gives only its check state; the members
        // not set keep their ControlShows defaults.
        shown.checkState = control->checkState();
    }
    return shown;
}

FormShows WhatFormShows(const DocumentWindow* window) {
    FormShows shows;
    for (const FormControl* control : FieldControls(window)) {
        // A later control with a repeated id replaces the earlier entry.
        shows[control->controlId()] = WhatControlShows(control);
    }
    return shows;
}

Layout FormFieldLayout(const DocumentWindow* window) {
    Layout layout;
    for (const FormControl* control : FieldControls(window)) {
        LayoutRecord record;
        record.className = control->className();
        record.style = control->style();
        record.controlId = control->controlId();
        layout.controls.push_back(std::move(record));
    }
    return layout;
}
