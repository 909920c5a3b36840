// .bmp files: the input is the file. It gives a picture, or no picture and exactly one message.
#include <cstdint>
#include <string>

#include "app/model/bitmaps/bmp_file.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const FuzzFolder folder;
    const std::string path = folder.Write("picture.bmp", {data, size});
    int messages = 0;
    const std::optional<RgbImage> image = ReadBmpFile(path, [&](const std::string&) { ++messages; });
    if (messages != (image ? 0 : 1)) FuzzFail("a .bmp read gives a wrong number of messages");
    if (image && image->pixels.size() != size_t(image->width) * size_t(image->height) * 3) {
        FuzzFail("a .bmp picture's pixels do not match its size");
    }
    return 0;
}
