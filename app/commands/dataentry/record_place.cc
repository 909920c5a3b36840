/*
 * Keeps each database window's status-line place text in step with record counts and moves.
 * RecordsChanged adjusts or recounts the stored count and forgets the place and the Find count.
 * RecordMoved derives the place from the navigation command and its ISAM result. ShowRecordPlace
 * counts the place only when it is unknown for a stored record, brings the table along, and
 * rebuilds the text. All three return at once unless the window is a database window with an open
 * database; the text is stored in the window's info and the MDI client repaints the status line
 * from it.
 */
#include "record_place.h"

#include "app/model/records/record_count.h"
#include "app/model/strings/string_table.h"
#include "app/windows/app_state.h"
#include "app/windows/commands.h"
#include "app/windows/document_window.h"
#include "app/windows/mdi_client.h"
#include "engine/isam/isam.h"
#include "table_view.h"

namespace {

// Value of recordMode while the form shows a record read from the database; table_view.cc declares
// the same value.
constexpr int16_t kStoredRecord = 2;

// Guard shared by all three public functions: null windows, other window kinds, and database
// windows without an open database are ignored.
bool HasDatabase(const DocumentWindow* window) {
    return window != nullptr && window->info().kind == DatabaseWindow &&
           window->info().database != nullptr;
}

// Finds the index's name by asking for the index of each listed name and comparing pointers; when
// no listed name yields idx, or the list is null, the result is empty and the text gets no index
// part.
std::string IndexName(IsamDatabase* db, IsamIndex* idx) {
    const char** names = isamindexnames(db);
    for (; names != nullptr && *names != nullptr; ++names) {
        if (isamgetindex(db, *names) == idx) return *names;
    }
    return {};
}

std::string PlaceText(const ChildInfo& info) {
    std::string text;
    const int32_t n = info.recordCount;
    // A negative count means unknown (no current index when it was counted) and gives an empty
    // text.
    if (n < 0) return text;
    // The "n of N" form needs both a stored record and a known place; a stored record whose place
    // is 0 falls back to the count form. E.g. recordNumber 12, count 36, index Primary gives "12
    // of 36 - Primary".
    if (info.recordMode == kStoredRecord && info.recordNumber > 0) {
        text = StringText(msg::RecordOfRecords, {info.recordNumber, n});
    } else if (n == 0) {
        text = StringText(msg::NoRecords);
    } else {
        text = CountedText(n, msg::OneRecord, msg::Records);
    }
    const std::string index = IndexName(info.database, info.currentIndex);
    if (!index.empty()) text += " - " + index;
    // findMatches of -1 means no Find count is kept; RecordsChanged resets it to that.
    if (info.findMatches >= 0) text += " - " + std::to_string(info.findMatches) + " found";
    return text;
}

// Stores the text on the window rather than painting it; the status line reads it when repainted,
// and the repaint is asked for only when an MDI client exists.
void ShowPlaceText(DocumentWindow* window) {
    window->info().recordPlace = PlaceText(window->info());
    if (appState.mdiClient) appState.mdiClient->repaintStatusLine();
}

}  // namespace

void RecordsChanged(DocumentWindow* window, int added) {
    if (!HasDatabase(window)) return;
    ChildInfo& info = window->info();
    // An added of kRecount, or a count already unknown, forces a full count with the current
    // index; otherwise the delta is applied and clamped at zero, so a Delete on a count of 0 stays
    // 0. Without a current index the count becomes -1.
    if (added == kRecount || info.recordCount < 0) {
        info.recordCount = info.currentIndex != nullptr
                               ? CountRecords(info.database, info.currentIndex)
                               : -1;
    } else {
        info.recordCount = std::max(0, info.recordCount + added);
    }
    // After any change the place and the Find count are unknown; ShowRecordPlace counts the place
    // again.
    info.recordNumber = 0;
    info.findMatches = -1;
    // Only schedules the table reload, so a run of changes such as an import reloads once;
    // ShowRecordPlace forces a pending reload.
    if (RecordTable* table = TableOf(window)) table->records()->reloadSoon();
    ShowPlaceText(window);
}

// result 1 means the ISAM move succeeded; places are 1-based and 0 means unknown. E.g. with count
// 36 and place 12, a successful Next gives 13, a failed Next gives 36, and a successful Previous
// from an unknown place stays 0.
void RecordMoved(DocumentWindow* window, int command, int result) {
    if (!HasDatabase(window)) return;
    ChildInfo& info = window->info();
    int32_t& number = info.recordNumber;
    const int32_t count = info.recordCount;
    switch (command) {
    case cmd::RecordFirst:
        number = result == 1 ? 1 : 0;
        break;
    case cmd::RecordLast:
        number = result == 1 ? count : 0;
        break;
    case cmd::RecordNext:
        // Off the end the command goes to the last record.
        number = result != 1 ? count : (number > 0 ? number + 1 : 0);
        break;
    case cmd::RecordPrevious:
        // Before the start it goes to the first.
        number = result != 1 ? (count > 0 ? 1 : 0) : (number > 0 ? number - 1 : 0);
        break;
    default:
        number = 0;
        break;
    }
    // Keeps every result within 1..count or unknown: a Next from 36 when the count said 36 gives
    // 37 and becomes 0, and a negative count leaves the place unknown.
    if (count < 0 || number > count || number < 0) number = 0;
}

void ShowRecordPlace(DocumentWindow* window) {
    if (!HasDatabase(window)) return;
    ChildInfo& info = window->info();
    // The walk from the current record runs only when its result would be shown: a stored record,
    // an unknown place, a positive count and a current index. A negative result is stored as 0.
    if (info.recordMode == kStoredRecord && info.recordNumber <= 0 && info.recordCount > 0 &&
        info.currentIndex != nullptr) {
        info.recordNumber = std::max(
            0, PlaceOfCurrent(info.database, info.currentIndex, info.recordCount));
    }
    // The pending reload runs before followForm so the selection is set in the reloaded rows.
    if (RecordTable* table = TableOf(window)) {
        table->records()->reloadIfPending();
        table->followForm();
    }
    ShowPlaceText(window);
}
