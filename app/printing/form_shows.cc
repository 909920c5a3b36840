/*
 * Reports what a form's field controls show and how they are laid out. `FieldControls` picks the
 * field controls of a document window's surface, and `WhatControlShows` reads one control's text,
 * picture or check state. The two functions after it gather these by control id or as layout
 * records.
 */
#include "form_shows.h"

#include <QCheckBox>

#include "document_window.h"
#include "form_control.h"
#include "form_fields.h"
#include "form_surface.h"
#include "record_shows.h"

namespace {

std::vector<FormControl*> FieldControls(const DocumentWindow* window) {
    std::vector<FormControl*> fields;
    // Without a window or a surface there are no fields, so both callers return an empty result.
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
        // `dispatch` takes a non-const control, so the constness is cast away to ask for the
        // picture.
        auto* field = const_cast<FormControl*>(control);
        const auto* picture = reinterpret_cast<const RgbImage*>(field->dispatch(BMP_GETBITMAP, 0, 0));
        if (picture != nullptr) shown.picture = ImageOfPicture(*picture);
        // A bitmap field stretches its picture until the user picks "Do Not Stretch", which the
        // field does not offer yet.
        shown.stretch = true;
    } else if (const auto* box = qobject_cast<const QCheckBox*>(control->view())) {
        // Checked becomes 1, partly checked 2, and anything else 0.
        shown.checkState = box->checkState() == Qt::Checked            ? 1
                           : box->checkState() == Qt::PartiallyChecked ? 2
                                                                       : 0;
    }
    return shown;
}

FormShows WhatFormShows(const DocumentWindow* window) {
    FormShows shows;
    for (const FormControl* control : FieldControls(window)) {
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
        // Only class, style and id are filled; position and size keep the record's defaults.
        layout.controls.push_back(std::move(record));
    }
    return layout;
}
