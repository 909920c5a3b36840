/*
 * Searches the records of a database window's current index for the find text, looking through
 * edit-field strings without regard to case. FindCommand asks for the text and field through
 * FindDialog, counts matches with a full walk, then calls FindRecord. FindRecord steps from the
 * current record in the chosen direction, wrapping once to the other end, and reads each record
 * with CurrentHolds until one matches. Both walks mark the index first and restore it when they
 * stop without a result. Both bracket the walk with isamhold and isamrelease.
 */
#include "record_find.h"

#include <QString>

#include "app/model/definitions/form_fields.h"
#include "app/model/records/control_data.h"
#include "app/model/records/record_count.h"
#include "app/model/strings/string_table.h"
#include "app/windows/commands.h"
#include "app/windows/document_window.h"
#include "app/windows/form_surface.h"
#include "app/windows/message_boxes.h"
#include "engine/isam/isam.h"
#include "platform/display_text.h"
#include "platform/form_control.h"
#include "platform/prompter.h"
#include "find_dialog.h"
#include "record_binding.h"
#include "record_menu.h"
#include "record_place.h"

namespace {

// Same value record_menu uses for a form showing a stored record.
constexpr int16_t kStoredRecord = 2;

bool Usable(const DocumentWindow* window) {
    return window != nullptr && window->info().kind == DatabaseWindow &&
           window->info().database != nullptr && window->info().currentIndex != nullptr;
}

// The searched searched: the chosen field, or every edit field of the form.
std::vector<int> SearchedSlots(DocumentWindow* window) {
    const ChildInfo& info = window->info();
    std::vector<int> searched;
    for (FormControl* control : window->surface()->controls()) {
        const int slot = FieldSlot(control->controlId());
        // A negative `findField` searches every edit field. Otherwise only the slot equal to it is
        // searched, and no slot at all if no edit control has that slot.
        if (slot < 0 || !control->isClass(kEditClass)) continue;
        if (info.findField < 0 || info.findField == slot) searched.push_back(slot);
    }
    return searched;
}

// Reads the current record of the window's index into `data`; false when none is current.
bool ReadRecord(const ChildInfo& info, ControlData* data) {
    PrepareForRead(info.database, data);
    return ReadCurrent(info.database, info.currentIndex, data) == 1;
}

bool CurrentHolds(const ChildInfo& info, const std::vector<int>& searched, ControlData* data) {
    if (!ReadRecord(info, data)) return false;
    // Only the first `count` blocks are compared, so FieldsHold skips any searched slot beyond
    // them.
    const std::vector<std::string> fields(data->blocks.begin(), data->blocks.begin() + data->count);
    return FieldsHold(fields, searched, info.findText);
}

// The number of records of the index holding the text; its position is kept.
int32_t CountMatches(DocumentWindow* window) {
    const ChildInfo& info = window->info();
    IsamDatabase* db = info.database;
    IsamIndex* idx = info.currentIndex;
    const std::vector<int> searched = SearchedSlots(window);
    // When the mark fails, the walk still runs, but the index is left wherever the walk ended.
    const bool marked = isammark(db, idx) == 1;
    isamhold(db);
    int32_t matches = 0;
    ControlData data;
    // Any result other than 1 ends the walk, whether it is the end of the index or an error.
    for (int r = isamfirst(db, idx); r == 1; r = isamnext(db, idx)) {
        if (CurrentHolds(info, searched, &data)) ++matches;
    }
    isamrelease(db);
    if (marked) isamrestore(db, idx);
    return matches;
}

// Find...: true when the user chose a direction; `forward` receives it.
bool AskFind(DocumentWindow* window, bool* forward) {
    FindDialog dialog(window);
    const int answer = CurrentPrompter().RunDialog(dialog);
    // Cancelling leaves the stored find text and field as they were.
    if (answer != FindDialog::kFindNext && answer != FindDialog::kFindPrevious) return false;
    ChildInfo& info = window->info();
    info.findText = dialog.text();
    info.findField = dialog.field();
    *forward = answer == FindDialog::kFindNext;
    // An empty text is stored but reported as false, so the next Find Next finds `findText` empty
    // and asks again.
    return !info.findText.empty();
}

}  // namespace

bool FieldsHold(const std::vector<std::string>& fields, const std::vector<int>& searched,
                const std::string& text) {
    const QString wanted = DisplayText(text);
    for (int slot : searched) {
        // Slots beyond the given fields are skipped, and with no slots nothing matches.
        if (slot < 0 || static_cast<size_t>(slot) >= fields.size()) continue;
        if (DisplayText(fields[slot]).contains(wanted, Qt::CaseInsensitive)) return true;
    }
    return false;
}

int FindRecord(DocumentWindow* window, bool forward) {
    if (!Usable(window) || window->info().findText.empty()) return 0;
    if (!MayDiscard(window)) return 0;
    ChildInfo& info = window->info();
    IsamDatabase* db = info.database;
    IsamIndex* idx = info.currentIndex;
    // The loop below is bounded by `recordCount`, so when that count is negative RecordsChanged is
    // called first.
    if (info.recordCount < 0) RecordsChanged(window);
    const std::vector<int> searched = SearchedSlots(window);
    auto* const step = forward ? isamnext : isamprev;
    auto* const restart = forward ? isamfirst : isamlast;

    const bool marked = isammark(db, idx) == 1;
    isamhold(db);
    ControlData data;
    bool found = false;
    bool wrapped = false;
    // The first step leaves the current record, so it is examined only after the wrap.
    int moved = step(db, idx);
    // Every record once, the one it started on last.
    for (int32_t seen = 0; seen < info.recordCount && !found; ++seen) {
        // For example, with records A, B and C, starting on B and going forward, C is seen first.
        // The step past C fails, restart lands on A, then the step reaches B, which is seen last.
        // A second failure after wrapping ends the search.
        if (moved != 1) {
            if (wrapped || (moved = restart(db, idx)) != 1) break;
            wrapped = true;
        }
        found = CurrentHolds(info, searched, &data);
        if (!found) moved = step(db, idx);
    }
    isamrelease(db);
    if (!found) {
        if (marked) isamrestore(db, idx);
        ShowMessageFormatted(msg::NothingFound, msg::Warning, kWarningBox, {info.findText});
        return 0;
    }
    // `data` still holds the matching record that CurrentHolds read.
    FillForm(window, &data);
    info.recordMode = kStoredRecord;
    info.changed = false;
    RecordMoved(window, cmd::RecordFind, 1);
    return 1;
}

void FindCommand(DocumentWindow* window, int command) {
    if (!Usable(window)) return;
    bool forward = command != cmd::RecordFindPrevious;
    if (command == cmd::RecordFind || window->info().findText.empty()) {
        if (!AskFind(window, &forward)) return;
        // Matches are counted only when the text was just asked for; Find Next keeps the earlier
        // count.
        window->info().findMatches = CountMatches(window);
    }
    FindRecord(window, forward);
    ShowRecordPlace(window);
}
