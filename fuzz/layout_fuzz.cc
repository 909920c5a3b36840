// Layout files (definitions and printer definitions): the input is the file. A file that reads
// is written again and must read back equal; then its controls are sorted and numbered as a
// first save does, and that layout too must survive writing and reading unchanged.
#include <cstdint>
#include <string>

#include "app/model/definitions/form_fields.h"
#include "app/model/definitions/layout_file.h"
#include "fuzz_support.h"

namespace {

void RoundTrip(const FuzzFolder& folder, const Layout& layout) {
    const std::string copy = folder.Path("copy.qv");
    if (!WriteLayoutFile(copy, layout).ok()) FuzzFail("a layout that was read cannot be written");
    Layout back;
    if (!ReadLayoutFile(copy, &back).ok()) FuzzFail("a written layout cannot be read");
    if (!(back == layout)) FuzzFail("a layout reads back changed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const FuzzFolder folder;
    const std::string path = folder.Write("form.qv", {data, size});
    Layout layout;
    if (!ReadLayoutFile(path, &layout).ok()) return 0;
    RoundTrip(folder, layout);
    for (bool firstSave : {false, true}) {
        Layout numbered = layout;
        SortAndNumberControls(&numbered, firstSave);
        RoundTrip(folder, numbered);
    }
    return 0;
}
