// The packed-DIB codec: the input is a packed DIB, as the bitmap store holds them. A picture
// that decodes is encoded at 24 bits, which must decode to the same picture and encode to the
// same bytes again.
#include <cstdint>
#include <vector>

#include "app/model/bitmaps/dib.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    RgbImage image;
    if (!DecodePackedDib({data, size}, &image)) return 0;
    const std::vector<uint8_t> packed = EncodePackedDib(image);
    if (packed.empty()) FuzzFail("a decoded picture cannot be encoded");
    RgbImage back;
    if (!DecodePackedDib(packed, &back)) FuzzFail("an encoded picture does not decode");
    if (!(back == image)) FuzzFail("a picture changes through encoding");
    if (EncodePackedDib(back) != packed) FuzzFail("encoding the same picture twice differs");
    return 0;
}
