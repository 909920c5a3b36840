#include "record_menu.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "app/drawing/picture_files.h"
#include "app/model/bitmaps/bitmap_store.h"
#include "app/model/definitions/form_fields.h"
#include "app/model/records/field_strings.h"
#include "app/model/strings/string_table.h"
#include "app/windows/app_state.h"
#include "app/windows/commands.h"
#include "app/windows/document_window.h"
#include "app/windows/form_surface.h"
#include "app/windows/message_boxes.h"
#include "engine/isam/isam.h"
#include "platform/form_control.h"
#include "record_binding.h"
#include "record_place.h"

namespace {

constexpr int16_t kNewRecord = 1;
constexpr int16_t kStoredRecord = 2;

bool Usable(const DocumentWindow* window) {
    return window != nullptr && window->info().kind == DatabaseWindow &&
           window->info().database != nullptr && window->info().currentIndex != nullptr;
}

// The Record menu grays the commands that change a read-only database.
bool Changeable(const DocumentWindow* window) {
    return Usable(window) && !IsReadOnlyDatabase(window);
}

void ReportStoreFailure(const std::string& text) { ShowMessageText(text, msg::Error, kErrorBox); }

// The changed pictures of `data`, read from their fields into `images`, which keeps them.
std::vector<ChangedBitmap> Pictures(DocumentWindow* window, const ControlData& data,
                                    std::vector<RgbImage>* images) {
    images->assign(data.bitmaps.size(), RgbImage{});
    std::vector<ChangedBitmap> pictures;
    for (size_t i = 0; i < data.bitmaps.size(); ++i) {
        for (FormControl* control : window->surface()->controls()) {
            if (control->controlId() == data.bitmaps[i].controlId) {
                (*images)[i] = RgbFromImage(control->picture());
            }
        }
        pictures.push_back({data.bitmaps[i].identifier, &(*images)[i]});
    }
    return pictures;
}

// Once a record is stored (or deleted) its pictures are stored (or released) too: they count as
// unmodified from then on. Until then they stay modified, so that a repeat after a failure
// stores them.
void MarkPicturesUnmodified(DocumentWindow* window) {
    for (FormControl* control : window->surface()->controls()) {
        if (control->isClass(kBitmapClass)) control->setPictureModified(false);
    }
}

// The picture identifiers that the bitmap fields of `data`'s record hold.
std::vector<int32_t> PictureIdentifiers(DocumentWindow* window, const ControlData& data) {
    std::vector<int32_t> identifiers;
    for (FormControl* control : window->surface()->controls()) {
        const int slot = FieldSlot(control->controlId());
        if (slot < 0 || !control->isClass(kBitmapClass)) continue;
        if (const int32_t id = BitmapIdentifier(data.blocks[slot]); id != 0) {
            identifiers.push_back(id);
        }
    }
    return identifiers;
}

// An index to walk every record by without moving the current index: any other one.
IsamIndex* OtherIndex(IsamDatabase* db, IsamIndex* current) {
    for (const char** name = isamindexnames(db); name != nullptr && *name != nullptr; ++name) {
        IsamIndex* idx = isamgetindex(db, *name);
        if (idx != nullptr && idx != current) return idx;
    }
    return nullptr;
}

// Releases the stored pictures of `identifiers` that no stored record holds any more. When the
// records cannot all be read, nothing is released: a picture kept too long costs space until
// the next Reindex, one released too early is lost.
void ReleaseUnusedPictures(DocumentWindow* window, std::vector<int32_t> identifiers) {
    const std::string store = BitmapStorePath(window);
    if (store.empty() || identifiers.empty()) return;
    ChildInfo& info = window->info();
    IsamIndex* walk = OtherIndex(info.database, info.currentIndex);
    if (walk == nullptr) return;
    ControlData record;
    PrepareForRead(info.database, &record);
    int result = isamfirst(info.database, walk);
    while (result == 1 && !identifiers.empty()) {
        if (ReadCurrent(info.database, walk, &record) != 1) return;
        for (int32_t held : PictureIdentifiers(window, record)) std::erase(identifiers, held);
        result = isamnext(info.database, walk);
    }
    if (result != kIsamOnRecord && result != kIsamAfterLast && result != kIsamBeforeFirst) return;
    isamerrno = 0;
    ReleaseBitmaps(store, identifiers, ReportStoreFailure);
}

void Warn(int text) { ShowMessage(text, msg::Warning, kWarningBox); }

std::vector<std::string> Names(const char* const* names) {
    std::vector<std::string> out;
    for (; names != nullptr && *names != nullptr; ++names) out.emplace_back(*names);
    return out;
}

// Whether the ISAM layer can take `fields` as a record of `db`; when it cannot, the user is told
// what is too long: the record, or the field that makes an index's key too long.
bool FitsDatabase(IsamDatabase* db, const std::vector<const char*>& fields) {
    const std::vector<std::string> fieldNames = Names(isamfieldnames(db));
    long body = 0;
    for (size_t f = 0; f < fieldNames.size() && f < fields.size(); ++f) {
        body += long(std::strlen(fields[f])) + 1;
    }
    if (body > kIsamMaxRecordBody) {
        ShowMessageFormatted(msg::RecordTooLong, msg::Error, kErrorBox,
                             {body, long(kIsamMaxRecordBody)});
        return false;
    }
    const long room = isamkeyroom(db);
    for (const std::string& indexName : Names(isamindexnames(db))) {
        IsamIndex* index = isamgetindex(db, indexName.c_str());
        long key = 1;
        size_t longest = 0;
        for (const std::string& keyField : Names(isamindexfields(db, index))) {
            const auto f = size_t(std::find(fieldNames.begin(), fieldNames.end(), keyField) -
                                  fieldNames.begin());
            if (f >= fields.size() || fields[f] == nullptr) continue;
            key += long(std::strlen(fields[f])) + 1;
            if (longest == 0 || std::strlen(fields[f]) > std::strlen(fields[longest - 1])) {
                longest = f + 1;
            }
        }
        // The Physical Index has every field as its key fields, and no key.
        if (indexName == kIsamPhysicalIndex || key <= room || longest == 0) continue;
        ShowMessageFormatted(msg::KeyTooLong, msg::Error, kErrorBox,
                             {fieldNames[longest - 1], indexName, key, room});
        return false;
    }
    return true;
}

int Store(DocumentWindow* window) {
    ChildInfo& info = window->info();
    IsamDatabase* db = info.database;
    const bool adding = info.recordMode == kNewRecord;
    // The pictures of the record being replaced, for those the new one no longer holds.
    std::vector<int32_t> replaced;
    if (!adding) {
        ControlData old;
        PrepareForRead(db, &old);
        if (ReadCurrent(db, info.currentIndex, &old) == 1) {
            replaced = PictureIdentifiers(window, old);
        }
    }
    ControlData data;
    data.addMode = adding;
    CaptureForm(window, &data);
    LockControlData(&data, isamfieldcount(db));
    if (!FitsDatabase(db, data.fields)) return 0;
    // The pictures first, so that a record never names a picture that is not stored. When one
    // cannot be stored, neither is the record: the form keeps it, and its pictures stay modified.
    const std::string store = BitmapStorePath(window);
    if (!store.empty() && !data.bitmaps.empty()) {
        bool picturesStored = true;
        const MessageSink report = [&picturesStored](const std::string& text) {
            picturesStored = false;
            ReportStoreFailure(text);
        };
        std::vector<RgbImage> images;
        const std::vector<ChangedBitmap> pictures = Pictures(window, data, &images);
        if (adding) {
            WriteNewBitmaps(store, pictures, report);
        } else {
            RewriteBitmaps(store, pictures, report);
        }
        if (!picturesStored) return 0;
    }
    const int stored = adding ? isamadd(db, nullptr, data.fields.data())
                              : isamupdate(db, info.currentIndex, data.fields.data());
    const bool written = stored == 1 && isamflush(db) == 1;
    if (!written) {
        ShowError(stored != 1 ? (adding ? msg::CantAddRecord : msg::CantModifyRecord)
                              : msg::ChangeNotWritten);
        UndoFailedChange(window);
        return 0;
    }
    isamfind(db, info.currentIndex, data.fields.data());
    for (int32_t kept : PictureIdentifiers(window, data)) std::erase(replaced, kept);
    ReleaseUnusedPictures(window, replaced);
    MarkPicturesUnmodified(window);
    info.recordMode = kStoredRecord;
    return 1;
}

}  // namespace

void UndoFailedChange(DocumentWindow* window) {
    ChildInfo& info = window->info();
    std::string index;
    for (const char** name = isamindexnames(info.database); name && *name; ++name) {
        if (isamgetindex(info.database, *name) == info.currentIndex) index = *name;
    }
    isamclose(info.database);
    info.currentIndex = nullptr;
    info.database = info.fileName ? isamopen(info.fileName->c_str()) : nullptr;
    if (info.database != nullptr && isamerrno == 0) {
        info.currentIndex = isamgetindex(info.database, index.c_str());
        return;
    }
    ShowError(msg::CantOpenDatabase);
    if (info.database != nullptr) {
        info.currentIndex = isamgetindex(info.database, kIsamPhysicalIndex);
    }
}

bool MayDiscard(DocumentWindow* window) {
    if (!window->info().changed) return true;
    const BoxStyle question{BoxButtons::YesNo, BoxIcon::Warning};
    return ShowMessage(msg::DiscardChanges, msg::Warning, question) == BoxAnswer::Yes;
}

int AddRecord(DocumentWindow* window) {
    if (!Changeable(window)) return 0;
    window->info().recordMode = kNewRecord;
    if (Store(window) == 0) return 0;
    RecordsChanged(window, 1);
    SetStatusText(msg::RecordAdded);
    window->info().changed = false;
    return 1;
}

int ModifyRecord(DocumentWindow* window) {
    if (!Changeable(window)) return 0;
    window->info().recordMode = kStoredRecord;
    if (Store(window) == 0) return 0;
    RecordsChanged(window, 0);
    SetStatusText(msg::RecordModified);
    window->info().changed = false;
    return 1;
}

int DeleteRecord(DocumentWindow* window) {
    if (!Changeable(window)) return 0;
    ChildInfo& info = window->info();
    IsamDatabase* db = info.database;
    ControlData data;
    CaptureForm(window, &data);
    LockControlData(&data, isamfieldcount(db));
    if (isamfind(db, info.currentIndex, data.fields.data()) != kIsamFound) {
        Warn(msg::NoRecordMatches);
        return 0;
    }
    // A deletion that does not reach the disk is undone: the record's pictures stay, and the form
    // keeps the record.
    const bool deleted = isamdelete(db, info.currentIndex) == 1;
    if (!deleted || isamflush(db) != 1) {
        ShowError(deleted ? msg::ChangeNotWritten : msg::CantDeleteRecord);
        UndoFailedChange(window);
        return 0;
    }
    RecordsChanged(window, -1);
    // The record's pictures go with it, unless another record holds them too. The fields' flags
    // are reset only now: a Delete that found nothing must leave a changed picture to be stored.
    ReleaseUnusedPictures(window, PictureIdentifiers(window, data));
    MarkPicturesUnmodified(window);
    info.recordMode = kNewRecord;
    ClearRecord(window);
    SetStatusText(msg::RecordDeleted);
    return 1;
}

int ClearRecord(DocumentWindow* window) {
    if (window == nullptr || window->info().kind != DatabaseWindow) return 0;
    if (!MayDiscard(window)) return 0;
    window->info().recordMode = kNewRecord;
    ClearForm(window);
    window->info().changed = false;
    return 1;
}

int SearchRecord(DocumentWindow* window) {
    if (!Usable(window)) return 0;
    ChildInfo& info = window->info();
    info.recordMode = kStoredRecord;
    ControlData data;
    CaptureForm(window, &data);
    LockControlData(&data, isamfieldcount(info.database));
    isamfind(info.database, info.currentIndex, data.fields.data());
    RecordMoved(window, cmd::RecordSearch, 0);
    UnlockControlData(&data);
    // When no record is current the read fails and the typed strings stay in the blocks.
    ReadCurrent(info.database, info.currentIndex, &data);
    FillForm(window, &data);
    info.changed = false;
    return 1;
}

int BrowseRecords(DocumentWindow* window, int command) {
    if (!Usable(window)) return 0;
    if (!MayDiscard(window)) return 0;
    ChildInfo& info = window->info();
    IsamDatabase* db = info.database;
    IsamIndex* idx = info.currentIndex;
    info.recordMode = kStoredRecord;
    int moved = -1;
    switch (command) {
    case cmd::RecordNext:
        moved = isamnext(db, idx);
        if (moved != 1) isamlast(db, idx);
        break;
    case cmd::RecordPrevious:
        moved = isamprev(db, idx);
        if (moved != 1) isamfirst(db, idx);
        break;
    case cmd::RecordFirst:
        moved = isamfirst(db, idx);
        break;
    case cmd::RecordLast:
        moved = isamlast(db, idx);
        break;
    default:
        return 0;
    }
    RecordMoved(window, command, moved);
    if (moved != 1) {
        const bool atEnd = command == cmd::RecordNext || command == cmd::RecordFirst;
        Warn(atEnd ? msg::EndOfFile : msg::BeginningOfFile);
        return 0;
    }
    ControlData data;
    PrepareForRead(db, &data);
    if (ReadCurrent(db, idx, &data) != 1) return 0;
    FillForm(window, &data);
    info.changed = false;
    return 1;
}

void RecordCommand(DocumentWindow* window, int command) {
    switch (command) {
    case cmd::RecordAdd:
        AddRecord(window);
        break;
    case cmd::RecordModify:
        ModifyRecord(window);
        break;
    case cmd::RecordDelete:
        DeleteRecord(window);
        break;
    case cmd::RecordClear:
        ClearRecord(window);
        break;
    case cmd::RecordSearch:
        SearchRecord(window);
        break;
    default:
        BrowseRecords(window, command);
        break;
    }
    ShowRecordPlace(window);
}

bool RecordCommandOffered(DocumentWindow* window, int command) {
    if (window == nullptr || window->info().kind != DatabaseWindow || window->info().busy) {
        return false;
    }
    const bool writable = !IsReadOnlyDatabase(window);
    switch (command) {
    case cmd::RecordAdd:
        if (window->info().changed && RecordExists(window)) window->info().changed = false;
        return writable && window->info().changed;
    case cmd::RecordModify:
    case cmd::RecordDelete:
        return writable;
    default:
        return true;
    }
}

bool IsReadOnlyDatabase(const DocumentWindow* window) {
    return window != nullptr && window->info().database != nullptr &&
           isamreadonly(window->info().database) > 0;
}
