// The bitmap store beside a database (".qvn"): the pictures of its bitmap fields, kept under the
// store identifiers that the records hold. The file format is in store_format.h.
//
// Every operation takes the store's path, opens and closes the file itself and hands each failure
// to `report` with the system's message (messages.h); "the operation goes on" where a message box
// would not have stopped it. The store's path is resolved by the caller; the store itself is made
// empty when the database is created.
//
// Placing a picture of S bytes reuses the first free entry whose capacity is at least S, keeping
// that capacity; otherwise the entry is added after the last entry of the chain (for a sound file,
// at its end; a damaged tail, which no walk reaches, is cut off first, so the new entry is
// reachable). A released entry keeps its identifier and its bytes until a compaction drops it.
// A look-up takes the first entry in use with the identifier, in file order; 0 is never stored.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "dib.h"
#include "messages.h"

// Whether every write to a store is synced (fsync) before the operation returns; off by default.
void SetBitmapStoreSync(bool on);
bool BitmapStoreSync();

struct StoredBitmapPlace {
    bool found = false;
    int32_t used = 0;     // bytes of the packed DIB
    int64_t offset = 0;   // where they start in the file
};

// One picture of a record command's changed-bitmap list; its identifier is never 0. `image` is not
// owned; null or a picture that cannot be made into a packed DIB is stored as an entry with no
// data.
struct ChangedBitmap {
    int32_t identifier = 0;
    const RgbImage* image = nullptr;
};

// The entry in use with `identifier`. An unopenable store reports "Can't write the file %s".
StoredBitmapPlace FindStoredBitmap(const std::string& store, int32_t identifier,
                                   const MessageSink& report);

// The picture of an entry found by `FindStoredBitmap`. An entry with no data gives no picture and
// no message (its failure was reported when it was stored).
std::optional<RgbImage> ReadStoredBitmap(const std::string& store, int32_t used, int64_t offset,
                                         const MessageSink& report);

// Add: every picture of the list placed as a new entry.
void WriteNewBitmaps(const std::string& store, std::span<const ChangedBitmap> bitmaps,
                     const MessageSink& report);

// Modify: for every picture, the entry in use with its identifier released, then the picture
// placed; one that cannot be converted reports "Could not save the bitmap." and is placed empty.
void RewriteBitmaps(const std::string& store, std::span<const ChangedBitmap> bitmaps,
                    const MessageSink& report);

// Delete: the entry in use of every identifier released.
void ReleaseBitmaps(const std::string& store, std::span<const int32_t> identifiers,
                    const MessageSink& report);

// Reindex: the entries in use copied in order, each with capacity = used, to a temporary file
// "qv..." made in the store's own directory, which then takes the store's place; the old store is
// kept under the ".bak" name (`BitmapStoreBackupName`), replacing an older one. The old store gets
// that second name before the new one is renamed over it, so that the store is never missing.
// Returns true on success; on failure the store is left as it was and the temporary file is
// removed.
bool CompactBitmapStore(const std::string& store, const MessageSink& report);

// The name the store is kept under by a compaction: its extension (from the first "." of the last
// path component) replaced by ".bak".
std::string BitmapStoreBackupName(const std::string& store);

// A new identifier for a picture captured at `seconds` (since 1970) by the field with
// `controlId`: seconds + controlId as a 32-bit number, moved on by one as long as it is 0, held by
// an entry in use, or one of `pending` (identifiers handed out for pictures not yet stored). So two
// records added within the same second never share a picture. A store that does not exist is
// taken as empty; one that cannot be read gives 0, without a message.
int32_t NewBitmapIdentifier(const std::string& store, int64_t seconds, int controlId,
                            std::span<const int32_t> pending);
