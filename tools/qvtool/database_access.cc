/*
 * Turns a database name into the paths of its files, opens the database through the ISAM layer and
 * reads its field names, then takes each field's kind from the definition beside it when that
 * definition reads and matches. Open decides by the use asked for which problems refuse the open.
 * A read or repair open keeps an unusable index file as text in indexProblem_. A change open
 * refuses it, and also refuses a definition that exists but gives no kinds and any problem
 * isamcheck reports. ReadCurrent reads one record under an ISAM hold, ForEach walks an index with
 * it, and PictureIdentifiers walks the Physical Index to collect bitmap identifiers.
 */
#include "database_access.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>

#include "app/model/definitions/database_files.h"
#include "app/model/definitions/file_names.h"
#include "app/model/definitions/form_fields.h"
#include "app/model/definitions/layout_file.h"
#include "app/model/records/field_strings.h"
#include "engine/isam/isamcheck.h"
#include "engine/isam/names.h"

namespace {

// The name is freed with delete[] on every path, so it must come from new[]; a null name gives the
// fallback.
std::string Owned(char* name, const std::string& fallback) {
    std::unique_ptr<char[]> owned(name);
    return owned ? std::string(owned.get()) : fallback;
}

}  // namespace

DatabaseFileNames DatabaseFileNamesOf(const std::string& name) {
    DatabaseFileNames files;
    // The definition and store names are built here and fitted to the host by HostFileName; for
    // "B.DB" the definition is B.qv.
    files.definition = HostFileName(ReplaceExtension(name, ".qv"));
    // The ISAM layer names its own two files; a name it cannot build is reported when the
    // database is opened.
    files.data = Owned(datafilename(name.c_str()), ReplaceExtension(name, ".DB"));
    files.index = Owned(indexfilename(name.c_str()), ReplaceExtension(name, ".IDX"));
    files.store = HostFileName(ReplaceExtension(name, ".qvn"));
    return files;
}

// Every other class, static and edit among them, counts as text; a button is a check box whatever
// its style, so callers pass only records IsFieldControl accepted.
FieldKind KindOfField(const LayoutRecord& record) {
    if (SameClassName(record.className, kBitmapClass)) return FieldKind::kBitmap;
    if (SameClassName(record.className, kButtonClass)) return FieldKind::kCheckBox;
    return FieldKind::kText;
}

// kText breaks out to the shared return, so a value outside the enum also reads as text.
const char* KindName(FieldKind kind) {
    switch (kind) {
        case FieldKind::kCheckBox: return "check box";
        case FieldKind::kBitmap: return "bitmap";
        case FieldKind::kText: break;
    }
    return "text";
}

bool FieldsById(const Layout& layout, std::vector<LayoutRecord>* fields, std::string* error) {
    // Cleared first; a false return can leave the field controls found so far in `fields`,
    // unsorted.
    fields->clear();
    for (const LayoutRecord& record : layout.controls) {
        if (IsFieldControl(record.className, record.style)) fields->push_back(record);
    }
    if (fields->empty()) {
        *error = "Could not save the layout. No data fields exist.";
        return false;
    }
    if (fields->size() > kMaxDatabaseFields) {
        *error = "the definition has " + std::to_string(fields->size()) +
                 " fields; a database holds at most " + std::to_string(kMaxDatabaseFields);
        return false;
    }
    // stable_sort keeps equal ids in layout order. Ids 101, 100, 102 sort to 100, 101, 102 and
    // pass; a duplicate such as 100, 100, 101 fails below at i = 1, where 100 is not 101.
    std::stable_sort(
        fields->begin(), fields->end(),
        [](const LayoutRecord& a, const LayoutRecord& b) { return a.controlId < b.controlId; });
    for (size_t i = 0; i < fields->size(); ++i) {
        // Position i must hold id FIRST_FIELD_ID + i; with three fields the message names 100 to
        // 102.
        if ((*fields)[i].controlId != FIRST_FIELD_ID + i) {
            *error = "the fields are not numbered " + std::to_string(FIRST_FIELD_ID) + " to " +
                     std::to_string(FIRST_FIELD_ID + fields->size() - 1) +
                     " as a saved definition's are";
            return false;
        }
    }
    return true;
}

std::string IsamFailure(const std::string& what) {
    // isamerrno is read at the time of the call, so this must follow the failing ISAM call before
    // another ISAM call changes it.
    return what + ": " + isamerrmsg(isamerrno);
}

std::string IsamChangeFailure(const std::string& what) {
    // After these a change may have been made in part: a file that cannot be read or written,
    // a failure in the cbt layer, out of memory.
    const bool inPart =
        isamerrno == kIsamErrFile || isamerrno == kIsamErrCbt || isamerrno == kIsamErrMemory;
    // The hint is added only for those three codes; any other error reads as IsamFailure alone.
    return IsamFailure(what) +
           (inPart ? " (the database may be changed in part: qvtool check)" : "");
}

Database::~Database() {
    // db_ stays null after a failed Open, so only a database that opened is closed.
    if (db_ != nullptr) isamclose(db_);
}

bool Database::Open(const std::string& name, Use use, std::string* error) {
    // Set before opening, so every error below can name the data file.
    files_ = DatabaseFileNamesOf(name);
    db_ = isamopen(name.c_str());
    if (db_ == nullptr) {
        // A non-empty FileOpenProblem names a problem with the data file itself; otherwise the
        // ISAM layer's message is used.
        const std::string problem = FileOpenProblem(files_.data);
        *error = problem.empty() ? IsamFailure("cannot open the database " + files_.data)
                                 : "cannot open the database " + files_.data + ": " + problem;
        return false;
    }
    // What kept the index file from being loaded; asking whether the database is read-only
    // clears it.
    const int16_t indexError = isamerrno;
    // isamreadonly gives a positive errno value for a read-only database and is asked again for
    // the message; kRead opens skip the test.
    if (use != kRead && isamreadonly(db_) > 0) {
        *error = "the database " + files_.data + " is read-only (" +
                 std::strerror(isamreadonly(db_)) + "); nothing was changed";
        return false;
    }
    if (indexError != 0) {
        // Put back so IsamFailure reports why the index file failed to load, not what the
        // read-only query left.
        isamerrno = indexError;
        indexProblem_ = IsamFailure("the index file " + files_.index + " cannot be used");
    }
    // The list ends at a null entry; a null list gives no fields.
    for (const char* const* field = isamfieldnames(db_); field && *field; ++field) {
        fieldNames_.emplace_back(*field);
    }
    // Every field starts as text; ReadDefinition replaces the kinds only when the definition
    // matches.
    kinds_.assign(fieldNames_.size(), FieldKind::kText);
    ReadDefinition();
    // kRead and kRepair opens succeed with any definition or index problem kept for the command to
    // report.
    if (use != kChange) return true;
    // Values are read by the kinds of the fields: a definition that is there but cannot tell
    // them would have check boxes and pictures stored as text.
    std::error_code ignored;
    // A missing definition is allowed: its fields stay text.
    if (!definitionProblem_.empty() && std::filesystem::exists(files_.definition, ignored)) {
        *error = definitionProblem_ + "; nothing was changed";
        return false;
    }
    if (!indexProblem_.empty()) {
        *error = indexProblem_ + " (qvtool reindex rebuilds it)";
        return false;
    }
    const IsamCheckResult check = isamcheck(name.c_str());
    if (!check.ok()) {
        *error = "the database is damaged (" + check.problems.front() +
                 "); nothing was changed (qvtool check lists every problem)";
        return false;
    }
    return true;
}

void Database::ReadDefinition() {
    Layout layout;
    // Leaves either definitionProblem_ set to the first reason the definition gives no kinds, or
    // kinds_ filled; never both.
    LayoutFileStatus status = ReadLayoutFile(files_.definition, &layout);
    std::vector<LayoutRecord> fields;
    std::error_code ignored;
    if (!status.ok()) {
        definitionProblem_ = status.text;
    } else if (!FieldsById(layout, &fields, &definitionProblem_)) {
        definitionProblem_ = files_.definition + ": " + definitionProblem_;
    } else if (fields.size() != fieldNames_.size()) {
        definitionProblem_ = "the definition " + files_.definition + " has " +
                             std::to_string(fields.size()) + " fields, the database " +
                             std::to_string(fieldNames_.size());
    } else {
        // Field i takes the kind of the record with id FIRST_FIELD_ID + i, since FieldsById
        // returned them sorted by id.
        for (size_t i = 0; i < fields.size(); ++i) kinds_[i] = KindOfField(fields[i]);
        // With a matching definition the store file is not looked at: only a bitmap field counts.
        hasBitmapStore_ =
            std::find(kinds_.begin(), kinds_.end(), FieldKind::kBitmap) != kinds_.end();
        return;
    }
    // Reached on every failure above: without usable kinds, a .qvn file beside the database
    // decides.
    hasBitmapStore_ = std::filesystem::exists(files_.store, ignored);
}

bool Database::FitsFieldCount(size_t values, std::string* error) const {
    if (values == fieldNames_.size()) return true;
    *error = "the database has " + std::to_string(fieldNames_.size()) + " fields, " +
             std::to_string(values) + (values == 1 ? " value" : " values") + " given";
    return false;
}

IsamIndex* Database::Index(const std::string& name, std::string* error) {
    IsamIndex* idx = isamgetindex(db_, name.c_str());
    if (idx != nullptr) return idx;
    *error = indexProblem_.empty() ? IsamFailure("no index " + name)
                                   : indexProblem_ + " (qvtool reindex rebuilds it)";
    return nullptr;
}

int Database::ReadCurrent(IsamIndex* idx, std::vector<std::string>* record) {
    // The length and the record are read under one hold: the data file is looked up once.
    if (isamhold(db_) != 1) return -1;
    int16_t length = 0;
    int result = isamreclen(db_, idx, &length);
    if (result == 1) {
        // Two zeroed bytes past the length; isamread is allowed length + 1 of them.
        std::vector<char> buffer(static_cast<size_t>(length) + 2, '\0');
        // One slot for each field and a null end; a slot still null after the read gives an empty
        // field.
        std::vector<const char*> fields(fieldNames_.size() + 1, nullptr);
        result = isamread(db_, idx, fields.data(), buffer.data(),
                          static_cast<uint16_t>(length + 1));
        if (result == 1) {
            // `record` is replaced only after a successful read; on failure it keeps what it held.
            record->assign(fieldNames_.size(), std::string());
            for (size_t i = 0; i < fieldNames_.size(); ++i) {
                if (fields[i] != nullptr) (*record)[i] = fields[i];
            }
        }
    }
    // Released on every path after a successful hold, failed reads included.
    isamrelease(db_);
    return result;
}

bool Database::ForEach(IsamIndex* idx,
                       const std::function<bool(const std::vector<std::string>&)>& visit,
                       std::string* error) {
    std::vector<std::string> record;
    int result = isamfirst(db_, idx);
    while (result == 1) {
        result = ReadCurrent(idx, &record);
        if (result != 1) break;
        if (!visit(record)) return true;
        result = isamnext(db_, idx);
    }
    // Passing the last record, or visit returning false above, ends the walk with true; any other
    // result from isamfirst, isamnext or ReadCurrent is an error.
    if (result == kIsamAfterLast) return true;
    *error = IsamFailure("cannot read the records");
    return false;
}

bool Database::PictureIdentifiers(std::vector<int32_t>* identifiers, std::string* error) {
    identifiers->clear();
    // The Physical Index is walked so that every record is visited.
    IsamIndex* physical = Index(kIsamPhysicalIndex, error);
    if (physical == nullptr) return false;
    return ForEach(
        physical,
        [&](const std::vector<std::string>& record) {
            for (size_t i = 0; i < record.size(); ++i) {
                // kinds_ and each record have one entry per field name, so kinds_[i] is in range;
                // only bitmap fields are asked, and 0 means no picture.
                int32_t id = kinds_[i] == FieldKind::kBitmap ? BitmapIdentifier(record[i]) : 0;
                // Kept in record order; an identifier held by two records is listed twice.
                if (id != 0) identifiers->push_back(id);
            }
            return true;
        },
        error);
}
