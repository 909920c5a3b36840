#include "database_exercise.h"

#include <filesystem>
#include <vector>

#include "fuzz_support.h"

namespace {

using Record = std::vector<std::string>;

// A record is at least its 2-byte length word in the data file, and an index entry for it at
// least 8 bytes of the index file.
int64_t MostSteps(const DatabaseFiles& files) {
    std::error_code ignored;
    const auto data = std::filesystem::file_size(files.data, ignored);
    const auto index = std::filesystem::file_size(files.index, ignored);
    return int64_t(data / 2 + index / 8) + 1;
}

// Reads the current record of `idx`; false when it cannot be read.
bool Read(IsamDatabase* db, IsamIndex* idx, Record* record) {
    static char buffer[UINT16_MAX];
    std::vector<const char*> fields(size_t(isamfieldcount(db)) + 1);
    if (isamread(db, idx, fields.data(), buffer, sizeof buffer) != 1) return false;
    record->clear();
    for (const char* f : fields) {
        if (f == nullptr) break;
        record->push_back(f);
    }
    return true;
}

// Walks `idx` from its first record forward and from its last backward, reading every record,
// and keeps a few of them.
void WalkBothWays(IsamDatabase* db, IsamIndex* idx, const DatabaseFiles& files,
                  std::vector<Record>* met) {
    const int64_t most = MostSteps(files);
    using Move = int (*)(IsamDatabase*, IsamIndex*);
    struct Way {
        Move start;
        Move step;
        int wrongEnd;  // a step never leads to the end it walks away from
    };
    const Way ways[] = {{isamfirst, isamnext, -2}, {isamlast, isamprev, -3}};
    for (const Way& way : ways) {
        int64_t steps = 0;
        int r = way.start(db, idx);
        for (; r == 1; r = way.step(db, idx)) {
            if (++steps > most) FuzzFail("a walk of an index does not end");
            Record record;
            if (Read(db, idx, &record) && met->size() < 16) met->push_back(record);
        }
        if (steps > 0 && r == way.wrongEnd) FuzzFail("a walk of an index ends at its other end");
    }
}

std::vector<std::string> IndexNames(IsamDatabase* db) {
    std::vector<std::string> names;
    if (const char** list = isamindexnames(db)) {
        for (; *list != nullptr; ++list) names.push_back(*list);
    }
    return names;
}

// A record of the database's width: the fields of `from`, missing ones empty, the first changed.
Record Shaped(IsamDatabase* db, const Record& from, const char* mark) {
    Record record(size_t(isamfieldcount(db)));
    for (size_t i = 0; i < record.size() && i < from.size(); ++i) record[i] = from[i];
    if (!record.empty()) record[0] += mark;
    return record;
}

std::vector<const char*> List(const Record& record) {
    std::vector<const char*> list;
    for (const std::string& s : record) list.push_back(s.c_str());
    list.push_back(nullptr);
    return list;
}

}  // namespace

void ExerciseDatabase(IsamDatabase* db, const DatabaseFiles& files) {
    const std::vector<std::string> names = IndexNames(db);
    std::vector<Record> met;
    for (const std::string& name : names) {
        if (IsamIndex* idx = isamgetindex(db, name.c_str())) WalkBothWays(db, idx, files, &met);
    }
    for (const std::string& name : names) {
        IsamIndex* idx = isamgetindex(db, name.c_str());
        if (idx == nullptr) continue;
        for (const Record& record : met) {
            const Record shaped = Shaped(db, record, "");
            isamfind(db, idx, List(shaped).data());
        }
        isammark(db, idx);
        isamrestore(db, idx);
    }
    IsamIndex* last = names.empty() ? nullptr : isamgetindex(db, names.back().c_str());
    const Record sample = met.empty() ? Record{} : met.front();
    isamadd(db, last, List(Shaped(db, sample, "+")).data());
    if (last != nullptr && isamfirst(db, last) == 1) {
        int16_t length;
        isamreclen(db, last, &length);
        isamupdate(db, last, List(Shaped(db, sample, std::string(300, 'u').c_str())).data());
        if (isamnext(db, last) == 1) isamdelete(db, last);
    }
    // A new index is built from every record of the data file.
    if (isamfieldcount(db) > 0) {
        const char* keyFields[] = {isamfieldnames(db)[isamfieldcount(db) - 1], nullptr};
        isamdefineindex(db, "Fuzzed", keyFields);
    }
    isamflush(db);
    std::vector<Record> again;
    for (const std::string& name : IndexNames(db)) {
        if (IsamIndex* idx = isamgetindex(db, name.c_str())) WalkBothWays(db, idx, files, &again);
    }
}

