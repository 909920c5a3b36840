// Bitmap stores: the input is the store file. Its chain is walked and every picture in use is
// looked up and read; then a new picture is written under a fresh identifier and must read back
// as it was written; pictures are rewritten and released, the store compacted, and the new
// picture must still read back. Each operation may report failures, none may crash, and no walk
// may meet more entries than the file has room for.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/model/bitmaps/bitmap_store.h"
#include "app/model/bitmaps/store_format.h"
#include "fuzz_support.h"

namespace {

// The identifiers of the entries in use, in chain order (at most a few dozen).
std::vector<int32_t> InUse(const std::string& store) {
    std::vector<int32_t> identifiers;
    File file = OpenFile(store, "rb");
    if (!file) return identifiers;
    const int64_t most = FileSize(file.get()) / kStoreHeaderSize + 1;
    int64_t steps = 0;
    WalkStore(file.get(), [&](const StoreEntry& e) {
        if (++steps > most) FuzzFail("a walk of the store does not end");
        // Records never refer to identifier 0, which means no picture.
        if (e.header.inUse == 1 && e.header.identifier != 0 && identifiers.size() < 32) {
            identifiers.push_back(e.header.identifier);
        }
        return false;
    });
    return identifiers;
}

std::optional<RgbImage> ReadPicture(const std::string& store, int32_t identifier,
                                    const MessageSink& report) {
    const StoredBitmapPlace place = FindStoredBitmap(store, identifier, report);
    if (!place.found) return std::nullopt;
    return ReadStoredBitmap(store, place.used, place.offset, report);
}

RgbImage Picture(int32_t width, int32_t height, uint8_t seed) {
    RgbImage image{width, height, {}};
    for (int32_t i = 0; i < width * height * 3; ++i) image.pixels.push_back(uint8_t(seed + i * 7));
    return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const FuzzFolder folder;
    folder.Clear();
    const std::string store = folder.Write("db.qvn", {data, size});
    int failures = 0;
    const MessageSink report = [&](const std::string&) { ++failures; };

    std::vector<int32_t> identifiers = InUse(store);
    for (int32_t identifier : identifiers) ReadPicture(store, identifier, report);

    const int32_t fresh = NewBitmapIdentifier(store, 1700000000, 101, identifiers);
    const RgbImage picture = Picture(3, 2, uint8_t(size));
    const ChangedBitmap added[] = {{fresh, &picture}};
    failures = 0;
    WriteNewBitmaps(store, added, report);
    const bool written = failures == 0;
    if (written) {
        const std::optional<RgbImage> back = ReadPicture(store, fresh, report);
        if (!back || !(*back == picture)) FuzzFail("a picture written to the store reads back changed");
    }

    const RgbImage larger = Picture(9, 5, 3);
    if (!identifiers.empty()) {
        const ChangedBitmap rewritten[] = {{identifiers.front(), &larger}};
        RewriteBitmaps(store, rewritten, report);
        const int32_t released[] = {identifiers.back()};
        ReleaseBitmaps(store, released, report);
    }
    failures = 0;
    WriteNewBitmaps(store, added, report);  // the same identifier once more: the first one wins
    const bool compacted = CompactBitmapStore(store, report);
    if (written && compacted && failures == 0) {
        const std::optional<RgbImage> back = ReadPicture(store, fresh, report);
        if (!back || !(*back == picture)) FuzzFail("a picture changes through compaction");
    }
    InUse(store);
    return 0;
}
