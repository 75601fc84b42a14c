// The block allocator behind a parsed document: the document record, its elements, attribute
// lists and joined texts are carved out of a few large blocks instead of one malloc() each.
// Not part of the public interface.
//
// Every element record (parsed or built) is preceded by one pointer: the arena it was carved
// from, or NULL when it was malloc'd on its own. An arena counts the elements carved from it that
// are still alive and returns its blocks when the last one is freed, so an element cut from a
// parsed document stays valid after that document is freed, as a malloc'd one would. Strings
// flagged as owned are released with free() unless they lie in the arena of their element.
#pragma once

#include "foundations/XmlDocument.h"

#include <cstddef>
#include <cstdint>

namespace xml_detail {

class XmlArena {
public:
    // A new arena whose first block holds at least firstBlock bytes; NULL when out of memory.
    static XmlArena* Create(size_t firstBlock);

    // size bytes aligned for pointers; NULL when out of memory.
    void* allocate(size_t size) {
        size = (size + kAlign - 1) & ~(kAlign - 1);
        if (static_cast<size_t>(limit_ - cursor_) < size)
            return grow(size);
        void* p = cursor_;
        cursor_ += size;
        return p;
    }
    char* copy(const char* s, size_t length);

    // Writing at the cursor before allocating: the cursor with at least `need` bytes of room
    // after it; when the block is short the `used` bytes written there move to a new block.
    // NULL when out of memory. allocate() then takes what was written.
    char* tail(size_t used, size_t need) {
        if (static_cast<size_t>(limit_ - cursor_) >= need)
            return cursor_;
        return moveTail(used, need);
    }
    size_t room() const { return static_cast<size_t>(limit_ - cursor_); }

    // True when p lies in one of the arena's blocks.
    bool owns(const void* p) const;

    // Element records carved from the arena and not yet freed.
    void addLive() { ++live_; }
    // Counts one element record freed; the arena itself goes with the last one.
    void releaseOne();
    // Frees an arena that holds no element record, or all of whose records go at once.
    void discard() { freeBlocks(); }

    // An arena stays pristine while its records are exactly the tree the parse built and every
    // owned string in that tree lies in the arena: then freeing the document need not visit its
    // elements. Anything that links, cuts or hands strings to its elements ends that.
    bool pristine() const { return pristine_; }
    void touch() { pristine_ = false; }

private:
    struct Block {
        Block* next;
        char* end;
    };
    static constexpr size_t kAlign = alignof(void*);

    XmlArena() = default;
    void* grow(size_t size);
    char* moveTail(size_t used, size_t need);
    void freeBlocks();

    Block* blocks_ = nullptr; // newest first; the oldest holds the arena itself
    char* cursor_ = nullptr;
    char* limit_ = nullptr;
    size_t nextBlock_ = 0;
    size_t live_ = 0;
    bool pristine_ = true;
};

// Element records with their arena pointer in front.
XmlNode* NewNode(XmlArena* arena);
// An element record carved from arena with its arena pointer set and its fields left for the
// caller to fill in; NULL when out of memory.
inline XmlNode* CarveNode(XmlArena* arena) {
    void* block = arena->allocate(sizeof(XmlArena*) + sizeof(XmlNode));
    if (!block)
        return nullptr;
    *static_cast<XmlArena**>(block) = arena;
    arena->addLive();
    return reinterpret_cast<XmlNode*>(static_cast<char*>(block) + sizeof(XmlArena*));
}
XmlDocument* NewDocumentRecord(XmlArena* arena);
inline XmlArena* ArenaOf(const XmlNode* node) {
    return reinterpret_cast<XmlArena* const*>(node)[-1];
}
// Marks the arena of a node (if any) as no longer pristine.
inline void Touch(const XmlNode* node) {
    if (XmlArena* arena = ArenaOf(node))
        arena->touch();
}
// Returns the record of a node (of a document when it has no parent) to where it came from.
void ReleaseNode(XmlNode* node);
// Releases an owned string of a node of that arena: free() unless the arena holds it.
inline bool HeapOwned(const XmlArena* arena, const void* p) {
    return !arena || !arena->owns(p);
}
void ReleaseString(const XmlArena* arena, void* p);

} // namespace xml_detail
