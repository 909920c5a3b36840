// Writes a seed of the journal target: the database NAME gets a record added, and before the
// change ends (as when the program is killed in the middle of a command) its data file and
// journal are written to OUT as one input: the data file's length (4 bytes, little-endian), the
// data file, the journal. The database itself is left as it was.
//
//   write_journal NAME OUT
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/isam/isam.h"

namespace {

std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: write_journal NAME OUT\n");
        return 2;
    }
    const std::string name = argv[1];
    IsamDatabase* db = isamopen(name.c_str());
    if (db == nullptr) {
        std::fprintf(stderr, "write_journal: %s: %s\n", argv[1], isamerrmsg(isamerrno));
        return 1;
    }
    std::vector<std::string> values(size_t(isamfieldcount(db)), "cut short");
    std::vector<const char*> fields;
    for (const std::string& v : values) fields.push_back(v.c_str());
    fields.push_back(nullptr);
    if (isamadd(db, nullptr, fields.data()) != 1) {
        std::fprintf(stderr, "write_journal: %s: %s\n", argv[1], isamerrmsg(isamerrno));
        return 1;
    }
    const std::string data = Bytes(name + ".DB");
    const std::string journal = Bytes(name + ".qvj");
    const auto size = uint32_t(data.size());
    const char length[4] = {char(size), char(size >> 8), char(size >> 16), char(size >> 24)};
    std::ofstream out(argv[2], std::ios::binary);
    out.write(length, 4).write(data.data(), std::streamsize(data.size()));
    out.write(journal.data(), std::streamsize(journal.size()));
    if (!out.flush()) {
        std::fprintf(stderr, "write_journal: Can't write the file %s\n", argv[2]);
        return 1;
    }
    // The change is abandoned: closing undoes it, and the database is as it was.
    isamabandon(db);
    isamclose(db);
    return 0;
}
