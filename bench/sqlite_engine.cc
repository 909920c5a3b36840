// SQLite: one table of three text columns with an index for each of the engine's indexes. In
// the fast modes without a journal and without syncing, either every statement its own
// transaction or each phase in one; in the durable mode every statement is a transaction with
// the rollback journal (`journal_mode = DELETE`) and `synchronous = FULL`, SQLite's crash-safe
// defaults.
#include <sqlite3.h>

#include <string>

#include "engine.h"

namespace {

// The connection and the four statements that find, add, update and delete are made in create and
// stay until close. Each call binds its values, steps, and resets through done, so the same
// statement serves every record. Update and delete match rows by name alone and end the run unless
// exactly one row changed.
class SqliteEngine : public Engine {
public:
    explicit SqliteEngine(SqliteMode mode) : mode_(mode) {}
    // Close sets every handle to null, so calling it again after an explicit close finalizes
    // nothing and skips sqlite3_close.
    ~SqliteEngine() override { close(); }

    const char* name() const override {
        switch (mode_) {
            case SqliteMode::PerOperation: return "sqlite txn/op";
            case SqliteMode::PerPhase: return "sqlite txn/phase";
            case SqliteMode::Durable: return "sqlite sync";
        }
        // Reached only by a mode outside the three enumerators.
        return "sqlite";
    }
    bool durable() const override { return mode_ == SqliteMode::Durable; }

    void create(const std::string& dir) override {
        if (sqlite3_open((dir + "/bench.sqlite").c_str(), &db_) != SQLITE_OK) die("sqlite3_open");
        if (durable()) {
            exec("PRAGMA synchronous = FULL");
            exec("PRAGMA journal_mode = DELETE");
        } else {
            exec("PRAGMA synchronous = OFF");
            exec("PRAGMA journal_mode = OFF");
        }
        exec("CREATE TABLE records (name TEXT NOT NULL, city TEXT NOT NULL, note TEXT NOT NULL)");
        // The name is quoted because PRIMARY is an SQL keyword.
        exec("CREATE INDEX \"Primary\" ON records (name)");
        // Ordering on city and then name gives the same order that orderkey builds for CityName.
        exec("CREATE INDEX CityName ON records (city, name)");
        insert_ = prepare("INSERT INTO records (name, city, note) VALUES (?1, ?2, ?3)");
        select_ = prepare("SELECT name, city, note FROM records WHERE name = ?1");
        // The numbered parameters let bind use 1 for the name and 2 for the note, whatever order
        // they have in the text.
        update_ = prepare("UPDATE records SET note = ?2 WHERE name = ?1");
        delete_ = prepare("DELETE FROM records WHERE name = ?1");
    }

    // Only PerPhase wraps the phase in one transaction; the other modes let every statement commit
    // on its own.
    void beginphase() override {
        if (mode_ == SqliteMode::PerPhase) exec("BEGIN");
    }
    void endphase() override {
        if (mode_ == SqliteMode::PerPhase) exec("COMMIT");
    }

    void add(const Record& r) override {
        // SQLITE_STATIC binds without copying, so the strings in r must outlive the step; done
        // steps and clears the bindings before add returns.
        bind(insert_, 1, r.name);
        bind(insert_, 2, r.city);
        bind(insert_, 3, r.note);
        done(insert_, "INSERT");
    }

    Record find(const Record& r) override {
        bind(select_, 1, r.name);
        if (sqlite3_step(select_) != SQLITE_ROW) die("SELECT of " + r.name);
        // The row is copied before done resets the statement, because column pointers are no
        // longer valid after a reset.
        Record found = row(select_);
        // This step must return no row, so a second record with the same name ends the run.
        done(select_, "SELECT (a second row)");
        return found;
    }

    // Only the note is rewritten, because grow changes nothing but the note; a name matching no
    // row leaves sqlite3_changes at 0 and ends the run.
    void update(const Record& old, const Record& grown) override {
        bind(update_, 1, old.name);
        bind(update_, 2, grown.note);
        done(update_, "UPDATE");
        if (sqlite3_changes(db_) != 1) die("UPDATE of " + old.name);
    }

    void remove(const Record& r) override {
        bind(delete_, 1, r.name);
        done(delete_, "DELETE");
        if (sqlite3_changes(db_) != 1) die("DELETE of " + r.name);
    }

    // Builds the index over every remaining row in one statement, which is why the phase counts
    // one operation per record.
    void defineindex() override { exec("CREATE INDEX Note ON records (note)"); }
    void reindex() override { exec("REINDEX records"); }

    void scan(Index index, const std::function<void(const Record&)>& visit) override {
        // The entries follow the order of the Index enumerators, Primary, CityName, Note. INDEXED
        // BY makes the prepare fail if that index cannot be used, so the rows really come through
        // the index being checked. Note exists only after defineindex.
        static const char* const kOrder[] = {"\"Primary\" ORDER BY name",
                                             "CityName ORDER BY city, name",
                                             "Note ORDER BY note"};
        // This statement is prepared for one scan and finalized after it, unlike the four kept
        // ones.
        sqlite3_stmt* s = prepare(std::string("SELECT name, city, note FROM records INDEXED BY ") +
                                  kOrder[int(index)]);
        int step;
        while ((step = sqlite3_step(s)) == SQLITE_ROW) visit(row(s));
        if (step != SQLITE_DONE) die("SELECT in order");
        sqlite3_finalize(s);
    }

    void close() override {
        for (sqlite3_stmt* s : {insert_, select_, update_, delete_}) sqlite3_finalize(s);
        insert_ = select_ = update_ = delete_ = nullptr;
        // Finalizing every statement first keeps sqlite3_close from failing with SQLITE_BUSY.
        if (db_ != nullptr && sqlite3_close(db_) != SQLITE_OK) die("sqlite3_close");
        db_ = nullptr;
    }

private:
    [[noreturn]] void die(const std::string& what) const {
        // db_ is null when create never ran, so there is no error message to read.
        fail(name(), what + " failed: " + (db_ != nullptr ? sqlite3_errmsg(db_) : "no database"));
    }

    void exec(const char* sql) {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) die(sql);
    }

    sqlite3_stmt* prepare(const std::string& sql) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) die(sql);
        return s;
    }

    void bind(sqlite3_stmt* s, int column, const std::string& text) {
        if (sqlite3_bind_text(s, column, text.data(), int(text.size()), SQLITE_STATIC) !=
            SQLITE_OK) {
            die("bind");
        }
    }

    // Steps a statement that returns no (further) row and makes it ready for the next use.
    void done(sqlite3_stmt* s, const char* what) {
        // The reset and clear happen before the result is checked, so the statement never keeps
        // the caller's string pointers bound after the call.
        int step = sqlite3_step(s);
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        if (step != SQLITE_DONE) die(what);
    }

    static std::string text(sqlite3_stmt* s, int column) {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
        // A null pointer, as for a NULL value, becomes an empty string.
        if (p == nullptr) return std::string();
        // The byte count is read after sqlite3_column_text so it measures the text form, and any
        // embedded NUL bytes are kept.
        return std::string(p, size_t(sqlite3_column_bytes(s, column)));
    }
    static Record row(sqlite3_stmt* s) { return Record{text(s, 0), text(s, 1), text(s, 2)}; }

    SqliteMode mode_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    sqlite3_stmt* select_ = nullptr;
    sqlite3_stmt* update_ = nullptr;
    sqlite3_stmt* delete_ = nullptr;
};

}  // namespace

std::unique_ptr<Engine> makesqlite(SqliteMode mode) { return std::make_unique<SqliteEngine>(mode); }
