/*
 * Turns a list of text values into a record's field strings plus the pictures captured for it, and
 * then stores those pictures and adds the record. MakeRecordInput checks every value against its
 * field. It leaves each picture field as the string of identifier 0 and keeps the captured image
 * beside it. AddRecord must come later, with the same database: it gives each kept image a new
 * identifier, writes the images, puts the identifiers into the field strings and only then adds
 * the record. Both report failure through `*error`.
 */
#include "record_input.h"

#include <ctime>

#include "app/model/bitmaps/bitmap_store.h"
#include "app/model/bitmaps/bmp_file.h"
#include "app/model/definitions/form_fields.h"
#include "app/model/records/field_strings.h"
#include "field_display.h"

namespace {

// Collects the messages of the bitmap units; the first one is the failure to report.
struct Messages {
    std::vector<std::string> texts;
    // The returned sink holds a pointer to this object, so it may only be called while the
    // Messages is alive; every caller here uses it within its own scope.
    MessageSink Sink() {
        return [this](const std::string& text) { texts.push_back(text); };
    }
};

// "@FILE" reads the .bmp file FILE, a nonzero identifier copies the stored picture, and any other
// value leaves `*picture` empty. Failure is judged only by whether the bitmap units sent a
// message.
bool CapturePicture(const Database& db, const std::string& value, std::optional<RgbImage>* picture,
                    std::string* error) {
    Messages messages;
    if (!value.empty() && value[0] == '@') {
        *picture = ReadBmpFile(value.substr(1), messages.Sink());
    } else if (int32_t id = BitmapIdentifier(value); id != 0) {
        // Messages from the lookup are dropped, so an identifier the store lacks is not a failure.
        StoredBitmapPlace place = FindStoredBitmap(db.files().store, id, [](const std::string&) {});
        // Not found: no picture is captured, and the field keeps identifier 0.
        if (!place.found) return true;
        *picture = ReadStoredBitmap(db.files().store, place.used, place.offset, messages.Sink());
    }
    // Only the first message is reported; the rest are discarded.
    if (messages.texts.empty()) return true;
    *error = messages.texts.front();
    return false;
}

}  // namespace

bool MakeRecordInput(const Database& db, const std::vector<std::string>& values, bool readable,
                     RecordInput* input, std::string* error) {
    // Rejects a wrong number of values before `kinds()[i]` and `fieldNames()[i]` are indexed by
    // the values' positions.
    if (!db.FitsFieldCount(values.size(), error)) return false;
    input->fields.assign(values.size(), std::string());
    input->pictures.assign(values.size(), std::nullopt);
    for (size_t i = 0; i < values.size(); ++i) {
        const FieldKind kind = db.kinds()[i];
        // Without `readable`, each value is checked as text, so a delimited field string passes
        // unchanged whatever its field's kind.
        const FieldKind typed = readable ? kind : FieldKind::kText;
        if (kind == FieldKind::kBitmap) {
            // Identifier 0 stands until AddRecord replaces it, so a record made here but never
            // added names no picture.
            input->fields[i] = BitmapFieldString(0);
            // On failure, `input` is left partly filled and `*error` holds the bitmap unit's first
            // message.
            if (!CapturePicture(db, values[i], &input->pictures[i], error)) return false;
        } else if (!TypedField(typed, db.fieldNames()[i], values[i], &input->fields[i], error)) {
            return false;
        }
    }
    return true;
}

bool AddRecord(Database& db, RecordInput& input, std::string* error) {
    const std::string& store = db.files().store;
    std::vector<ChangedBitmap> changed;
    std::vector<int32_t> pending;
    for (size_t i = 0; i < input.fields.size(); ++i) {
        if (!input.pictures[i]) continue;
        // The seed for field i is the current time plus FIRST_FIELD_ID + i. `pending` holds the
        // identifiers already given to this record, so two picture fields seeded in the same
        // second cannot get the same one.
        const int32_t id = NewBitmapIdentifier(store, std::time(nullptr),
                                               FIRST_FIELD_ID + static_cast<int>(i), pending);
        // Nothing has been written yet, so there is nothing to release.
        if (id == 0) {
            *error = "Can't read the file " + store;
            return false;
        }
        // Kept so that a failure further on can release every identifier given here.
        pending.push_back(id);
        input.fields[i] = BitmapFieldString(id);
        // The pointer refers into `input.pictures`, so `input` must stay alive and unchanged until
        // WriteNewBitmaps returns.
        changed.push_back({id, &*input.pictures[i]});
    }
    Messages messages;
    // Pictures are written before the record is added, so the record never names a picture that is
    // not stored.
    if (!changed.empty()) WriteNewBitmaps(store, changed, messages.Sink());
    std::vector<const char*> fields;
    // These pointers stay valid only while `input.fields` is not changed.
    for (const std::string& field : input.fields) fields.push_back(field.c_str());
    // Success needs both a write with no messages and isamadd returning 1.
    if (messages.texts.empty() && isamadd(db.handle(), nullptr, fields.data()) == 1) return true;
    *error = messages.texts.empty() ? IsamChangeFailure("cannot add the record")
                                    : "the record was not added: " + messages.texts.front();
    // Messages from releasing are ignored; `*error` already holds the cause.
    ReleaseBitmaps(store, pending, [](const std::string&) {});
    isamabandon(db.handle());
    return false;
}
