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

int cbtfail(int kind, int location) {
    cbterrno = int16_t(kind);
    cbterrloc = int16_t(location);
    return -1;
}

int cbtinit(int buffers, uint16_t blockSize) {
    cbtop = 1;
    if (cbtpool != nullptr) return cbtfail(4, 4);
    if (buffers == 0) buffers = 5;
    if (blockSize == 0) blockSize = 512;
    if (buffers < kMinBuffers) buffers = kMinBuffers;
    if (blockSize < kHeaderBytes) blockSize = 512;
    cbtpool = poolcreate(blockSize, buffers);
    if (cbtpool == nullptr) return cbtfail(5, 4);
    cbtpoolblocksize = blockSize;
    poolBuffers = buffers;
    return 1;
}

int cbtterm() {
    cbtop = 2;
    cbterrno = cbterrloc = 0;
    if (cbtpool == nullptr) return cbtfail(3, 3);
    int kind = 0, location = 0;
    while (CbtHandle* handle = firsthandle()) {
        if (cbtclose(handle) != 1) {
            if (kind == 0) kind = cbterrno, location = cbterrloc;
            // A handle whose tree cannot be flushed is dropped all the same: trying again would
            // fail the same way for ever. Its unwritten changes are lost, and reported.
            if (firsthandle() == handle) forgethandle(handle);
        }
    }
    cbtop = 2;
    if (pooldestroy(cbtpool) != 1 && kind == 0) kind = 4, location = 5;
    forgettrees();  // only trees whose closing failed are left
    cbtpool = nullptr;
    cbtpoolblocksize = 0;
    poolBuffers = 0;
    if (kind != 0) return cbtfail(kind, location);
    cbterrno = cbterrloc = 0;
    return 1;
}

int cbtblocksize() {
    cbtop = 22;
    return cbtpoolblocksize;
}

int cbtbuffers() {
    cbtop = 21;
    return poolBuffers;
}

int cbtaddbuffers(int n) {
    cbtop = 23;
    if (cbtpool == nullptr) {
        cbtfail(3, 4);
        return 0;
    }
    const int added = pooladd(cbtpool, n);
    if (added < n) cbtfail(5, 4);
    poolBuffers += added;
    return added;
}

int cbtdropbuffers(int n) {
    cbtop = 24;
    if (cbtpool == nullptr) {
        cbtfail(3, 4);
        return 0;
    }
    if (n > poolBuffers - kMinBuffers) n = poolBuffers - kMinBuffers;
    if (n <= 0) return 0;
    const int removed = pooldrop(cbtpool, n);
    poolBuffers -= removed;
    return removed;
}
