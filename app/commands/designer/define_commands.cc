/*
 * Places new design controls on a form and deletes the selected one. PlaceControl looks the
 * command up in kPlacements, checks the window kind and the form's room, creates the control
 * through CreateDesignControl, focuses it, and posts Styles with newControlPending set. HasRoomFor
 * applies the control and field limits; DeleteSelectedControl removes only controls of the four
 * placeable classes.
 */
#include "define_commands.h"

#include "app/model/definitions/database_files.h"
#include "app/model/definitions/form_fields.h"
#include "app/model/strings/string_table.h"
#include "app/windows/app_state.h"
#include "app/windows/commands.h"
#include "app/windows/document_window.h"
#include "app/windows/form_surface.h"
#include "app/windows/message_boxes.h"
#include "base/window_styles.h"
#include "platform/form_control.h"
#include "design_control.h"
#include "designer_state.h"

namespace {

// One placeable control: its command, window class, low style word, and whether a printer
// definition may hold it.
struct Placement {
    int command;
    const char* className;
    uint16_t style;
    bool inPrinterDefinition;
};

constexpr Placement kPlacements[] = {
    {cmd::DefineText, kStaticClass, SS_LEFT, true},
    {cmd::DefineEdit, kEditClass, 0, false},
    {cmd::DefineCheckBox, kButtonClass, BS_AUTOCHECKBOX, false},
    {cmd::DefineBitmap, kBitmapClass, 0, true},
};

// Every control counts toward kMaxFormControls; only field controls count toward
// kMaxDatabaseFields, and a non-field placement skips that check.
bool HasRoomFor(FormSurface* surface, const Placement& placement) {
    const std::vector<FormControl*> controls = surface->controls();
    if (controls.size() >= kMaxFormControls) return false;
    if (!IsFieldControl(placement.className, placement.style)) return true;
    size_t fields = 0;
    for (const FormControl* control : controls) {
        if (IsFieldControl(control->className(), control->style())) ++fields;
    }
    return fields < kMaxDatabaseFields;
}

}  // namespace

void PlaceControl(DocumentWindow* window, int command) {
    if (window == nullptr) return;
    const ChildInfo& info = window->info();
    for (const Placement& placement : kPlacements) {
        if (placement.command != command) continue;
        // A definition window allows every placement, a printer definition only those flagged
        // inPrinterDefinition, any other kind none.
        const bool allowed = info.kind == DefinitionWindow ||
                             (info.kind == PrinterDefinitionWindow && placement.inPrinterDefinition);
        if (!allowed) return;
        FormSurface* surface = window->surface();
        FormControl* control = nullptr;
        if (HasRoomFor(surface, placement)) {
            // true hands out the window's next control id and advances it.
            control = CreateDesignControl(surface, placement.className, 0, placement.style, true);
        }
        // A refused placement and a failed creation give the same error.
        if (control == nullptr) {
            ShowError(msg::CantCreateControl);
            return;
        }
        control->setFocus();
        // Set before Styles is posted, which runs later from the command queue.
        designerState.newControlPending = true;
        PostCommand(cmd::Styles);
        return;
    }
}

void DeleteSelectedControl(DocumentWindow* window) {
    if (window == nullptr || window->info().kind != DefinitionWindow) return;
    FormControl* control = window->info().selectedControl;
    if (control == nullptr) return;
    // Controls of other classes are left in place.
    if (!control->isClass(kEditClass) && !control->isClass(kButtonClass) &&
        !control->isClass(kStaticClass) && !control->isClass(kBitmapClass)) {
        return;
    }
    // The focus goes to the surface, as when a focused window goes, rather than on to the next
    // control, which would select it.
    window->surface()->setFocus();
    delete control;
}
