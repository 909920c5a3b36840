/*
 * Carries out three commands on the named indexes of a database, each opening it through Database
 * and reporting problems through Fail. Defining adds one index over fields given in key order,
 * holding the ISAM handle while it defines and flushes. Listing prints every index in sorted name
 * order with its key fields. Reindexing replaces the index file with only the Physical Index and
 * Primary over the first field, then compacts the bitmap store when the database has one.
 * IndexNames and Joined are the shared helpers that give sorted names and a comma-joined escaped
 * list.
 */
#include "index_commands.h"

#include <algorithm>

#include "app/model/bitmaps/bitmap_store.h"
#include "database_access.h"
#include "field_display.h"

namespace {

// The index names of the database, sorted.
std::vector<std::string> IndexNames(IsamDatabase* db) {
    std::vector<std::string> names;
    // The list from isamindexnames ends at a null entry, and a null list itself gives no names.
    for (const char** name = isamindexnames(db); name && *name; ++name) names.emplace_back(*name);
    // std::sort compares bytes, so the order is case-sensitive; the listing test relies on it
    // giving Physical Index, Place, Primary.
    std::sort(names.begin(), names.end());
    return names;
}

std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    // Each name is escaped, and every name but the first is preceded by a comma and a blank: two
    // names A and B give "A, B", and an empty list gives an empty string.
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + Escaped(name);
    return text;
}

}  // namespace

int RunIndexDefine(const Invocation& invocation, Io& io) {
    Database db;
    std::string error;
    if (!db.Open(invocation.operands[0], Database::kChange, &error)) {
        return Fail(io, invocation, error);
    }
    const std::string& name = invocation.operands[1];
    std::vector<const char*> fields;
    for (size_t i = 2; i < invocation.operands.size(); ++i) {
        fields.push_back(invocation.operands[i].c_str());
    }
    // The field list handed to isamdefineindex ends in a null pointer; the pointers point into
    // invocation.operands, which outlives the call.
    fields.push_back(nullptr);
    IsamDatabase* h = db.handle();
    // The handle is held from here across the define and the flush, and both return paths below
    // release it.
    isamhold(h);
    const int defined = isamdefineindex(h, name.c_str(), fields.data());
    // The failure text is built right after the define and before the flush runs, so it describes
    // the define step.
    const std::string failure = IsamChangeFailure("Index failed");
    // A flush failure is reported only when the define itself succeeded; when the define failed,
    // its own failure below is returned instead.
    if (isamflush(h) != 1 && defined == 1) {
        isamrelease(h);
        return Fail(io, invocation, IsamChangeFailure("the index cannot be written"));
    }
    isamrelease(h);
    return defined == 1 ? kExitOk : Fail(io, invocation, failure);
}

int RunIndexList(const Invocation& invocation, Io& io) {
    Database db;
    std::string error;
    if (!db.Open(invocation.operands[0], Database::kRead, &error)) {
        return Fail(io, invocation, error);
    }
    for (const std::string& name : IndexNames(db.handle())) {
        IsamIndex* idx = db.Index(name, &error);
        if (idx == nullptr) return Fail(io, invocation, error);
        std::vector<std::string> keys;
        // The Physical Index has no key fields, so its line is the bare name with no colon.
        if (name != kIsamPhysicalIndex) {
            for (const char** field = isamindexfields(db.handle(), idx); field && *field; ++field) {
                keys.emplace_back(*field);
            }
        }
        // A line looks like "Place: City, First_name".
        io.out << Escaped(name) << (keys.empty() ? "" : ": ") << Joined(keys) << "\n";
    }
    // A problem the database found with its indexes is reported only after the whole listing has
    // been printed, and it makes the exit a failure.
    if (!db.indexProblem().empty()) return Fail(io, invocation, db.indexProblem());
    return kExitOk;
}

int RunReindex(const Invocation& invocation, Io& io) {
    Database db;
    std::string error;
    if (!db.Open(invocation.operands[0], Database::kRepair, &error)) {
        return Fail(io, invocation, error);
    }
    // Primary is built over the first field, so a database with no fields cannot be reindexed.
    if (db.fieldCount() == 0) return Fail(io, invocation, "the database has no fields");
    IsamDatabase* h = db.handle();
    std::vector<std::string> dropped;
    // The names to drop are collected before the index file is cleared, since afterwards only the
    // two kept indexes are left to list.
    for (const std::string& name : IndexNames(h)) {
        if (name != kIsamPhysicalIndex && name != kPrimaryIndex) dropped.push_back(name);
    }
    // A new index file with the Physical Index and Primary over the first field, as the Reindex
    // command leaves it.
    const char* primary[] = {db.fieldNames().front().c_str(), nullptr};
    // The new file is built beside the old one; a failure leaves the database as it was.
    if (isamclearindexes(h, kIndexBlockSize, 1) != 1 ||
        isamdefineindex(h, kPrimaryIndex, primary) != 1 || isamflush(h) != 1) {
        // Clearing, defining Primary and flushing run in that order and stop at the first that
        // does not return 1.
        return Fail(io, invocation,
                    IsamFailure("Re-Index failed") + "; the index file was left as it was");
    }
    io.out << "indexes now: " << Joined(IndexNames(h)) << "\n";
    if (!dropped.empty()) io.out << "dropped: " << Joined(dropped) << "\n";
    if (!db.hasBitmapStore()) return kExitOk;
    std::string failure;
    // Only the first message from the compaction is kept for the failure text; later ones are
    // ignored.
    const bool compacted = CompactBitmapStore(db.files().store, [&](const std::string& text) {
        if (failure.empty()) failure = text;
    });
    // The new index file is already flushed here, so the message says the indexes stand although
    // the store was not compacted.
    if (!compacted) {
        return Fail(io, invocation,
                    "the indexes were rebuilt but the bitmap store was not "
                    "compacted: " +
                        failure);
    }
    io.out << "bitmap store compacted; the old one is " << BitmapStoreBackupName(db.files().store)
           << "\n";
    return kExitOk;
}
