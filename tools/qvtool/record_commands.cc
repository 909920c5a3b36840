/*
 * Carries out the info, list, find, add and delete commands, each on a database it opens itself:
 * read-only for info, list and find, and for change for add and delete. Where a command needs an
 * index it takes the one --index names, Primary by default. Searches move the ISAM handle's
 * position with isamfind, isamprev and isamnext, checking each call for 1 before reading the
 * record there. An add or delete counts as done only once isamflush returns 1.
 */
#include "record_commands.h"

#include <algorithm>
#include <filesystem>

#include "app/model/bitmaps/bitmap_store.h"
#include "app/model/records/field_strings.h"
#include "engine/cbt/cbt.h"
#include "database_access.h"
#include "field_display.h"
#include "record_input.h"

namespace {

// The label, the path and its size in bytes; any error from file_size prints "(missing)".
std::string FileLine(const char* what, const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    std::string line = std::string(what) + path;
    line += error ? " (missing)" : " (" + std::to_string(size) + " bytes)";
    return line + "\n";
}

// The index that `--index` names, Primary without it.
IsamIndex* ChosenIndex(Database& db, const Invocation& invocation, std::string* error) {
    return db.Index(invocation.Value("--index", kPrimaryIndex), error);
}

// The key fields of `idx` as positions in the record.
std::vector<size_t> KeyFields(Database& db, IsamIndex* idx) {
    // Index field names that are not among the database's fields are skipped, and a null list
    // gives none, so the result can be shorter than the index's key.
    std::vector<size_t> positions;
    const std::vector<std::string>& names = db.fieldNames();
    for (const char** name = isamindexfields(db.handle(), idx); name && *name; ++name) {
        auto field = std::find(names.begin(), names.end(), *name);
        if (field != names.end()) positions.push_back(static_cast<size_t>(field - names.begin()));
    }
    return positions;
}

// Equal as the index orders them: letters without regard to case.
bool SameValue(const std::string& a, const std::string& b) {
    // A result of 0 means equal: "alan" and "ALAN" give 0.
    return cbtcompare(reinterpret_cast<const uint8_t*>(a.data()), static_cast<uint16_t>(a.size()),
                      reinterpret_cast<const uint8_t*>(b.data()),
                      static_cast<uint16_t>(b.size())) == 0;
}

// The values typed for whole records, as field strings.
bool StoredValues(const Database& db, const std::vector<std::string>& typed,
                  std::vector<std::string>* stored, std::string* error) {
    // Value i converts by the kind and name of field i, so callers must check the value count
    // first; the first value that does not fit stops the conversion with its message.
    stored->assign(typed.size(), std::string());
    for (size_t i = 0; i < typed.size(); ++i) {
        if (!TypedField(db.kinds()[i], db.fieldNames()[i], typed[i], &(*stored)[i], error)) {
            return false;
        }
    }
    return true;
}

std::vector<const char*> FieldPointers(const std::vector<std::string>& fields) {
    std::vector<const char*> pointers;
    // The pointers are into the strings of `fields`, which must outlive every use of them.
    for (const std::string& field : fields) pointers.push_back(field.c_str());
    return pointers;
}

}  // namespace

int RunInfo(const Invocation& invocation, Io& io) {
    Database db;
    std::string error;
    if (!db.Open(invocation.operands[0], Database::kRead, &error)) {
        return Fail(io, invocation, error);
    }
    const DatabaseFileNames& files = db.files();
    io.out << FileLine("definition    ", files.definition);
    io.out << FileLine("data file     ", files.data);
    io.out << FileLine("index file    ", files.index);
    if (db.hasBitmapStore()) io.out << FileLine("bitmap store  ", files.store);

    // Counts by stepping the Physical Index while each call returns 1; a missing index leaves -1,
    // and any end but kIsamAfterLast fails as a counting error.
    IsamIndex* physical = db.Index(kIsamPhysicalIndex, &error);
    int records = 0;
    int result = physical == nullptr ? -1 : isamfirst(db.handle(), physical);
    for (; result == 1; result = isamnext(db.handle(), physical)) ++records;
    if (result != kIsamAfterLast) {
        return Fail(io, invocation, IsamFailure("cannot count the records"));
    }
    io.out << "records       " << records << "\n";

    io.out << "fields        " << db.fieldCount() << "\n";
    for (int i = 0; i < db.fieldCount(); ++i) {
        io.out << "  " << i << "  " << Escaped(db.fieldNames()[i]) << "  ("
               << KindName(db.kinds()[i]) << ")\n";
    }
    if (!db.definitionProblem().empty()) {
        io.out << "  (every field taken as text: " << db.definitionProblem() << ")\n";
    }
    std::vector<std::string> names;
    for (const char** name = isamindexnames(db.handle()); name && *name; ++name) {
        names.emplace_back(*name);
    }
    std::sort(names.begin(), names.end());
    io.out << "indexes       " << names.size() << "\n";
    for (const std::string& name : names) {
        IsamIndex* idx = db.Index(name, &error);
        if (idx == nullptr) return Fail(io, invocation, error);
        io.out << "  " << Escaped(name) << ":";
        if (name == kIsamPhysicalIndex) {
            io.out << " the records in stored order\n";
            continue;
        }
        for (size_t position : KeyFields(db, idx)) {
            io.out << " " << Escaped(db.fieldNames()[position]);
        }
        io.out << "\n";
    }
    // An index problem fails the command only after the whole listing is written, so the output is
    // complete but the status is not 0.
    if (!db.indexProblem().empty()) return Fail(io, invocation, db.indexProblem());
    return kExitOk;
}

int RunList(const Invocation& invocation, Io& io) {
    if (invocation.Has("--csv") && invocation.Has("--tsv")) {
        return UsageError(io, invocation, "--csv and --tsv exclude each other");
    }
    const RowFormat format = invocation.Has("--csv")   ? RowFormat::kCsv
                             : invocation.Has("--tsv") ? RowFormat::kTsv
                                                       : RowFormat::kPlain;
    Database db;
    std::string error;
    if (!db.Open(invocation.operands[0], Database::kRead, &error)) {
        return Fail(io, invocation, error);
    }
    IsamIndex* idx = ChosenIndex(db, invocation, &error);
    if (idx == nullptr) return Fail(io, invocation, error);
    // The header goes out before the walk, so a walk that fails part-way leaves the header and the
    // earlier rows already written.
    io.out << FormatRow(format, db.fieldNames());
    const bool walked = db.ForEach(
        idx,
        [&](const std::vector<std::string>& record) {
            io.out << FormatRow(format, ShownRecord(db.kinds(), record));
            return true;
        },
        &error);
    return walked ? kExitOk : Fail(io, invocation, error);
}

bool ForEachMatch(Database& db, IsamIndex* idx, const std::string& indexName,
                  const std::vector<std::string>& typed,
                  const std::function<void(const std::vector<std::string>&)>& visit,
                  std::string* error) {
    // Only the first typed.size() key fields are searched: on the Place index (City, First_name),
    // "boston" alone searches City, and "Boston" "alan" searches both.
    const std::vector<size_t> keys = KeyFields(db, idx);
    if (typed.size() > keys.size()) {
        *error = "the index " + indexName + " has " + std::to_string(keys.size()) +
                 " key fields, " + std::to_string(typed.size()) + " values given";
        return false;
    }
    // A record whose first key fields hold the values; the rest of the search key is empty, so
    // that it sorts before every such record.
    std::vector<std::string> search(static_cast<size_t>(db.fieldCount()));
    for (size_t i = 0; i < typed.size(); ++i) {
        if (!TypedField(db.kinds()[keys[i]], db.fieldNames()[keys[i]], typed[i], &search[keys[i]],
                        error)) {
            return false;
        }
    }
    auto matches = [&](const std::vector<std::string>& record) {
        for (size_t i = 0; i < typed.size(); ++i) {
            if (!SameValue(record[keys[i]], search[keys[i]])) return false;
        }
        return true;
    };
    // The matching records stand together in the index. The find stops on the first record
    // equal in every field, or after the records with its key; so from where it stops, step
    // back to the first match, then go forward.
    IsamDatabase* h = db.handle();
    std::vector<const char*> fields = FieldPointers(search);
    int at = isamfind(h, idx, fields.data());
    // Found and found-after leave the index on a record; past the end the last record is tested,
    // and before the start the first.
    if (at == kIsamFound || at == kIsamFoundAfter) {
        at = kIsamOnRecord;
    } else if (at == kIsamAfterLast) {
        at = isamlast(h, idx);
    } else if (at == kIsamBeforeFirst) {
        at = isamfirst(h, idx);
    }
    std::vector<std::string> record;
    // The matching run, if any, ends just before where the find stopped, so when this record does
    // not match only the one before it can; if that one fails too, nothing matched, which is not
    // an error. With "Al" on Primary, a find stopping on alan tests alan, then Ada, and visits
    // nothing.
    if (at == 1) at = db.ReadCurrent(idx, &record);
    if (at == 1 && !matches(record)) {
        at = isamprev(h, idx);
        if (at == 1) at = db.ReadCurrent(idx, &record);
        if (at == 1 && !matches(record)) at = kIsamBeforeFirst;
    }
    if (at == 1) {
        // Steps back while records match, ending on a non-matching record (at stays 1), before the
        // first record, or on an error.
        while ((at = isamprev(h, idx)) == 1 && (at = db.ReadCurrent(idx, &record)) == 1 &&
               matches(record)) {
        }
        if (at == 1) {
            at = isamnext(h, idx);
        } else if (at == kIsamBeforeFirst) {
            at = isamfirst(h, idx);
        }
        // Example, ALAN on Primary (Ada, alan, Alan, Grace): the backward walk stops on Ada,
        // isamnext moves to alan, and alan and Alan are visited before Grace ends the walk.
        while (at == 1 && (at = db.ReadCurrent(idx, &record)) == 1 && matches(record)) {
            visit(record);
            at = isamnext(h, idx);
        }
    }
    // Only -1 is an error; any other end is the normal end of the search.
    if (at == -1) {
        *error = IsamFailure("cannot search the index");
        return false;
    }
    return true;
}

int RunFind(const Invocation& invocation, Io& io) {
    Database db;
    std::string error;
    if (!db.Open(invocation.operands[0], Database::kRead, &error)) {
        return Fail(io, invocation, error);
    }
    IsamIndex* idx = ChosenIndex(db, invocation, &error);
    if (idx == nullptr) return Fail(io, invocation, error);
    const std::vector<std::string> typed(invocation.operands.begin() + 1,
                                         invocation.operands.end());
    int found = 0;
    const bool searched = ForEachMatch(
        db, idx, invocation.Value("--index", kPrimaryIndex), typed,
        [&](const std::vector<std::string>& record) {
            // The header row is written only before the first match, so a search that finds
            // nothing writes no output and fails with "no record found".
            if (found++ == 0) io.out << FormatRow(RowFormat::kPlain, db.fieldNames());
            io.out << FormatRow(RowFormat::kPlain, ShownRecord(db.kinds(), record));
        },
        &error);
    if (!searched) return Fail(io, invocation, error);
    if (found == 0) return Fail(io, invocation, "no record found");
    return kExitOk;
}

int RunAdd(const Invocation& invocation, Io& io) {
    Database db;
    std::string error;
    if (!db.Open(invocation.operands[0], Database::kChange, &error)) {
        return Fail(io, invocation, error);
    }
    RecordInput input;
    const std::vector<std::string> values(invocation.operands.begin() + 1,
                                          invocation.operands.end());
    if (!MakeRecordInput(db, values, true, &input, &error) || !AddRecord(db, input, &error)) {
        return Fail(io, invocation, error);
    }
    if (isamflush(db.handle()) != 1) {
        return Fail(io, invocation, IsamChangeFailure("cannot write the record"));
    }
    return kExitOk;
}

int RunDelete(const Invocation& invocation, Io& io) {
    Database db;
    std::string error;
    if (!db.Open(invocation.operands[0], Database::kChange, &error)) {
        return Fail(io, invocation, error);
    }
    IsamIndex* idx = ChosenIndex(db, invocation, &error);
    if (idx == nullptr) return Fail(io, invocation, error);
    const std::vector<std::string> typed(invocation.operands.begin() + 1,
                                         invocation.operands.end());
    std::vector<std::string> stored;
    // The record to delete must equal the values in every field, which is why the count is checked
    // and only kIsamFound, not found-after, counts as found.
    if (!db.FitsFieldCount(typed.size(), &error)) return Fail(io, invocation, error);
    if (!StoredValues(db, typed, &stored, &error)) return Fail(io, invocation, error);
    std::vector<const char*> fields = FieldPointers(stored);
    const int found = isamfind(db.handle(), idx, fields.data());
    if (found == -1) return Fail(io, invocation, IsamFailure("cannot search the index"));
    if (found != kIsamFound) return Fail(io, invocation, "no record equals the given values");
    std::vector<std::string> record;
    // Read before deleting, so that its picture identifiers are still known afterwards.
    if (db.ReadCurrent(idx, &record) != 1) {
        return Fail(io, invocation, IsamFailure("cannot read the record"));
    }
    if (isamdelete(db.handle(), idx) != 1) {
        // Built before the flush that follows, so that it reports the delete's failure.
        const std::string failure = IsamChangeFailure("cannot delete the record");
        isamflush(db.handle());
        return Fail(io, invocation, failure);
    }
    if (isamflush(db.handle()) != 1) {
        return Fail(
            io, invocation,
            IsamChangeFailure("the record was deleted but the index file cannot be written"));
    }
    // The record's pictures go too, unless another record holds them.
    std::vector<int32_t> kept;
    // Identifiers the remaining records hold; the record is already deleted and flushed, so
    // failures from here on say the pictures were kept.
    if (!db.PictureIdentifiers(&kept, &error)) {
        return Fail(io, invocation, "the record was deleted, its pictures kept: " + error);
    }
    std::vector<int32_t> released;
    for (size_t i = 0; i < record.size(); ++i) {
        // Only bitmap fields hold identifiers, and 0 is no picture; an identifier that another
        // record still holds stays in the store.
        const int32_t id = db.kinds()[i] == FieldKind::kBitmap ? BitmapIdentifier(record[i]) : 0;
        if (id != 0 && std::find(kept.begin(), kept.end(), id) == kept.end()) {
            released.push_back(id);
        }
    }
    if (released.empty()) return kExitOk;
    std::string failure;
    // Only the first failure reported is kept for the message.
    ReleaseBitmaps(db.files().store, released, [&](const std::string& text) {
        if (failure.empty()) failure = text;
    });
    if (failure.empty()) return kExitOk;
    return Fail(io, invocation, "the record was deleted, its pictures kept: " + failure);
}
