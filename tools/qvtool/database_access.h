// A database as the commands use it: named by any of its files, opened through the ISAM layer,
// with the kinds of its fields taken from the definition beside it.
//
// Every file of a database shares the definition's path up to the extension: B.qv, B.DB, B.IDX,
// B.qvn. A command may be given any of them (or B alone); names are matched ignoring case.
//
// Field i of every record is the definition's field control with id 100 + i: an edit is a text
// field, a button a check box, a "Bitmap" a picture field. Without a readable definition that
// matches the database, every field is taken as text.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/model/definitions/database_files.h"
#include "app/model/definitions/layout.h"
#include "app/model/transfer/field_values.h"
#include "engine/isam/isam.h"

struct DatabaseFileNames {
    std::string definition;  // B.qv
    std::string data;        // B.DB
    std::string index;       // B.IDX
    std::string store;       // B.qvn
};

DatabaseFileNames DatabaseFileNamesOf(const std::string& name);

FieldKind KindOfField(const LayoutRecord& record);
const char* KindName(FieldKind kind);

// The field controls of a saved definition in field order; false with `*error` when it has no
// field, more than the database can hold, or ids other than 100 .. 100 + n - 1.
bool FieldsById(const Layout& layout, std::vector<LayoutRecord>* fields, std::string* error);

// "WHAT: " and the message of the ISAM layer's last error.
std::string IsamFailure(const std::string& what);
// The same for a change that failed: after a failure to read or write a file, or in the cbt
// layer, the change may have been made in part, and the text says so.
std::string IsamChangeFailure(const std::string& what);

// An open database; closed when the object goes.
class Database {
public:
    Database() = default;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    ~Database();

    // How a command uses the database it opens.
    enum Use {
        kRead,    // an index file that cannot be loaded leaves the Physical Index alone, and the
                  // reason in `indexProblem`
        kRepair,  // the same, for a command that rebuilds the index file
        kChange,  // records or indexes change: every index is needed, the data file and the
                  // index file must pass the database checker, so that nothing is written into
                  // a damaged database, and a definition beside it must tell the fields' kinds
    };

    // Opens the database that `name` names; false with `*error`.
    bool Open(const std::string& name, Use use, std::string* error);

    IsamDatabase* handle() const { return db_; }
    const DatabaseFileNames& files() const { return files_; }
    const std::vector<std::string>& fieldNames() const { return fieldNames_; }
    const std::vector<FieldKind>& kinds() const { return kinds_; }
    int fieldCount() const { return static_cast<int>(fieldNames_.size()); }
    // Why the definition gives no field kinds, or "" when it does.
    const std::string& definitionProblem() const { return definitionProblem_; }
    const std::string& indexProblem() const { return indexProblem_; }
    // Whether the database keeps pictures: its definition has a "Bitmap" field, or, without a
    // definition, a store lies beside it.
    bool hasBitmapStore() const { return hasBitmapStore_; }

    // Whether `values` values make a record of the database; false with `*error` when not.
    bool FitsFieldCount(size_t values, std::string* error) const;

    // The index of that name (ignoring case), or null with `*error`.
    IsamIndex* Index(const std::string& name, std::string* error);

    // The current record of `idx`: the ISAM result (1 on a record).
    int ReadCurrent(IsamIndex* idx, std::vector<std::string>* record);

    // Calls `visit` with every record in the order of `idx` until it returns false. False with
    // `*error` when the walk fails.
    bool ForEach(IsamIndex* idx, const std::function<bool(const std::vector<std::string>&)>& visit,
                 std::string* error);

    // The identifiers of the pictures that the records hold.
    bool PictureIdentifiers(std::vector<int32_t>* identifiers, std::string* error);

private:
    void ReadDefinition();

    IsamDatabase* db_ = nullptr;
    DatabaseFileNames files_;
    std::vector<std::string> fieldNames_;
    std::vector<FieldKind> kinds_;
    std::string definitionProblem_;
    std::string indexProblem_;
    bool hasBitmapStore_ = false;
};
