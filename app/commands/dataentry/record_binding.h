// Binding a database window's form to records: capture (form to memory), fill (memory to form)
// and clear, each over every control of the form surface, and whether the form equals a stored
// record.
//
// Only field controls take part (form_fields.h); a control's slot is its id - FIRST_FIELD_ID,
// never its place on the form. An edit gives its text; a check box its check state as a field
// string (field_strings.h); a bitmap field its store identifier, "0" when it holds no picture.
// Setting a bitmap field's picture, identifier or modified flag counts as a change of the form,
// so that capturing with `clearModified` and filling leave the window changed (the commands
// clear it where they should).
#pragma once

#include "app/model/records/control_data.h"

class DocumentWindow;
class FormControl;

// Capture of one control into `data`, which counts it. A picture without an identifier (or every
// picture, in add mode) gets a new one; a picture marked modified goes into the changed list.
bool GETCONTROLDATA(FormControl* control, ControlData* data);
// Fill of one control from its slot. A bitmap field shows the picture the store keeps under the
// slot's identifier, or none, and counts as unmodified.
bool SETCONTROLDATA(FormControl* control, ControlData* data);
// Empties one control.
bool CLEARCONTROL(FormControl* control);

// The same over the whole form of `window`.
void CaptureForm(DocumentWindow* window, ControlData* data);
void FillForm(DocumentWindow* window, ControlData* data);
void ClearForm(DocumentWindow* window);

// Whether a stored record equals the form in every field (letters without regard to case), found
// in the window's current index without moving its position. False without a database, and with
// the Physical Index, which cannot find.
bool RecordExists(DocumentWindow* window);

// The path of the window's bitmap store; empty when it has none.
std::string BitmapStorePath(const DocumentWindow* window);
