// Berkeley DB 5.3: the records in a B-tree under a record number, and a B-tree secondary index
// for each of the engine's indexes, kept in step by Berkeley DB itself (`associate`). One private
// environment with the default cache (256 KB) and nothing else: no transactions, no log, no
// syncing; what is still in the cache reaches the files when the database is closed. (A database
// without an environment syncs its file whenever its handle is closed.)
//
// A record is stored as name, city and note, each followed by NUL; a secondary key is the key
// fields in the same form, so keys order as the other engines' do.
#include <db.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine.h"

namespace {

std::string encode(const Record& r) { return r.name + '\0' + r.city + '\0' + r.note + '\0'; }

// The three fields of a stored record; false when it is not three NUL-terminated fields.
bool fieldsof(const DBT* data, const char* fields[3], size_t lengths[3]) {
    const char* p = static_cast<const char*>(data->data);
    const char* end = p + data->size;
    for (int i = 0; i < 3; ++i) {
        const void* nul = std::memchr(p, '\0', size_t(end - p));
        if (nul == nullptr) return false;
        fields[i] = p;
        lengths[i] = size_t(static_cast<const char*>(nul) - p);
        p += lengths[i] + 1;
    }
    return true;
}

bool decode(const DBT* data, Record* r) {
    const char* f[3];
    size_t n[3];
    if (!fieldsof(data, f, n)) return false;
    *r = Record{std::string(f[0], n[0]), std::string(f[1], n[1]), std::string(f[2], n[2])};
    return true;
}

// Secondary keys. A single field's key points into the record; (city, name) is built.
int namekey(DB*, const DBT*, const DBT* data, DBT* key) {
    const char* f[3];
    size_t n[3];
    if (!fieldsof(data, f, n)) return EINVAL;
    key->data = const_cast<char*>(f[0]);
    key->size = uint32_t(n[0] + 1);
    return 0;
}

int notekey(DB*, const DBT*, const DBT* data, DBT* key) {
    const char* f[3];
    size_t n[3];
    if (!fieldsof(data, f, n)) return EINVAL;
    key->data = const_cast<char*>(f[2]);
    key->size = uint32_t(n[2] + 1);
    return 0;
}

int citynamekey(DB*, const DBT*, const DBT* data, DBT* key) {
    const char* f[3];
    size_t n[3];
    if (!fieldsof(data, f, n)) return EINVAL;
    auto* buffer = static_cast<char*>(std::malloc(n[1] + n[0] + 2));
    if (buffer == nullptr) return ENOMEM;
    std::memcpy(buffer, f[1], n[1] + 1);
    std::memcpy(buffer + n[1] + 1, f[0], n[0] + 1);
    key->data = buffer;
    key->size = uint32_t(n[1] + n[0] + 2);
    key->flags = DB_DBT_APPMALLOC;
    return 0;
}

DBT dbt(const void* data = nullptr, size_t size = 0) {
    DBT d;
    std::memset(&d, 0, sizeof d);
    d.data = const_cast<void*>(data);
    d.size = uint32_t(size);
    return d;
}

DBT dbt(const std::string& s) { return dbt(s.data(), s.size()); }

// The "Primary" key of a record: its name with the NUL that ends it.
DBT searchkey(const Record& r) { return dbt(r.name.c_str(), r.name.size() + 1); }

class BdbEngine : public Engine {
public:
    ~BdbEngine() override { close(); }

    const char* name() const override { return "bdb 5.3"; }

    void create(const std::string& dir) override {
        check(db_env_create(&env_, 0), "db_env_create");
        check(env_->open(env_, dir.c_str(), DB_CREATE | DB_INIT_MPOOL | DB_PRIVATE, 0),
              "open of the environment");
        check(db_create(&records_, env_, 0), "db_create");
        check(records_->open(records_, nullptr, file("records").c_str(), nullptr, DB_BTREE,
                             DB_CREATE, 0644),
              "open of records");
        opensecondary(Index::Primary);
        opensecondary(Index::CityName);
    }

    void add(const Record& r) override {
        uint8_t number[4] = {uint8_t(next_ >> 24), uint8_t(next_ >> 16), uint8_t(next_ >> 8),
                             uint8_t(next_)};
        ++next_;
        DBT key = dbt(number, 4);
        std::string stored = encode(r);
        DBT data = dbt(stored);
        check(records_->put(records_, nullptr, &key, &data, DB_NOOVERWRITE), "put");
    }

    Record find(const Record& r) override {
        DBT key = searchkey(r), data = dbt();
        DB* primary = secondary(Index::Primary);
        check(primary->get(primary, nullptr, &key, &data, 0), "get of ", r.name);
        Record found;
        if (!decode(&data, &found)) fail(this->name(), "a stored record is damaged");
        return found;
    }

    void update(const Record& old, const Record& grown) override {
        DBT key = searchkey(old), number = dbt(), data = dbt();
        DB* primary = secondary(Index::Primary);
        check(primary->pget(primary, nullptr, &key, &number, &data, 0), "pget of ", old.name);
        std::string stored = encode(grown);
        DBT changed = dbt(stored);
        check(records_->put(records_, nullptr, &number, &changed, 0), "put");
    }

    void remove(const Record& r) override {
        DBT key = searchkey(r);
        DB* primary = secondary(Index::Primary);
        check(primary->del(primary, nullptr, &key, 0), "del of ", r.name);
    }

    void defineindex() override { opensecondary(Index::Note); }

    // Each index is untied from the records, emptied and tied again, which fills it. Its file
    // stays: Berkeley DB syncs every file it creates.
    void reindex() override {
        for (Index index : kIndexes) {
            DB*& db = secondary(index);
            check(db->close(db, DB_NOSYNC), "close");
            db = nullptr;
        }
        for (Index index : kIndexes) opensecondary(index, true);
    }

    void scan(Index index, const std::function<void(const Record&)>& visit) override {
        DB* db = secondary(index);
        DBC* cursor;
        check(db->cursor(db, nullptr, &cursor, 0), "cursor");
        DBT key = dbt(), data = dbt();
        Record found;
        int r;
        while ((r = cursor->get(cursor, &key, &data, DB_NEXT)) == 0) {
            if (!decode(&data, &found)) fail(name(), "a stored record is damaged");
            visit(found);
        }
        if (r != DB_NOTFOUND) check(r, "cursor get");
        check(cursor->close(cursor), "cursor close");
    }

    void close() override {
        for (DB*& db : secondaries_) {
            if (db != nullptr) check(db->close(db, 0), "close");
            db = nullptr;
        }
        if (records_ != nullptr) check(records_->close(records_, 0), "close");
        records_ = nullptr;
        if (env_ != nullptr) check(env_->close(env_, 0), "close of the environment");
        env_ = nullptr;
    }

private:
    // Messages are built only on failure: a string made for every call would be timed too.
    void check(int result, const char* what) const { check(result, what, ""); }
    void check(int result, const char* what, const std::string& key) const {
        if (result != 0) {
            fail(name(), std::string(what) + key + " failed: " + db_strerror(result));
        }
    }

    // A file in the environment's directory.
    static std::string file(const char* base) { return std::string(base) + ".db"; }
    DB*& secondary(Index index) { return secondaries_[int(index)]; }

    // Opens the index's file, emptied first with `clear`, and ties it to the records; an empty
    // index is filled from them.
    void opensecondary(Index index, bool clear = false) {
        static int (*const kKeys[])(DB*, const DBT*, const DBT*, DBT*) = {namekey, citynamekey,
                                                                           notekey};
        DB*& db = secondary(index);
        check(db_create(&db, env_, 0), "db_create");
        check(db->set_flags(db, DB_DUPSORT), "set_flags");
        check(db->open(db, nullptr, file(indexname(index)).c_str(), nullptr, DB_BTREE, DB_CREATE,
                       0644),
              "open of ", indexname(index));
        uint32_t dropped;
        if (clear) check(db->truncate(db, nullptr, &dropped, 0), "truncate");
        check(records_->associate(records_, nullptr, db, kKeys[int(index)], DB_CREATE),
              "associate");
    }

    DB_ENV* env_ = nullptr;
    DB* records_ = nullptr;
    DB* secondaries_[3] = {};
    uint32_t next_ = 0;
};

}  // namespace

std::unique_ptr<Engine> makebdb() { return std::make_unique<BdbEngine>(); }
