// The block allocator of parsed documents and the records of elements.
#include "foundations/XmlArena.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace xml_detail {

namespace {

constexpr size_t kMinBlock = 4096;
constexpr size_t kMaxBlock = size_t(64) << 20;
// The record starts this far into its allocation, so its alignment may not exceed the prefix size,
// which the assertion below checks.
constexpr size_t kPrefix = sizeof(XmlArena*);
static_assert(alignof(XmlNode) <= kPrefix && alignof(XmlDocument) <= kPrefix);

// Stores the arena pointer just before the record, where ArenaOf reads it, and zeroes the record.
// The live count rises only after the allocation succeeded, so a failure leaves the arena's count
// unchanged.
template <typename Record> Record* NewRecord(XmlArena* arena) {
    void* block =
        arena ? arena->allocate(kPrefix + sizeof(Record)) : std::malloc(kPrefix + sizeof(Record));
    if (!block)
        return nullptr;
    *static_cast<XmlArena**>(block) = arena;
    auto* record = reinterpret_cast<Record*>(static_cast<char*>(block) + kPrefix);
    std::memset(static_cast<void*>(record), 0, sizeof(Record));
    if (arena)
        arena->addLive();
    return record;
}

} // namespace

// Places the arena object inside its own first block, right after the block header, so freeing the
// blocks also ends the arena. The first block's size is held between 4 KiB and 64 MiB.
XmlArena* XmlArena::Create(size_t firstBlock) {
    size_t size = std::max(firstBlock, kMinBlock);
    size = std::min(size, kMaxBlock);
    char* memory = static_cast<char*>(std::malloc(size));
    if (!memory)
        return nullptr;
    auto* block = reinterpret_cast<Block*>(memory);
    block->next = nullptr;
    block->end = memory + size;
    auto* arena = new (memory + sizeof(Block)) XmlArena();
    arena->blocks_ = block;
    arena->cursor_ = memory + sizeof(Block) + ((sizeof(XmlArena) + kAlign - 1) & ~(kAlign - 1));
    arena->limit_ = block->end;
    arena->nextBlock_ = std::min(size * 2, kMaxBlock);
    return arena;
}

void* XmlArena::grow(size_t size) {
    // A request larger than the planned size gets a block that just fits it. Planned sizes double
    // up to kMaxBlock, and the unused rest of the previous block is abandoned.
    size_t blockSize = std::max(nextBlock_, sizeof(Block) + size);
    char* memory = static_cast<char*>(std::malloc(blockSize));
    if (!memory)
        return nullptr;
    auto* block = reinterpret_cast<Block*>(memory);
    block->next = blocks_;
    block->end = memory + blockSize;
    blocks_ = block;
    nextBlock_ = std::min(nextBlock_ * 2, kMaxBlock);
    char* p = memory + sizeof(Block);
    cursor_ = p + size;
    limit_ = block->end;
    return p;
}

// The old cursor is saved because grow() replaces it. The old block stays in the chain, so the
// bytes can still be read for the move. `need` must be at least `used`, or the copy would not fit.
char* XmlArena::moveTail(size_t used, size_t need) {
    char* from = cursor_;
    need = (need + kAlign - 1) & ~(kAlign - 1);
    if (!grow(need))
        return nullptr;
    // grow() carved `need` bytes from the new block; give them back to the cursor.
    cursor_ -= need;
    std::memmove(cursor_, from, used);
    return cursor_;
}

char* XmlArena::copy(const char* s, size_t length) {
    auto* out = static_cast<char*>(allocate(length + 1));
    if (out) {
        std::memcpy(out, s, length);
        out[length] = '\0';
    }
    return out;
}

// Walks the whole chain, so the cost grows with the number of blocks. Block headers do not count
// as owned.
bool XmlArena::owns(const void* p) const {
    auto* c = static_cast<const char*>(p);
    for (const Block* b = blocks_; b; b = b->next)
        if (c >= reinterpret_cast<const char*>(b + 1) && c < b->end)
            return true;
    return false;
}

// The last release frees the memory this object lives in, so callers must not touch the arena
// after it.
void XmlArena::releaseOne() {
    if (--live_ == 0)
        freeBlocks();
}

void XmlArena::freeBlocks() {
    // The oldest block holds this object; it goes last.
    Block* b = blocks_;
    while (b) {
        // Read before the free, which destroys the link.
        Block* next = b->next;
        std::free(b);
        b = next;
    }
}

XmlNode* NewNode(XmlArena* arena) {
    return NewRecord<XmlNode>(arena);
}

XmlDocument* NewDocumentRecord(XmlArena* arena) {
    return NewRecord<XmlDocument>(arena);
}

// Frees the record alone, not its strings or children. Release owned strings first: this call may
// take the whole arena with it. A record without an arena was allocated from kPrefix bytes before
// the node, so that address goes to free().
void ReleaseNode(XmlNode* node) {
    if (XmlArena* arena = ArenaOf(node))
        arena->releaseOne();
    else
        std::free(reinterpret_cast<char*>(node) - kPrefix);
}

// Strings inside the arena are left alone; their memory returns with the blocks.
void ReleaseString(const XmlArena* arena, void* p) {
    if (p && HeapOwned(arena, p))
        std::free(p);
}

} // namespace xml_detail
