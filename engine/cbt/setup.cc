// Set-up of the cbt layer: the one buffer pool, and the error globals every operation reports in.

#include "tree.h"

int16_t cbtop = 0;
int16_t cbterrno = 0;
int16_t cbterrloc = 0;

BufferPool* cbtpool = nullptr;
int cbtpoolblocksize = 0;

namespace {

int poolBuffers = 0;
constexpr int kMinBuffers = 4;

}  // namespace

int cbtfail(CbtErrorKind kind, CbtLocation location) {
    cbterrno = int16_t(kind);
    cbterrloc = int16_t(location);
    return -1;
}

int cbtinit(int buffers, uint16_t blockSize) {
    cbtop = kCbtOpInit;
    if (cbtpool != nullptr) return cbtfail(kCbtErrInitialised, kCbtAtBuffers);
    if (buffers == 0) buffers = 5;
    if (blockSize == 0) blockSize = 512;
    if (buffers < kMinBuffers) buffers = kMinBuffers;
    if (blockSize < kHeaderBytes) blockSize = 512;
    cbtpool = poolcreate(blockSize, buffers);
    if (cbtpool == nullptr) return cbtfail(kCbtErrMemory, kCbtAtBuffers);
    cbtpoolblocksize = blockSize;
    poolBuffers = buffers;
    return 1;
}

int cbtterm() {
    cbtop = kCbtOpTerm;
    cbterrno = cbterrloc = 0;
    if (cbtpool == nullptr) return cbtfail(kCbtErrNotInitialised, kCbtAtTerm);
    CbtErrorKind kind = kCbtErrNone;
    CbtLocation location = kCbtAtNone;
    while (CbtHandle* handle = firsthandle()) {
        if (cbtclose(handle) != 1) {
            if (kind == kCbtErrNone) {
                kind = CbtErrorKind(cbterrno), location = CbtLocation(cbterrloc);
            }
            // A handle whose tree cannot be flushed is dropped all the same: trying again would
            // fail the same way for ever. Its unwritten changes are lost, and reported.
            if (firsthandle() == handle) forgethandle(handle);
        }
    }
    cbtop = kCbtOpTerm;
    if (pooldestroy(cbtpool) != 1 && kind == kCbtErrNone) {
        kind = kCbtErrInitialised, location = kCbtAtDiscardPool;
    }
    forgettrees();  // only trees whose closing failed are left
    cbtpool = nullptr;
    cbtpoolblocksize = 0;
    poolBuffers = 0;
    if (kind != kCbtErrNone) return cbtfail(kind, location);
    cbterrno = cbterrloc = 0;
    return 1;
}

int cbtblocksize() {
    cbtop = kCbtOpBlockSize;
    return cbtpoolblocksize;
}

int cbtbuffers() {
    cbtop = kCbtOpBuffers;
    return poolBuffers;
}

int cbtaddbuffers(int n) {
    cbtop = kCbtOpAddBuffers;
    if (cbtpool == nullptr) {
        cbtfail(kCbtErrNotInitialised, kCbtAtBuffers);
        return 0;
    }
    const int added = pooladd(cbtpool, n);
    if (added < n) cbtfail(kCbtErrMemory, kCbtAtBuffers);
    poolBuffers += added;
    return added;
}

int cbtdropbuffers(int n) {
    cbtop = kCbtOpDropBuffers;
    if (cbtpool == nullptr) {
        cbtfail(kCbtErrNotInitialised, kCbtAtBuffers);
        return 0;
    }
    if (n > poolBuffers - kMinBuffers) n = poolBuffers - kMinBuffers;
    if (n <= 0) return 0;
    const int removed = pooldrop(cbtpool, n);
    poolBuffers -= removed;
    return removed;
}
