/*
 * Positioned reads and writes of exact byte counts on stdio files, plus a size query that counts
 * data still held in the stream's buffer.
 */
#include "file_io.h"

#include <sys/stat.h>

int64_t FileSize(FILE* file) {
    struct stat st;
    // Flushing first lets fstat see bytes that were written but still buffered; if either call
    // fails, the result is -1.
    if (fflush(file) != 0 || fstat(fileno(file), &st) != 0) return -1;
    return st.st_size;
}

bool ReadAt(FILE* file, int64_t offset, void* data, int64_t size) {
    if (fseeko(file, offset, SEEK_SET) != 0) return false;
    if (size == 0) return true;
    return fread(data, 1, static_cast<size_t>(size), file) == static_cast<size_t>(size);
}

bool WriteAt(FILE* file, int64_t offset, const void* data, int64_t size) {
    if (fseeko(file, offset, SEEK_SET) != 0) return false;
    if (size == 0) return true;
    return fwrite(data, 1, static_cast<size_t>(size), file) == static_cast<size_t>(size);
}
