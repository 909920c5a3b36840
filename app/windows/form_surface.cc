/*
 * Hosts a document window's form controls as Qt children and wires each control's edits and clicks
 * to the window's changed flag. Controls are listed by walking the child list from its end. A
 * zero-delay timer set in the constructor moves the focus to the first field control once the
 * event loop runs, so controls added before then are already there.
 */
#include "form_surface.h"

#include <QTimer>

#include "app/model/definitions/form_fields.h"
#include "platform/form_control.h"
#include "document_window.h"

// Made without a parent; setWidget in the window's constructor reparents it into the scroll area.
FormSurface::FormSurface(DocumentWindow* window) : QWidget(nullptr), window_(window) {
    setObjectName("formsurface");
    setAutoFillBackground(true);
    QTimer::singleShot(0, this, &FormSurface::focusFirstField);
}

// The controls go first, while the surface and its window are still whole for them.
FormSurface::~FormSurface() {
    for (FormControl* control : controls()) delete control;
}

FormControl* FormSurface::createControl(std::string_view className, uint32_t style,
                                        uint16_t controlId) {
    auto* control = new FormControl(className, style, controlId, this);
    // lower() puts the new control at the front of the child list, so controls(), which reads from
    // the end, returns it last.
    control->lower();
    // Both signals set the flag that QueryCloseWindow reads.
    const auto markChanged = [this] { window_->info().changed = true; };
    connect(control, &FormControl::edited, this, markChanged);
    connect(control, &FormControl::clicked, this, markChanged);
    return control;
}

std::vector<FormControl*> FormSurface::controls() const {
    std::vector<FormControl*> found;
    const QObjectList& stacked = children();
    // children() lists the bottom first, so walking it backwards gives the topmost first; children
    // that are not controls are skipped.
    for (auto it = stacked.rbegin(); it != stacked.rend(); ++it) {
        if (auto* control = qobject_cast<FormControl*>(*it)) found.push_back(control);
    }
    return found;
}

void FormSurface::focusFirstField() {
    for (FormControl* control : controls()) {
        if (IsFieldControl(control->className(), control->style())) {
            control->setFocus();
            return;
        }
    }
}
