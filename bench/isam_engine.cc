// This system's storage engine, driven through the ISAM entry points in the sequences the
// program itself uses: a save is `isamadd` or `isamupdate` and then `isamflush`; a delete is
// `isamfind` of the shown record, `isamdelete` and `isamflush`; a record is read with
// `isamreclen` and `isamread` inside one hold; a new index is defined inside a hold of the data
// file. The layer runs with the pool it starts itself: 8,192 blocks of 512 bytes.
// Every change goes through the change journal; with `durable`, every change is also made durable
// (`isamsetsync(1)`, what `qvtool --sync` does) before the save returns.
#include <array>
#include <string>
#include <vector>

#include "engine/cbt/pool.h"
#include "engine/isam/isam.h"
#include "engine/isam/isamcheck.h"
#include "engine.h"

namespace {

class IsamEngine : public Engine {
public:
    explicit IsamEngine(bool durable) : durable_(durable) {}
    ~IsamEngine() override { isamsetsync(0); }

    const char* name() const override { return durable_ ? "quorvane sync" : "quorvane"; }
    bool durable() const override { return durable_; }
    bool foldscase() const override { return true; }
    bool traffic(Traffic* t) const override {
        t->blockReads = poolstats.blockReads;
        t->blockWrites = poolstats.blockWrites;
        t->indexOpens = poolstats.fileOpens;
        t->dataOpens = isamstats.fileOpens;
        return true;
    }

    void create(const std::string& dir) override {
        path_ = dir + "/bench";
        isamsetsync(durable_ ? 1 : 0);
        const char* fields[] = {"Name", "City", "Note", nullptr};
        db_ = isamcreate(path_.c_str(), 512, fields);
        if (db_ == nullptr) die("isamcreate");
        define("Primary", {"Name"});
        check(isamclose(db_), "isamclose");
        db_ = isamopen(path_.c_str());
        if (db_ == nullptr) die("isamopen");
        check(isamhold(db_), "isamhold");
        define("CityName", {"City", "Name"});
        check(isamflush(db_), "isamflush");
        check(isamrelease(db_), "isamrelease");
        primary_ = index("Primary");
    }

    void add(const Record& record) override {
        FieldArray fields = fieldsof(record);
        check(isamadd(db_, nullptr, fields.data()), "isamadd");
        check(isamflush(db_), "isamflush");
    }

    // The program's search compares the whole form with the record found, so the whole record
    // is given; a name alone would stand on the following record.
    Record find(const Record& record) override {
        FieldArray fields = fieldsof(record);
        if (isamfind(db_, primary_, fields.data()) != kIsamFound) die("isamfind of " + record.name);
        return current(primary_);
    }

    void update(const Record& old, const Record& grown) override {
        FieldArray fields = fieldsof(old);
        if (isamfind(db_, primary_, fields.data()) != kIsamFound) die("isamfind of " + old.name);
        FieldArray changed = fieldsof(grown);
        check(isamupdate(db_, primary_, changed.data()), "isamupdate");
        check(isamflush(db_), "isamflush");
    }

    void remove(const Record& record) override {
        FieldArray fields = fieldsof(record);
        if (isamfind(db_, primary_, fields.data()) != kIsamFound) die("isamfind of " + record.name);
        check(isamdelete(db_, primary_), "isamdelete");
        check(isamflush(db_), "isamflush");
    }

    void defineindex() override {
        check(isamhold(db_), "isamhold");
        define("Note", {"Note"});
        check(isamflush(db_), "isamflush");
        check(isamrelease(db_), "isamrelease");
    }

    // The program's Reindex defines "Primary" alone again; here every index is rebuilt, as the
    // other engines rebuild every index. The flush at the end is what the next save would do.
    void reindex() override {
        check(isamrebuildindexes(db_), "isamrebuildindexes");
        check(isamflush(db_), "isamflush");
        primary_ = index("Primary");
    }

    void scan(Index which, const std::function<void(const Record&)>& visit) override {
        IsamIndex* idx = index(indexname(which));
        for (int r = isamfirst(db_, idx); r != kIsamAfterLast; r = isamnext(db_, idx)) {
            check(r, "isamnext");
            visit(current(idx));
        }
    }

    void selfcheck() override {
        check(isamflush(db_), "isamflush");
        IsamCheckResult result = isamcheck(path_.c_str());
        if (!result.ok()) die("isamcheck: " + result.problems.front());
    }

    void close() override {
        check(isamclose(db_), "isamclose");
        isamsetsync(0);
    }

private:
    using FieldArray = std::array<const char*, 3>;

    static FieldArray fieldsof(const Record& r) {
        return {r.name.c_str(), r.city.c_str(), r.note.c_str()};
    }

    [[noreturn]] void die(const std::string& call) const {
        fail(name(), call + " failed: " + isamerrmsg(isamerrno));
    }
    void check(int result, const char* call) const {
        if (result == -1) die(call);
    }

    void define(const char* index, std::vector<const char*> fields) {
        fields.push_back(nullptr);
        check(isamdefineindex(db_, index, fields.data()), "isamdefineindex");
    }

    IsamIndex* index(const char* indexName) {
        IsamIndex* idx = isamgetindex(db_, indexName);
        if (idx == nullptr) die(std::string("isamgetindex of ") + indexName);
        return idx;
    }

    // The current record of `idx`, read as the program shows it: under one hold, its length,
    // then the record into a buffer of that length and 2 bytes more.
    Record current(IsamIndex* idx) {
        check(isamhold(db_), "isamhold");
        int16_t length;
        check(isamreclen(db_, idx, &length), "isamreclen");
        buffer_.resize(size_t(length) + 2);
        const char* fields[4];
        check(isamread(db_, idx, fields, buffer_.data(), uint16_t(buffer_.size())), "isamread");
        if (fields[0] == nullptr || fields[1] == nullptr || fields[2] == nullptr) {
            die("isamread (fields missing)");
        }
        check(isamrelease(db_), "isamrelease");
        return Record{fields[0], fields[1], fields[2]};
    }

    bool durable_;
    std::string path_;
    IsamDatabase* db_ = nullptr;
    IsamIndex* primary_ = nullptr;
    std::vector<char> buffer_;
};

}  // namespace

std::unique_ptr<Engine> makeisam(bool durable) { return std::make_unique<IsamEngine>(durable); }
