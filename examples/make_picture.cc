// Writes the sample database's picture as a .bmp file: make_picture FILE.bmp [WIDTH HEIGHT].
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sample_picture.h"

int main(int argc, char** argv) {
    if (argc != 2 && argc != 4) {
        std::fprintf(stderr, "usage: make_picture FILE.bmp [WIDTH HEIGHT]\n");
        return 2;
    }
    // std::atoi gives 0 for text that is not a number, so a bad size fails the 4-to-4096 check
    // below.
    const int32_t width = argc == 4 ? std::atoi(argv[2]) : 96;
    const int32_t height = argc == 4 ? std::atoi(argv[3]) : 72;
    if (width < 4 || height < 4 || width > 4096 || height > 4096) {
        std::fprintf(stderr, "make_picture: width and height are 4 to 4096\n");
        return 2;
    }
    const std::vector<uint8_t> bytes = BmpFileBytes(SamplePicture(width, height));
    FILE* file = std::fopen(argv[1], "wb");
    const bool written =
        file != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose runs whenever the file opened, even after a short write, so the handle is always
    // released; a failing close also counts as a failed write, since buffered bytes are flushed
    // there.
    if (file == nullptr || std::fclose(file) != 0 || !written) {
        std::fprintf(stderr, "make_picture: Can't write the file %s\n", argv[1]);
        return 1;
    }
    return 0;
}
