/*
 * Moves field values between the controls of a database window's form and a ControlData buffer,
 * and checks whether the form matches a stored record. CaptureForm and FillForm reset the buffer's
 * count and window, then pass every surface control to GETCONTROLDATA or SETCONTROLDATA. Those map
 * the control id to a slot with FieldSlot and convert by control class. Bitmap fields go through
 * the store file beside the database: capture assigns identifiers and lists changed pictures in
 * `data->bitmaps` for the caller to store, and fill reads pictures back by identifier.
 * RecordExists captures the form and runs isamfind between a mark and a restore.
 */
#include "record_binding.h"

#include <ctime>

#include "app/drawing/picture_files.h"
#include "app/model/bitmaps/bitmap_store.h"
#include "app/model/definitions/file_names.h"
#include "app/model/definitions/form_fields.h"
#include "app/model/records/field_strings.h"
#include "app/model/strings/string_table.h"
#include "app/windows/document_window.h"
#include "app/windows/form_surface.h"
#include "app/windows/message_boxes.h"
#include "engine/isam/isam.h"
#include "platform/form_control.h"

namespace {

constexpr char kBitmapStoreExtension[] = ".qvn";

// Needs its own field test because CLEARCONTROL calls it without checking FieldSlot first.
bool IsCheckBox(const FormControl* control) {
    return control->isClass(kButtonClass) && IsFieldControl(control->className(), control->style());
}

void ReportStoreFailure(const std::string& text) { ShowMessageText(text, msg::Error, kErrorBox); }

// Identifiers already given out during this capture are not in the store yet, so they are passed
// as pending; otherwise two new pictures on one form could both be handed the same identifier.
int32_t NewIdentifier(const ControlData& data, int controlId) {
    std::vector<int32_t> pending;
    for (const ChangedBitmapEntry& entry : data.bitmaps) pending.push_back(entry.identifier);
    return NewBitmapIdentifier(BitmapStorePath(data.window), std::time(nullptr), controlId,
                               pending);
}

void CaptureBitmap(FormControl* control, ControlData* data, std::string* slot) {
    if (data->addMode) control->setPictureId(0);  // a new record: a new picture
    if (!control->hasPicture()) {
        *slot = BitmapFieldString(0);
    } else {
        int32_t id = control->pictureId();
        if (id == 0) {
            id = NewIdentifier(*data, control->controlId());
            // Without a readable store no identifier is sure to be free: the record goes without
            // the picture, which stays in the field for another try.
            if (id == 0) {
                ReportStoreFailure(StringText(msg::CantReadFile, {BitmapStorePath(data->window)}));
            }
            // A zero identifier is written back, so the next capture asks the store again instead
            // of reusing a failed result.
            control->setPictureId(id);
        }
        *slot = BitmapFieldString(id);
        // Unmodified pictures keep their existing store entry, so only new or changed pictures
        // with a usable identifier are listed for storing.
        if (id != 0 && control->pictureModified()) {
            data->bitmaps.push_back({control->controlId(), id});
        }
    }
    // A bitmap field counts even when it holds no picture and its slot gets "0".
    ++data->count;
    // Without `clearModified` the flags stay set, so a later capture lists the same pictures
    // again.
    if (data->clearModified) control->setPictureModified(false);
}

void FillBitmap(FormControl* control, const ControlData& data, const std::string& slot) {
    // A zero identifier, no store, an identifier the store lacks, or a failed read all leave
    // `picture` empty. The control then shows nothing and has identifier 0, so a later capture
    // writes "0" for it.
    const int32_t id = BitmapIdentifier(slot);
    const std::string store = BitmapStorePath(data.window);
    std::optional<RgbImage> picture;
    if (id != 0 && !store.empty()) {
        const StoredBitmapPlace place = FindStoredBitmap(store, id, ReportStoreFailure);
        if (place.found) {
            picture = ReadStoredBitmap(store, place.used, place.offset, ReportStoreFailure);
        }
    }
    control->setPictureId(picture ? id : 0);
    control->setPicture(picture ? ImageFromRgb(*picture) : QImage());
    control->setPictureModified(false);
}

std::vector<FormControl*> FormControls(DocumentWindow* window) {
    // With no window or surface the form operations visit no control and do nothing.
    if (window == nullptr || window->surface() == nullptr) return {};
    return window->surface()->controls();
}

}  // namespace

std::string BitmapStorePath(const DocumentWindow* window) {
    if (window == nullptr || !window->info().hasBitmapStore) return {};
    const std::optional<std::string> store = SiblingFileName(window, kBitmapStoreExtension);
    // An empty path stands for "no store" to every caller, including when no sibling file name can
    // be formed.
    return store ? HostFileName(*store) : std::string();
}

bool GETCONTROLDATA(FormControl* control, ControlData* data) {
    const int slot = FieldSlot(control->controlId());
    // Controls outside the field id range, or not field controls, are skipped but still return
    // true, so the walk over the form goes on.
    if (slot < 0 || !IsFieldControl(control->className(), control->style())) return true;
    std::string& field = data->blocks[slot];
    if (control->isClass(kEditClass)) {
        field = EditFieldString(control->text());
        ++data->count;
    } else if (control->isClass(kBitmapClass)) {
        CaptureBitmap(control, data, &field);
    } else if (IsCheckBox(control)) {
        field = CheckBoxFieldString(control->checkState());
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
        control->setCheckState(CheckBoxState(field));
        ++data->count;
    }
    return true;
}

// Applies no slot test, so every edit and bitmap control is emptied, field or not.
bool CLEARCONTROL(FormControl* control) {
    if (control->isClass(kEditClass)) {
        control->setText("");
    } else if (control->isClass(kBitmapClass)) {
        control->clear();
    } else if (IsCheckBox(control)) {
        control->setCheckState(0);
    }
    return true;
}

void CaptureForm(DocumentWindow* window, ControlData* data) {
    data->count = 0;
    // Fill does not touch `bitmaps`, so only capture resets the changed list. Blocks of slots that
    // no control fills keep their earlier contents.
    data->bitmaps.clear();
    data->window = window;
    for (FormControl* control : FormControls(window)) GETCONTROLDATA(control, data);
}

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
    LockControlData(&data, isamfieldcount(db));
    int found = 0;
    // The find is tried only when the position could be marked. The restore puts the index back,
    // so this check never moves the record the user is browsing.
    if (isammark(db, idx) == 1) {
        found = isamfind(db, idx, data.fields.data());
        isamrestore(db, idx);
    }
    // The Physical Index refuses to mark and find; that is no error to report later.
    isamerrno = 0;
    return found == kIsamFound;
}
