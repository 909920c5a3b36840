/*
 * Builds, from one stored record, the FormShows map that DrawPrintedPage draws from. Each field
 * control takes the record entry at its slot, decoded as edit text, as a check state, or as a
 * picture read from the bitmap store.
 */
#include "record_shows.h"

#include "app/model/bitmaps/bitmap_store.h"
#include "app/model/definitions/form_fields.h"
#include "app/model/records/field_strings.h"
#include "picture_files.h"

namespace {

QImage StoredPicture(const std::string& store, const std::string& field,
                     const MessageSink& report) {
    const int32_t id = BitmapIdentifier(field);
    // An identifier of 0 or an empty store path means no picture. A missing entry or failed read
    // also gives a null QImage, so the field prints an empty frame.
    if (id == 0 || store.empty()) return {};
    const StoredBitmapPlace place = FindStoredBitmap(store, id, report);
    if (!place.found) return {};
    const std::optional<RgbImage> picture =
        ReadStoredBitmap(store, place.used, place.offset, report);
    return picture ? ImageFromRgb(*picture) : QImage();
}

}  // namespace

FormShows RecordShows(const Layout& form, const std::vector<std::string>& record,
                      const std::string& bitmapStore, const MessageSink& report) {
    FormShows shows;
    for (const LayoutRecord& control : form.controls) {
        if (!IsFieldControl(control.className, control.style)) continue;
        if (control.controlId < FIRST_FIELD_ID) continue;
        // Ids below FIRST_FIELD_ID are already skipped, so this unsigned difference cannot wrap.
        const size_t slot = control.controlId - FIRST_FIELD_ID;
        if (slot >= record.size()) continue;
        const std::string& field = record[slot];
        // operator[] default-constructs the entry, so stretch stays true. Field controls that are
        // neither edit nor Bitmap are read as check boxes.
        ControlShows& shown = shows[control.controlId];
        if (SameClassName(control.className, kEditClass)) {
            shown.text = EditFieldString(field);
        } else if (SameClassName(control.className, kBitmapClass)) {
            shown.picture = StoredPicture(bitmapStore, field, report);
        } else {
            shown.checkState = CheckBoxState(field);
        }
    }
    return shows;
}
