/*
 * Checks a database's files and prints what it finds. First, opening the database undoes any
 * change a crash left half made. Then the definition, the data file, the index tree and, when
 * wanted or present, the bitmap store are each checked in turn, adding summary lines and problems
 * to one Report. Lines are printed first and problems after, and the problems alone decide the
 * exit code.
 */
#include "check_command.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "app/model/bitmaps/file_io.h"
#include "app/model/bitmaps/store_format.h"
#include "app/model/definitions/file_names.h"
#include "app/model/definitions/form_fields.h"
#include "app/model/definitions/layout_file.h"
#include "base/little_endian.h"
#include "engine/cbt/check.h"
#include "engine/isam/isamcheck.h"
#include "database_access.h"

namespace {

// "1 picture", "2 pictures".
std::string Count(int64_t n, const std::string& what) {
    // Any n other than 1 takes the plural, so Count(0, "leaf") gives "0 leaves".
    if (n == 1) return "1 " + what;
    // Plurals of the words used here: entry, index, leaf, branch.
    std::string plural = what;
    // "free entry" becomes "free entries", "index" "indexes", "branch" "branches", "leaf"
    // "leaves"; other words add "s".
    if (plural.ends_with("y")) {
        plural.replace(plural.size() - 1, 1, "ies");
    } else if (plural.ends_with("x") || plural.ends_with("ch")) {
        plural += "es";
    } else if (plural.ends_with("f")) {
        plural.replace(plural.size() - 1, 1, "ves");
    } else {
        plural += "s";
    }
    return std::to_string(n) + " " + plural;
}

struct Report {
    std::vector<std::string> lines;
    std::vector<std::string> problems;
};

// The field count in the data file's header, or -1 when it cannot be read.
int DataFieldCount(const std::string& path) {
    // Bytes 2 and 3 of the header hold the field count as a little-endian 16-bit number; a file
    // that cannot be opened or is too short gives -1.
    File file = OpenFile(path, "rb");
    uint8_t header[4];
    if (!file || !ReadAt(file.get(), 0, header, sizeof header)) return -1;
    return GetI16(header + 2);
}

// Whether the definition asks for a bitmap store.
bool CheckDefinition(const DatabaseFileNames& files, Report* report) {
    Layout layout;
    const LayoutFileStatus status = ReadLayoutFile(files.definition, &layout);
    // Without a layout, none of the fields are known and no store is asked for; the store is then
    // checked only if its file exists.
    if (!status.ok()) {
        report->problems.push_back("definition: " + status.text);
        return false;
    }
    std::vector<LayoutRecord> fields;
    std::string error;
    // A FieldsById failure is reported, but the summary line is still written with whatever fields
    // it produced.
    if (!FieldsById(layout, &fields, &error)) {
        report->problems.push_back("definition: " + error);
    }
    report->lines.push_back("definition    " + files.definition + ": " +
                            Count(int64_t(layout.controls.size()), "control") + ", " +
                            Count(int64_t(fields.size()), "field"));
    const int count = DataFieldCount(files.data);
    // Compared only when both counts are known, so an unreadable header or no fields skips it.
    // With 12 fields and a header of 11 this reports "definition: 12 fields, the data file 11".
    if (count >= 0 && !fields.empty() && count != static_cast<int>(fields.size())) {
        report->problems.push_back("definition: " + std::to_string(fields.size()) +
                                   " fields, the data file " + std::to_string(count));
    }
    // True when at least one field is a bitmap.
    return std::any_of(fields.begin(), fields.end(), [](const LayoutRecord& field) {
        return KindOfField(field) == FieldKind::kBitmap;
    });
}

void CheckStore(const std::string& store, Report* report) {
    File file = OpenFile(store, "rb");
    if (!file) {
        report->problems.push_back("bitmap store: " + store + " cannot be read");
        return;
    }
    int pictures = 0;
    int free = 0;
    std::set<int32_t> identifiers;
    int64_t end = 0;
    const int walked = WalkStore(
        file.get(),
        [&](const StoreEntry& entry) {
            // An inUse of 1 makes the entry a picture; any other value counts as free.
            if (entry.header.inUse != 1) {
                ++free;
            } else if (++pictures, !identifiers.insert(entry.header.identifier).second) {
                report->problems.push_back("bitmap store: two pictures under the identifier " +
                                           std::to_string(entry.header.identifier));
            }
            return false;
        },
        &end);
    const int64_t size = FileSize(file.get());
    // When the walk fails, end is not compared. Otherwise, any bytes between the end of the last
    // entry and the file size are reported.
    if (walked < 0) {
        report->problems.push_back("bitmap store: " + store + " cannot be read");
    } else if (end != size) {
        report->problems.push_back("bitmap store: the entries end at byte " + std::to_string(end) +
                                   " of " + std::to_string(size) + "; the rest is no entry");
    }
    report->lines.push_back("bitmap store  " + store + ": " + Count(pictures, "picture") + ", " +
                            Count(free, "free entry"));
}

}  // namespace

int RunCheck(const Invocation& invocation, Io& io) {
    const std::string& name = invocation.operands[0];
    const DatabaseFileNames files = DatabaseFileNamesOf(name);
    Report report;
    // A change left half made by a crash is undone by opening the database, as every command
    // does; the files are checked as they are afterwards.
    if (isamchangeleft(name.c_str())) {
        // Opening is what undoes the change, so the handle is closed straight away.
        IsamDatabase* db = isamopen(name.c_str());
        report.lines.push_back(db != nullptr ? "an interrupted change was undone"
                                             : IsamFailure("an interrupted change cannot be undone"));
        if (db != nullptr) isamclose(db);
    }
    // The definition goes first, so its lines and problems come before the data file's.
    const bool definitionHasPictures = CheckDefinition(files, &report);

    const IsamCheckResult database = isamcheck(name.c_str());
    report.lines.push_back("data file     " + files.data + ": " +
                           Count(database.records, "record") + ", " +
                           Count(database.freeblocks, "free block") + " (" +
                           std::to_string(database.untracked.size()) + " not reused)");
    // Keys in the index tree are ordered with isamcompare.
    const CbtCheckResult tree = cbtcheck(files.index.c_str(), isamcompare);
    report.lines.push_back(
        "index file    " + files.index + ": " + Count(database.indexes, "index") + ", " +
        Count(int64_t(tree.entries.size()), "entry") + " in a tree of height " +
        std::to_string(tree.height) + " (" + Count(tree.leaves, "leaf") + ", " +
        Count(tree.branches, "branch") + ", " + Count(tree.freeBlocks, "free block") + ")");
    // The tree checker's findings are among the database checker's.
    report.problems.insert(report.problems.end(), database.problems.begin(),
                           database.problems.end());

    std::error_code ignored;
    // Checked when the definition wants pictures, even if the store is missing, which is then
    // reported as unreadable, or when a store exists without any bitmap field. An error from
    // exists counts as not existing.
    if (definitionHasPictures || std::filesystem::exists(files.store, ignored)) {
        CheckStore(files.store, &report);
    }
    for (const std::string& line : report.lines) io.out << line << "\n";
    for (const std::string& problem : report.problems) io.out << "problem: " << problem << "\n";
    // Only a run with no problem prints "ok" and returns kExitOk.
    if (report.problems.empty()) {
        io.out << "ok\n";
        return kExitOk;
    }
    const size_t n = report.problems.size();
    // With two problems the message handed to Fail reads "2 problems found in" followed by the
    // data file's path.
    return Fail(io, invocation, Count(int64_t(n), "problem") + " found in " + files.data);
}
