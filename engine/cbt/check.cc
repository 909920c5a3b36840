// Structural check of a tree file: see check.h for the contract and tree.h for the format.
//
// The file is read block by block with plain file I/O. Every block number is checked against
// lastBlock and the file length before the block is read, every field against its block before
// it is used, and every block is entered at most once (a second visit is reported, not followed),
// so a damaged file can neither make the checker read out of bounds nor loop. The tree is walked
// with an explicit stack: depth costs heap, not call stack.

#include "check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "posix_io.h"
#include "tree.h"

namespace {

// A badly damaged file could report a problem for almost every block, so only the first 200 lines
// are kept and every further problem is only counted; with 250 problems the result holds 200 lines
// and then "... and 50 more problems".
constexpr int kMaxProblems = 200;  // a wrecked file would otherwise list every block

// An entry as a bound on the entries of a subtree: the separator `index` of branch `block`.
struct Bound {
    // An unset bound means no limit on that side, as for the leftmost and rightmost paths down
    // from the root; block and index only serve to name the separator in a report.
    bool set = false;
    std::string key;
    int32_t recordPointer = 0;
    int32_t block = 0;
    int index = 0;
};

// Each block's owner: Tree when the tree walk enters it, Free when the free chain walk accepts it;
// blocks still None at the end are reported by checkEveryBlockOwned.
enum class Owner : uint8_t { None, Tree, Free };

// A branch on the walk's stack, with the bounds of its subtree and the next child to enter.
struct Frame {
    // The frame keeps its own copy of the branch's bytes, so separators and child numbers can
    // still be read after other blocks have been read.
    int32_t block;
    int depth;
    std::vector<uint8_t> bytes;
    std::vector<bool> keyOk;  // separators whose keys can be read
    Bound lower, upper;
    // Runs from -1 (child0) through count-1; when it reaches count the frame is popped, so a
    // branch of count 2 yields three children.
    int nextChild;  // -1 is child0
};

// run's steps must keep their order: walkTree fills owner_, levels_, links_, leafBlocks_ and
// leafEntries_, which checkLevels and walkLeafChain then read; walkFreeChain comes after the tree
// walk so a block found in both can be told; checkEveryBlockOwned comes last, once both owners are
// marked.
class Checker {
public:
    // A null comparison falls back to cbtcompare, the layer's default order, so the checker orders
    // keys as a handle opened without one would.
    Checker(const char* fileName, CbtCompare compare, CbtCheckResult& result)
        : name_(fileName), compare_(compare != nullptr ? compare : cbtcompare), r_(result) {}
    // The descriptor is opened by readHeader and stays open for every later block read.
    ~Checker() {
        if (fd_ >= 0) ::close(fd_);
    }

    void run() {
        // A false result means the file cannot be read block by block at all, so none of the later
        // walks is attempted.
        if (!readHeader()) return;
        walkTree();
        checkLevels();
        walkLeafChain();
        walkFreeChain();
        checkEveryBlockOwned();
        if (problems_ > kMaxProblems) {
            r_.problems.push_back("... and " + std::to_string(problems_ - kMaxProblems) +
                                  " more problems");
        }
    }

private:
    // problems_ counts every problem, including those past the cap.
    void report(const std::string& line) {
        if (++problems_ <= kMaxProblems) r_.problems.push_back(line);
    }
    static std::string at(int32_t block) { return "block " + std::to_string(block) + ": "; }

    // (key, record pointer) order; the comparison function's sign only.
    int compareEntries(const uint8_t* k1, uint16_t l1, int32_t rp1, const uint8_t* k2, uint16_t l2,
                       int32_t rp2) const {
        // Only the sign is used, so a comparison returning 5 counts as 1; equal keys are then
        // ordered by record pointer as signed numbers.
        int c = compare_(k1, l1, k2, l2);
        if (c != 0) return c < 0 ? -1 : 1;
        return rp1 < rp2 ? -1 : rp1 > rp2 ? 1 : 0;
    }
    int compareWithBound(const Node& node, int i, const Bound& b) const {
        return compareEntries(node.key(i), node.keyLength(i), node.recordPointer(i),
                              reinterpret_cast<const uint8_t*>(b.key.data()),
                              static_cast<uint16_t>(b.key.size()), b.recordPointer);
    }
    // Printable ASCII is shown as it is, every other byte and the backslash itself as \xNN, so a
    // key holding a backslash (0x5c) prints as \x5c and the text cannot be misread.
    static std::string describe(const Node& node, int i) {
        std::string text;
        for (int k = 0; k < node.keyLength(i); k++) {
            uint8_t c = node.key(i)[k];
            if (c >= 0x20 && c < 0x7F && c != '\\') {
                text += static_cast<char>(c);
            } else {
                static const char hex[] = "0123456789abcdef";
                text += "\\x";
                text += hex[c >> 4];
                text += hex[c & 15];
            }
        }
        return "(\"" + text + "\", " + std::to_string(node.recordPointer(i)) + ")";
    }

    bool readBytes(int64_t offset, size_t length, uint8_t* out) {
        return preadall(fd_, offset, out, length);
    }

    bool readHeader() {
        // A failed open and a failed fstat give the same report; either way no further check is
        // made.
        fd_ = openfile(name_, O_RDONLY);
        struct stat info;
        if (fd_ < 0 || ::fstat(fd_, &info) != 0) {
            report("file: cannot be opened");
            return false;
        }
        if (!S_ISREG(info.st_mode)) {
            report("file: not a regular file");
            return false;
        }
        const int64_t length = info.st_size;
        uint8_t bytes[kHeaderBytes];
        // The length is tested before the read, so a file shorter than the header is reported with
        // its length.
        if (length < kHeaderBytes || !readBytes(0, kHeaderBytes, bytes)) {
            report("file: " + std::to_string(length) + " bytes, too short for the " +
                   std::to_string(kHeaderBytes) + "-byte header");
            return false;
        }
        // The decoded fields are recorded in the result and the check goes on even when the
        // checksum then fails to match; the mismatch is only reported.
        header_ = decodeheader(bytes);
        r_.blockSize = header_.blockSize;
        r_.height = header_.height;
        const uint16_t sum = headerchecksum(bytes);
        if (sum != header_.checksum) {
            report("header: checksum " + std::to_string(header_.checksum) + " does not match " +
                   std::to_string(sum));
        }
        // A block size the file cannot be read with ends the check here; the header fields are
        // compared with the file only after block 0 has been read whole.
        if (!checkFirstBlock(length)) return false;
        checkHeaderFields(length);
        return true;
    }

    // Whether the block size lets the file be read block by block; the rest of block 0 must be
    // zero.
    bool checkFirstBlock(int64_t length) {
        const uint16_t blockSize = header_.blockSize;
        if (blockSize < kMinBlockSize) {
            report("header: block size " + std::to_string(blockSize) + " is below " +
                   std::to_string(kMinBlockSize));
            return false;
        }
        if (length < blockSize) {
            report("file: " + std::to_string(length) + " bytes, shorter than one block of " +
                   std::to_string(blockSize));
            return false;
        }
        std::vector<uint8_t> block0(blockSize);
        if (!readBytes(0, blockSize, block0.data())) {
            report("header: block 0 cannot be read");
            return false;
        }
        // Only the first nonzero byte after the header is reported.
        for (int i = kHeaderBytes; i < blockSize; i++) {
            if (block0[i] != 0) {
                report("header: byte " + std::to_string(i) + " after the header is not zero");
                break;
            }
        }
        return true;
    }

    // The header's fields against the file's length and against each other.
    void checkHeaderFields(int64_t length) {
        const int32_t lastBlock = header_.lastBlock;
        // The file must hold blocks 0..lastBlock exactly: lastBlock 9 with blocks of 512 bytes
        // expects 5120 bytes; a mismatch is reported but the check goes on.
        const int64_t expected = (static_cast<int64_t>(lastBlock) + 1) * header_.blockSize;
        // Whole blocks only: a file of 5200 bytes with 512-byte blocks has 10 readable blocks,
        // 0..9, and its partial tail is never read.
        fileBlocks_ = length / header_.blockSize;
        if (lastBlock < 0) {
            report("header: lastBlock " + std::to_string(lastBlock) + " is negative");
        } else if (length != expected) {
            report("file: " + std::to_string(length) + " bytes, expected " +
                   std::to_string(expected) + " for lastBlock " + std::to_string(lastBlock));
        }
        // owner_ covers only blocks that are both within lastBlock and inside the file: lastBlock
        // 9 in an 8-block file gives indexes 0..7. A negative lastBlock leaves only block 0, the
        // header.
        int64_t owned = lastBlock < 0 ? 0 : std::min<int64_t>(lastBlock, fileBlocks_ - 1);
        owner_.assign(static_cast<size_t>(owned) + 1, Owner::None);

        const uint16_t height = header_.height;
        // Root 0 is the empty tree, whose leaf ends and height must all be 0.
        if (header_.root == 0) {
            if (header_.firstLeaf != 0) {
                report("header: empty tree but firstLeaf is " + std::to_string(header_.firstLeaf));
            }
            if (header_.lastLeaf != 0) {
                report("header: empty tree but lastLeaf is " + std::to_string(header_.lastLeaf));
            }
            if (height != 0) report("header: empty tree but height is " + std::to_string(height));
        } else {
            if (height == 0) {
                report("header: height 0 but the root is " + std::to_string(header_.root));
            }
            if (height > kMaxHeight) {
                report("header: height " + std::to_string(height) + " above " +
                       std::to_string(kMaxHeight));
            }
            // These only test the range; whether the blocks can be read is decided later by
            // readable.
            headerField("root", header_.root);
            headerField("firstLeaf", header_.firstLeaf);
            headerField("lastLeaf", header_.lastLeaf);
        }
        // freeList 0 is an empty free chain and needs no check.
        if (header_.freeList != 0) headerField("freeList", header_.freeList);
    }

    void headerField(const char* field, int32_t block) {
        if (block < 1 || block > header_.lastBlock) {
            report(std::string("header: ") + field + " " + std::to_string(block) +
                   " is outside 1.." + std::to_string(header_.lastBlock));
        }
    }

    // Whether `block` may be read; a reason is reported for `from` when it may not.
    bool readable(int32_t block, const std::string& from) {
        // Two gates: the block must be a node number in 1..lastBlock (block 0 is the header) and
        // must lie wholly inside the file. A block passing both is always a valid index of owner_,
        // whose size is set from the same two limits.
        if (block < 1 || block > header_.lastBlock) {
            report(from + "block " + std::to_string(block) + " is outside 1.." +
                   std::to_string(header_.lastBlock));
            return false;
        }
        if (block >= fileBlocks_) {
            report(from + "block " + std::to_string(block) + " lies past the end of the file");
            return false;
        }
        return true;
    }

    bool readBlock(int32_t block, std::vector<uint8_t>& bytes) {
        bytes.resize(header_.blockSize);
        // The offset is computed in 64 bits so that a large block number times the block size
        // cannot overflow; block 3 of 512-byte blocks starts at 1536.
        if (readBytes(static_cast<int64_t>(block) * header_.blockSize, header_.blockSize,
                      bytes.data())) {
            return true;
        }
        report(at(block) + "cannot be read");
        return false;
    }

    // Checks one node's fields against its block. False when its count is unusable; `keyOk`
    // tells for every entry whether its key lies inside the key area and can be read.
    bool checkNode(int32_t block, const Node& node, std::vector<bool>& keyOk) {
        bool leaf = node.leaf();
        int size = leaf ? kLeafEntryBytes : kBranchEntryBytes;
        // A leaf holds 0..most entries; a branch counts its entries besides child0, so -1 is a
        // branch with no child at all and 0 one with child0 only.
        int count = node.count();
        int most = (header_.blockSize - kNodeHeaderBytes) / size;
        if (count < (leaf ? 0 : -1) || count > most) {
            report(at(block) + (leaf ? "leaf" : "branch") + " count " + std::to_string(count) +
                   " outside " + (leaf ? "0" : "-1") + ".." + std::to_string(most));
            return false;
        }
        int entries = count < 0 ? 0 : count;
        int slotsEnd = kNodeHeaderBytes + entries * size;
        int keyStart = node.keyStart();
        // keyStart is usable only between the end of the slots and the block end; otherwise each
        // key is checked against the end of the slots instead.
        bool keyStartSane = keyStart >= slotsEnd && keyStart <= header_.blockSize;
        if (keyStart > header_.blockSize) {
            report(at(block) + "keyStart " + std::to_string(keyStart) +
                   " is beyond the block size " + std::to_string(header_.blockSize));
        } else if (keyStart < slotsEnd) {
            report(at(block) + "keyStart " + std::to_string(keyStart) +
                   " overlaps the entry slots, which end at " + std::to_string(slotsEnd));
        }
        int areaStart = keyStartSane ? keyStart : slotsEnd;
        bool allKeysOk = true;
        keyOk.assign(entries, true);
        for (int i = 0; i < entries; i++) {
            int offset = node.keyOffset(i), length = node.keyLength(i);
            if (offset < areaStart || offset + length > header_.blockSize) {
                report(at(block) + "entry " + std::to_string(i) + ": key at " +
                       std::to_string(offset) + " of length " + std::to_string(length) +
                       " lies outside the key area " + std::to_string(areaStart) + ".." +
                       std::to_string(header_.blockSize));
                keyOk[i] = allKeysOk = false;
            }
        }
        // With any key unreadable, packing and order are not checked because both read keys; the
        // count is still usable, so true is returned and keyOk tells the caller which keys it may
        // read.
        if (!allKeysOk) return true;
        if (keyStartSane) checkPacking(block, node, entries);
        // Entries must rise strictly by (key, record pointer); an equal pair is the same entry
        // stored twice.
        for (int i = 1; i < entries; i++) {
            if (compareEntries(node.key(i - 1), node.keyLength(i - 1), node.recordPointer(i - 1),
                               node.key(i), node.keyLength(i), node.recordPointer(i)) >= 0) {
                report(at(block) + "entry " + std::to_string(i) + " " + describe(node, i) +
                       " is not above entry " + std::to_string(i - 1) + " " +
                       describe(node, i - 1));
            }
        }
        return true;
    }

    // Keys lie from keyStart to the block end in entry order; adjacent equal keys share one copy.
    void checkPacking(int32_t block, const Node& node, int entries) {
        // Each key not shared must start exactly where the previous one ended, beginning at
        // keyStart: keyStart 490 with keys of 10 and 12 bytes in a 512-byte block gives offsets
        // 490 and 500 and an end at 512.
        int expected = node.keyStart();
        for (int i = 0; i < entries; i++) {
            bool equal = i > 0 && compare_(node.key(i - 1), node.keyLength(i - 1), node.key(i),
                                           node.keyLength(i)) == 0;
            if (i > 0 && node.sharesKey(i - 1, i)) continue;
            // Equal adjacent keys must share one copy; storing them twice is reported and stops
            // the packing check for this node.
            if (equal) {
                report(at(block) + "entries " + std::to_string(i - 1) + " and " +
                       std::to_string(i) + " have equal keys stored twice");
                return;
            }
            if (node.keyOffset(i) != expected) {
                report(at(block) + "entry " + std::to_string(i) + ": key at " +
                       std::to_string(node.keyOffset(i)) + ", expected " +
                       std::to_string(expected) + " (keys packed in entry order)");
                return;
            }
            expected += node.keyLength(i);
        }
        // The keys must end exactly at the block end; with no entries keyStart itself must be the
        // block size.
        if (expected != header_.blockSize) {
            report(at(block) +
                   (entries == 0
                        ? "keyStart " + std::to_string(node.keyStart()) +
                              " with no keys, expected " + std::to_string(header_.blockSize)
                        : "keys end at " + std::to_string(expected) + ", not at the block end " +
                              std::to_string(header_.blockSize)));
        }
    }

    // Enters a tree block reached from `from`; pushes branches on the stack.
    void enter(int32_t block, int depth, const Bound& lower, const Bound& upper,
               const std::string& from) {
        if (!readable(block, from)) return;
        // Each block is entered at most once: a second path to it is reported and not followed, so
        // a cycle cannot make the walk loop.
        if (owner_[block] == Owner::Tree) {
            report(from + "block " + std::to_string(block) +
                   " is reached a second time in the tree");
            return;
        }
        // The block is marked before it is read, so one that cannot be read still counts as part
        // of the tree and is not also reported as unowned.
        owner_[block] = Owner::Tree;
        std::vector<uint8_t> bytes;
        if (!readBlock(block, bytes)) return;
        Node node{bytes.data(), header_.blockSize};
        // child0 0 is the mark of a free block, as blocks put on the free chain carry it.
        if (node.child0() == 0) {
            report(at(block) + "in the tree but marked free (child0 0)");
            return;
        }
        // The level and links are recorded before the node's fields are judged, so checkLevels
        // still sees a damaged node in its place.
        levels_[depth].push_back(block);
        links_[block] = {node.prev(), node.next()};
        std::vector<bool> keyOk;
        if (!node.leaf()) {
            r_.branches++;
            if (!checkNode(block, node, keyOk)) {
                // This branch's children cannot be followed, so unowned blocks may lie beneath it;
                // hidden_ adds that to their report.
                hidden_ = true;
                return;
            }
            if (node.count() == -1) {
                report(at(block) + "branch without any child (count -1)");
                return;
            }
            // A root branch over a single child is reported, but its child is still walked.
            if (depth == 1 && node.count() == 0) {
                report(at(block) + "root branch with a single child");
            }
            stack_.push_back(
                Frame{block, depth, std::move(bytes), std::move(keyOk), lower, upper, -1});
            return;
        }
        r_.leaves++;
        leafBlocks_.insert(block);
        // Depth counts from 1 at the root, so the first leaf sets the depth every other leaf must
        // share and the header's height must equal.
        if (leafDepth_ == 0) {
            leafDepth_ = depth;
        } else if (depth != leafDepth_) {
            report(at(block) + "leaf at depth " + std::to_string(depth) +
                   ", the first leaf is at depth " + std::to_string(leafDepth_));
        }
        if (!checkNode(block, node, keyOk)) return;
        // Only a root leaf (depth 1), the leaf of a tree that can be empty, may hold no entries.
        if (node.count() == 0 && depth != 1) report(at(block) + "leaf without entries");
        // A leaf with any unreadable key keeps no entries, and walkLeafChain then treats it as
        // empty.
        if (std::find(keyOk.begin(), keyOk.end(), false) != keyOk.end()) return;
        std::vector<CbtCheckEntry>& kept = leafEntries_[block];
        bool boundReported = false;
        // Every entry is kept, but only the first out of bounds in each leaf is reported. The
        // lower bound is inclusive and the upper one exclusive, since a separator is the first
        // entry of the subtree to its right.
        for (int i = 0; i < node.count(); i++) {
            kept.push_back(
                {std::string(reinterpret_cast<const char*>(node.key(i)), node.keyLength(i)),
                 node.recordPointer(i)});
            if (boundReported) continue;
            if (lower.set && compareWithBound(node, i, lower) < 0) {
                report(at(block) + "entry " + std::to_string(i) + " " + describe(node, i) +
                       " is below separator " + std::to_string(lower.index) + " of block " +
                       std::to_string(lower.block));
                boundReported = true;
            } else if (upper.set && compareWithBound(node, i, upper) >= 0) {
                report(at(block) + "entry " + std::to_string(i) + " " + describe(node, i) +
                       " is not below separator " + std::to_string(upper.index) + " of block " +
                       std::to_string(upper.block));
                boundReported = true;
            }
        }
    }

    // Entry i of a branch as a bound; none when its key cannot be read.
    static Bound separator(const Frame& frame, const Node& node, int i) {
        // An unreadable separator gives no bound, so that side of the child goes unchecked.
        if (!frame.keyOk[i]) return Bound{};
        return Bound{true,
                     std::string(reinterpret_cast<const char*>(node.key(i)), node.keyLength(i)),
                     node.recordPointer(i), frame.block, i};
    }

    void walkTree() {
        const int32_t root = header_.root;
        // Root 0 (the empty tree) also returns here, with nothing to walk.
        if (root < 1 || root > header_.lastBlock) return;  // reported with the header
        enter(root, 1, Bound{}, Bound{}, "header: root ");
        while (!stack_.empty()) {
            Frame& frame = stack_.back();
            Node node{frame.bytes.data(), header_.blockSize};
            // The frame is advanced before enter, because enter may push a frame and move the
            // stack's storage, after which `frame` must not be used.
            int i = frame.nextChild++;
            if (i >= node.count()) {
                stack_.pop_back();
                continue;
            }
            int32_t child = node.childAt(i);
            // Child i lies between separators i and i+1: with count 2, entry 0's child is bounded
            // by [separator 0, separator 1) and entry 1's child by [separator 1, the parent's
            // upper bound); child0 takes the parent's lower bound.
            Bound lower = i < 0 ? frame.lower : separator(frame, node, i);
            Bound upper = i + 1 < node.count() ? separator(frame, node, i + 1) : frame.upper;
            std::string from =
                at(frame.block) +
                (i < 0 ? std::string("child0 ") : "child of entry " + std::to_string(i) + " ");
            int depth = frame.depth + 1;  // `frame` may move when enter() pushes
            enter(child, depth, lower, upper, from);
        }
        // Checked only when a leaf was reached.
        if (leafDepth_ != 0 && leafDepth_ != header_.height) {
            report("header: height " + std::to_string(header_.height) +
                   " but the leaves are at depth " + std::to_string(leafDepth_));
        }
    }

    // Every level is chained left to right in tree order, with 0 at both ends.
    void checkLevels() {
        // The depth-first walk visits each level left to right, so each depth's list is in tree
        // order; every block's prev and next must name its neighbours in that list, with 0 at both
        // ends.
        for (const auto& [depth, blocks] : levels_) {
            for (size_t j = 0; j < blocks.size(); j++) {
                int32_t wantPrev = j > 0 ? blocks[j - 1] : 0;
                int32_t wantNext = j + 1 < blocks.size() ? blocks[j + 1] : 0;
                auto [prev, next] = links_[blocks[j]];
                if (prev != wantPrev) {
                    report(at(blocks[j]) + "prev is " + std::to_string(prev) + ", expected " +
                           std::to_string(wantPrev) + " on level " + std::to_string(depth));
                }
                if (next != wantNext) {
                    report(at(blocks[j]) + "next is " + std::to_string(next) + ", expected " +
                           std::to_string(wantNext) + " on level " + std::to_string(depth));
                }
            }
        }
        // With no leaf reached there is no leaf level to compare the header's leaf ends with.
        if (leafDepth_ == 0) return;
        const std::vector<int32_t>& leaves = levels_[leafDepth_];
        if (header_.firstLeaf != leaves.front()) {
            report("header: firstLeaf is " + std::to_string(header_.firstLeaf) +
                   ", the leftmost leaf is " + std::to_string(leaves.front()));
        }
        if (header_.lastLeaf != leaves.back()) {
            report("header: lastLeaf is " + std::to_string(header_.lastLeaf) +
                   ", the rightmost leaf is " + std::to_string(leaves.back()));
        }
    }

    // Collects the entries from firstLeaf along `next`, checking order across leaves.
    void walkLeafChain() {
        if (header_.root == 0) return;
        // A separate seen list is needed because every leaf is already owned by the tree; readable
        // keeps each index inside its size.
        std::vector<bool> seen(owner_.size(), false);
        int32_t previous = 0;
        const CbtCheckEntry* last = nullptr;
        for (int32_t block = header_.firstLeaf; block != 0;) {
            std::string from = previous == 0
                                   ? "leaf chain: firstLeaf "
                                   : "leaf chain: after block " + std::to_string(previous) + ", ";
            // A firstLeaf out of range was reported with the header and is not reported again.
            bool reportedWithHeader = previous == 0 && (block < 1 || block > header_.lastBlock);
            if (reportedWithHeader || !readable(block, from)) return;
            if (seen[block]) {
                report(from + "loops back to block " + std::to_string(block));
                return;
            }
            seen[block] = true;
            // The chain must run over the leaves the tree walk found; it stops at the first block
            // that is not one.
            if (leafBlocks_.count(block) == 0) {
                report(from + "block " + std::to_string(block) + " is not a leaf of the tree");
                return;
            }
            // A leaf whose fields are unusable has been reported; the chain goes on past it.
            static const std::vector<CbtCheckEntry> none;
            // A leaf whose entries were not kept counts as empty and is passed over.
            auto found = leafEntries_.find(block);
            const std::vector<CbtCheckEntry>& entries =
                found != leafEntries_.end() ? found->second : none;
            // The first entry of each leaf must be above the last entry collected so far; last
            // points into r_.entries and is reset after each append, which may move that storage.
            if (last != nullptr && !entries.empty() &&
                compareEntries(reinterpret_cast<const uint8_t*>(last->key.data()),
                               static_cast<uint16_t>(last->key.size()), last->recordPointer,
                               reinterpret_cast<const uint8_t*>(entries[0].key.data()),
                               static_cast<uint16_t>(entries[0].key.size()),
                               entries[0].recordPointer) >= 0) {
                report(at(block) + "first entry is not above the last entry of block " +
                       std::to_string(previous) + " before it in the leaf chain");
            }
            // The result's entries thus come out in leaf-chain order.
            r_.entries.insert(r_.entries.end(), entries.begin(), entries.end());
            if (!r_.entries.empty()) last = &r_.entries.back();
            previous = block;
            // The next link comes from the tree walk's record; the block is not read again.
            block = links_[block].second;
        }
        // Reached only when the chain ends at 0; a chain cut short has already been reported and
        // returned.
        if (previous != header_.lastLeaf) {
            report("leaf chain: ends at block " + std::to_string(previous) + ", not at lastLeaf " +
                   std::to_string(header_.lastLeaf));
        }
    }

    // Free blocks are chained through their prev field, starting at freeList and ending at 0; each
    // must carry child0 0.
    void walkFreeChain() {
        int32_t previous = 0;
        for (int32_t block = header_.freeList; block != 0;) {
            std::string from = previous == 0
                                   ? "free chain: freeList "
                                   : "free chain: after block " + std::to_string(previous) + ", ";
            if (previous == 0 && (block < 1 || block > header_.lastBlock)) {
                return;  // reported with the header
            }
            if (!readable(block, from)) return;
            // Owner marks catch both a loop within the chain and a block that also lies in the
            // tree.
            if (owner_[block] == Owner::Free) {
                report(from + "loops back to block " + std::to_string(block));
                return;
            }
            if (owner_[block] == Owner::Tree) {
                report(at(block) + "both in the tree and on the free chain");
                return;
            }
            std::vector<uint8_t> bytes;
            if (!readBlock(block, bytes)) return;
            Node node{bytes.data(), header_.blockSize};
            if (node.child0() != 0) {
                report(at(block) + "on the free chain but child0 is " +
                       std::to_string(node.child0()));
                return;
            }
            // The block is counted as free only after its child0 check passes.
            owner_[block] = Owner::Free;
            r_.freeBlocks++;
            previous = block;
            block = node.prev();
        }
    }

    void checkEveryBlockOwned() {
        // Block 0 is the header and never owned by either. Runs of unowned blocks are reported as
        // one line: blocks 4, 5 and 6 give "blocks 4..6: ...".
        size_t n = 1;
        while (n < owner_.size()) {
            if (owner_[n] != Owner::None) {
                n++;
                continue;
            }
            size_t end = n;
            while (end + 1 < owner_.size() && owner_[end + 1] == Owner::None) end++;
            std::string what = "neither in the tree nor on the free chain";
            if (hidden_) what += " (or below a branch whose count is damaged)";
            report(end == n
                       ? at(static_cast<int32_t>(n)) + what
                       : "blocks " + std::to_string(n) + ".." + std::to_string(end) + ": " + what);
            n = end + 1;
        }
    }

    // The file name is only read by readHeader's open.
    const char* name_;
    CbtCompare compare_;
    CbtCheckResult& r_;
    // -1 until readHeader opens the file; the destructor closes it only when opened.
    int fd_ = -1;
    int problems_ = 0;

    TreeHeader header_;
    // Whole blocks in the file, set in checkHeaderFields and used by readable.
    int64_t fileBlocks_ = 0;

    std::vector<Owner> owner_;  // blocks 0..min(lastBlock, last block in the file)
    std::vector<Frame> stack_;
    std::map<int, std::vector<int32_t>> levels_;            // depth -> blocks in tree order
    std::map<int32_t, std::pair<int32_t, int32_t>> links_;  // block -> (prev, next)
    // Every leaf entered, including those whose fields are unusable, so the leaf chain can pass
    // over them.
    std::set<int32_t> leafBlocks_;
    std::map<int32_t, std::vector<CbtCheckEntry>> leafEntries_;  // leaves with usable fields
    // 0 until the first leaf is entered.
    int leafDepth_ = 0;
    bool hidden_ = false;  // a branch's children could not be followed
};

}  // namespace

// A null name is reported as a problem, not a failure; the result is always returned, with its
// problems list empty only when nothing was found.
CbtCheckResult cbtcheck(const char* fileName, CbtCompare compare) {
    CbtCheckResult result;
    if (fileName == nullptr) {
        result.problems.push_back("file: no name");
        return result;
    }
    // The checker is a temporary, so its descriptor is closed at the end of this statement, before
    // the result is returned.
    Checker(fileName, compare, result).run();
    return result;
}
