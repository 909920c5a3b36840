// What the fuzz targets share: a private folder for the files that a target hands to the readers,
// inputs that carry two files, and the failure of a walk that does not end.
//
// A target is one source file that defines `LLVMFuzzerTestOneInput`. It drives a reader the way
// the program does, with every outcome allowed except a crash, a sanitizer report, a walk that
// goes on past anything the input could hold, or a round trip that changes what it carries; those
// end the process through `FuzzFail`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// The folder, made once per process under $TMPDIR (or /tmp) and removed at exit.
class FuzzFolder {
public:
    FuzzFolder();
    ~FuzzFolder();
    FuzzFolder(const FuzzFolder&) = delete;
    FuzzFolder& operator=(const FuzzFolder&) = delete;

    std::string Path(std::string_view name) const;
    // Writes `bytes` as the file `name` of the folder, replacing it, and returns its path.
    std::string Write(std::string_view name, std::span<const uint8_t> bytes) const;
    // Removes every file of the folder.
    void Clear() const;

private:
    std::string path_;
};

// Reports what went wrong on standard error and aborts, so that the fuzzer keeps the input.
[[noreturn]] void FuzzFail(const char* what);

// An input that carries two files: a 4-byte little-endian length, then that many bytes of the
// first file (fewer when the input ends), then the second file.
struct TwoFiles {
    std::span<const uint8_t> first;
    std::span<const uint8_t> second;
};
TwoFiles SplitTwoFiles(const uint8_t* data, size_t size);
