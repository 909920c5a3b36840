/*
 * Moves field values between a window's form controls and a `ControlData` block, one slot per
 * field id. `CaptureForm` resets the count and bitmap queue and runs `GETCONTROLDATA` on every
 * control; `FillForm` runs `SETCONTROLDATA`. Edit fields carry their text and check boxes their
 * state. Picture fields carry a store identifier: capture gives a new picture a fresh identifier
 * and queues it in `data->bitmaps` when modified, while fill looks the identifier up in the ".qvn"
 * store next to the database. `RecordExists` captures the form and looks for it in the current
 * index without moving the current position.
 */
#include "record_binding.h"

#include <QCheckBox>
#include <ctime>

#include "bitmap_store.h"
#include "document_window.h"
#include "field_strings.h"
#include "file_names.h"
#include "form_control.h"
#include "form_fields.h"
#include "form_surface.h"
#include "isam.h"
#include "message_boxes.h"
#include "string_table.h"

namespace {

constexpr char kBitmapStoreExtension[] = ".qvn";

// Only buttons whose class and style make them field controls count as check boxes.
bool IsCheckBox(const FormControl* control) {
    return control->isClass(kButtonClass) && IsFieldControl(control->className(), control->style());
}

// 0 unchecked, 1 checked, 2 the third state of a three-state box.
uint16_t CheckState(const FormControl* control) {
    const auto* box = qobject_cast<QCheckBox*>(control->view());
    // A view that is not a `QCheckBox` reads as unchecked.
    if (box == nullptr) return 0;
    switch (box->checkState()) {
    case Qt::Checked:
        return 1;
    case Qt::PartiallyChecked:
        return 2;
    default:
        return 0;
    }
}

// Any value but 0 checks the box; 2 is the third state of a three-state box.
void SetCheckState(FormControl* control, uint16_t state) {
    auto* box = qobject_cast<QCheckBox*>(control->view());
    if (box == nullptr) return;
    // A 2 given to a box that is not three-state checks it.
    box->setCheckState(state == 0                         ? Qt::Unchecked
                       : state == 2 && box->isTristate() ? Qt::PartiallyChecked
                                                          : Qt::Checked);
}

void ReportStoreFailure(const std::string& text) { ShowMessageText(text, msg::Error, kErrorBox); }

// Identifiers already queued in this capture are passed on, so two pictures captured together
// cannot get the same one.
int32_t NewIdentifier(const ControlData& data, int controlId) {
    std::vector<int32_t> pending;
    for (const ChangedBitmapEntry& entry : data.bitmaps) pending.push_back(entry.identifier);
    return NewBitmapIdentifier(BitmapStorePath(data.window), std::time(nullptr), controlId,
                               pending);
}

void CaptureBitmap(FormControl* control, ControlData* data, std::string* slot) {
    // Dropping the identifier in add mode makes the next step issue a new one, so an added record
    // never shares a stored picture.
    if (data->addMode) control->dispatch(BMP_SETID, 0, 0);  // a new record: a new picture
    const auto* bitmap = reinterpret_cast<const RgbImage*>(control->dispatch(BMP_GETBITMAP, 0, 0));
    // An empty field stores identifier 0.
    if (bitmap == nullptr) {
        *slot = BitmapFieldString(0);
    } else {
        auto id = static_cast<int32_t>(control->dispatch(BMP_GETID, 0, 0));
        if (id == 0) {
            id = NewIdentifier(*data, control->controlId());
            // Without a readable store no identifier is sure to be free: the record goes without
            // the picture, which stays in the field for another try.
            if (id == 0) {
                ReportStoreFailure(WithPath(kCantReadFile, BitmapStorePath(data->window)));
            }
            // Set even when it is 0, so the next capture tries again for an identifier.
            control->dispatch(BMP_SETID, 0, id);
        }
        *slot = BitmapFieldString(id);
        // Only a changed picture with a real identifier is queued for writing; an unchanged one is
        // already in the store.
        if (id != 0 && control->dispatch(BMP_GETMODIFIED, 0, 0) != 0) {
            data->bitmaps.push_back({bitmap, id});
        }
    }
    // Counted whether or not the field held a picture.
    ++data->count;
    if (data->clearModified) control->dispatch(BMP_SETMODIFIED, 0, 0);
}

void FillBitmap(FormControl* control, const ControlData& data, const std::string& slot) {
    const int32_t id = BitmapIdentifier(slot);
    const std::string store = BitmapStorePath(data.window);
    std::optional<RgbImage> picture;
    // The store path is empty when the layout has no picture field.
    if (id != 0 && !store.empty()) {
        const StoredBitmapPlace place = FindStoredBitmap(store, id, ReportStoreFailure);
        if (place.found) {
            picture = ReadStoredBitmap(store, place.used, place.offset, ReportStoreFailure);
        }
    }
    // The identifier is kept only when its picture was found. A missing one leaves 0, and the next
    // capture stores 0.
    control->dispatch(BMP_SETID, 0, picture ? id : 0);
    control->dispatch(BMP_SETBITMAP, picture ? reinterpret_cast<intptr_t>(&*picture) : 0, 0);
    // A picture just loaded is not a change, so it is not queued on the next capture.
    control->dispatch(BMP_SETMODIFIED, 0, 0);
}

std::vector<FormControl*> FormControls(DocumentWindow* window) {
    if (window == nullptr || window->surface() == nullptr) return {};
    return window->surface()->controls();
}

}  // namespace

std::string BitmapStorePath(const DocumentWindow* window) {
    // Empty for a null window and for a database without a picture field.
    if (window == nullptr || !window->info().hasBitmapStore) return {};
    const std::optional<std::string> store = SiblingFileName(window, kBitmapStoreExtension);
    return store ? HostFileName(*store) : std::string();
}

bool GETCONTROLDATA(FormControl* control, ControlData* data) {
    const int slot = FieldSlot(control->controlId());
    // Controls with no field slot, and controls that are not fields, are passed over. The true
    // return lets the walk go on.
    if (slot < 0 || !IsFieldControl(control->className(), control->style())) return true;
    // `data->blocks` must already have an entry for every slot the form's fields use.
    std::string& field = data->blocks[slot];
    if (control->isClass(kEditClass)) {
        field = EditFieldString(control->text());
        ++data->count;
    } else if (control->isClass(kBitmapClass)) {
        CaptureBitmap(control, data, &field);
    } else if (IsCheckBox(control)) {
        field = CheckBoxFieldString(CheckState(control));
        ++data->count;
    }
    return true;
}

bool SETCONTROLDATA(FormControl* control, ControlData* data) {
    const int slot = FieldSlot(control->controlId());
    if (slot < 0 || !IsFieldControl(control->className(), control->style())) return true;
    const std::string& field = data->blocks[slot];
    if (control->isClass(kEditClass)) {
        control->setText(field);
        ++data->count;
    } else if (control->isClass(kBitmapClass)) {
        FillBitmap(control, *data, field);
        ++data->count;
    } else if (IsCheckBox(control)) {
        SetCheckState(control, CheckBoxState(field));
        ++data->count;
    }
    return true;
}

// Clears any edit, picture or check box, whether or not it is a field.
bool CLEARCONTROL(FormControl* control) {
    if (control->isClass(kEditClass)) {
        control->setText("");
    } else if (control->isClass(kBitmapClass)) {
        control->dispatch(WM_CLEAR, 0, 0);
    } else if (IsCheckBox(control)) {
        SetCheckState(control, 0);
    }
    return true;
}

void CaptureForm(DocumentWindow* window, ControlData* data) {
    data->count = 0;
    // Emptying the queue means it holds only the pictures of this capture.
    data->bitmaps.clear();
    data->window = window;
    for (FormControl* control : FormControls(window)) GETCONTROLDATA(control, data);
}

// Leaves `data->bitmaps` as it is; only capture fills it.
void FillForm(DocumentWindow* window, ControlData* data) {
    data->count = 0;
    data->window = window;
    for (FormControl* control : FormControls(window)) SETCONTROLDATA(control, data);
}

void ClearForm(DocumentWindow* window) {
    for (FormControl* control : FormControls(window)) CLEARCONTROL(control);
}

bool RecordExists(DocumentWindow* window) {
    if (window == nullptr) return false;
    IsamDatabase* db = window->info().database;
    IsamIndex* idx = window->info().currentIndex;
    if (db == nullptr || idx == nullptr) return false;
    ControlData data;
    CaptureForm(window, &data);
    // Builds `data.fields` from the blocks for the database's field count, which `isamfind` needs.
    LockControlData(&data, isamfieldcount(db));
    int found = 0;
    // Mark and restore keep the index at its current record, so the check does not move the user's
    // place.
    if (isammark(db, idx) == 1) {
        found = isamfind(db, idx, data.fields.data());
        isamrestore(db, idx);
    }
    // The Physical Index refuses to mark and find; that is no error to report later.
    isamerrno = 0;
    // Only a find result of 2 counts as an existing record.
    return found == 2;
}
