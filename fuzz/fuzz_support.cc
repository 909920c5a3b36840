/*
 * Backs the shared fuzz helpers: a per-process temporary folder that targets write input files
 * into, a failure that aborts, and the split of one input into two files.
 */
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

FuzzFolder::FuzzFolder() {
    const char* tmp = std::getenv("TMPDIR");
    // mkdtemp fills in the trailing X's in place, so the pattern's buffer becomes the folder's
    // path; an empty TMPDIR counts as unset.
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qvfuzzXXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) FuzzFail("cannot make a folder for the input files");
    path_ = pattern;
}

FuzzFolder::~FuzzFolder() {
    std::error_code ignored;
    // The error code form keeps a missing folder from throwing out of the destructor.
    std::filesystem::remove_all(path_, ignored);
}

std::string FuzzFolder::Path(std::string_view name) const { return path_ + "/" + std::string(name); }

std::string FuzzFolder::Write(std::string_view name, std::span<const uint8_t> bytes) const {
    const std::string path = Path(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // Checked after close, so a failed flush fails too.
    if (!out) FuzzFail("cannot write an input file");
    return path;
}

void FuzzFolder::Clear() const {
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
        std::filesystem::remove_all(entry.path());
    }
}

void FuzzFail(const char* what) {
    std::fprintf(stderr, "fuzz target failure: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

TwoFiles SplitTwoFiles(const uint8_t* data, size_t size) {
    // An input shorter than the length prefix gives two empty files.
    if (size < 4) return {};
    const size_t length = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                          uint32_t(data[3]) << 24;
    // The length is clamped to what follows the prefix: size 10 with length 100 gives a 6-byte
    // first file and an empty second.
    const size_t first = length < size - 4 ? length : size - 4;
    return {{data + 4, first}, {data + 4 + first, size - 4 - first}};
}
