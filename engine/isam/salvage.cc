// Salvage of a damaged data file.
#include "salvage.h"

#include <cerrno>
#include <cstring>

#include "base/little_endian.h"
#include "engine/cbt/posix_io.h"

namespace {

// The values of a record body of `n` fields, or false when the body is not one.
bool recordvalues(const std::string& bytes, size_t begin, size_t length, size_t n,
                  std::vector<std::string>* values) {
    values->clear();
    size_t p = begin;
    const size_t end = begin + length;
    while (values->size() < n) {
        const void* nul = std::memchr(bytes.data() + p, '\0', end - p);
        if (nul == nullptr) return false;
        size_t at = size_t(static_cast<const char*>(nul) - bytes.data());
        values->emplace_back(bytes, p, at - p);
        p = at + 1;
    }
    return end - p <= 2;
}

struct Walker {
    const std::string& bytes;
    size_t nfields;

    // The size of the sound block at `p` (length word included), or 0; a record's values go to
    // `values` (cleared for a free block).
    size_t sound(size_t p, std::vector<std::string>* values) const {
        values->clear();
        if (p + 2 > bytes.size()) return 0;
        const int16_t word = GetI16(reinterpret_cast<const uint8_t*>(bytes.data() + p));
        const size_t length = word < 0 ? size_t(-int32_t(word)) : size_t(word);
        if (word == 0 || p + 2 + length > bytes.size()) return 0;
        if (word > 0 && !recordvalues(bytes, p + 2, length, nfields, values)) return 0;
        return 2 + length;
    }

    // Whether a walk may go on from `p`: a sound record, or a sound free block that the end of
    // the file or another sound block follows (a free block's body is not checked, so by itself
    // it could be any two bytes with the high bit set).
    bool resumes(size_t p) const {
        std::vector<std::string> values;
        size_t first = sound(p, &values);
        if (first == 0) return false;
        return !values.empty() || p + first == bytes.size() || sound(p + first, &values) != 0;
    }
};

}  // namespace

bool salvagedatafile(const std::string& path, SalvagedData* data, std::string* error) {
    std::string bytes;
    if (!readwholefile(path.c_str(), &bytes)) {
        *error = path + ": " + std::strerror(errno != 0 ? errno : EIO);
        return false;
    }
    if (bytes.size() < 4) {
        *error = path + ": the header is cut short";
        return false;
    }
    const auto* header = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t length = GetU16(header);
    const int16_t n = GetI16(header + 2);
    std::vector<std::string> names;
    if (n <= 0 || 4 + length > bytes.size() ||
        !recordvalues(bytes, 4, length, size_t(n), &names) ||
        std::memchr(bytes.data() + 4, '\0', length) == nullptr ||
        bytes[4 + length - 1] != '\0') {
        *error = path + ": the header does not hold the field names";
        return false;
    }
    data->fieldNames = names;
    const Walker walker{bytes, size_t(n)};
    std::vector<std::string> values;
    for (size_t p = 4 + length; p < bytes.size();) {
        size_t size = walker.sound(p, &values);
        if (size != 0) {
            if (!values.empty()) data->records.push_back(values);
            p += size;
            continue;
        }
        ++data->damagedPlaces;
        size_t resume = p + 1;
        while (resume < bytes.size() && !walker.resumes(resume)) ++resume;
        data->skippedBytes += int64_t(resume - p);
        p = resume;
    }
    return true;
}
