/*
 * Maps names to locations in two stages: a linear scan of inline_ for up to 16 names, then linear
 * probing over slots_, whose numbers index entries_. A non-empty slots_ is what marks the second
 * stage, so Clear must empty it to return to the first.
 */
#include "sdk/client/bsp/NameIndex.h"

#include <functional>

namespace bsp {

void NameIndex::Clear() {
    size_ = 0;
    entries_.clear();
    slots_.clear();
}

size_t NameIndex::Probe(std::string_view name) const {
    // The mask acts as a modulus only because slot counts are powers of two; the walk ends because
    // Insert keeps free slots.
    const size_t mask = slots_.size() - 1;
    size_t slot = std::hash<std::string_view>()(name) & mask;
    while (slots_[slot] != kEmptySlot && entries_[slots_[slot]].name != name)
        slot = (slot + 1) & mask;
    return slot;
}

void NameIndex::Rehash(size_t slotCount) {
    slots_.assign(slotCount, kEmptySlot);
    for (uint32_t i = 0; i < entries_.size(); ++i)
        slots_[Probe(entries_[i].name)] = i;
}

bool NameIndex::Insert(std::string_view name, uint32_t location) {
    if (!Large()) {
        for (size_t i = 0; i < size_; ++i)
            if (inline_[i].name == name)
                return false;
        if (size_ < kInline) {
            inline_[size_++] = {name, location};
            return true;
        }
        entries_.assign(inline_.begin(), inline_.end());
        // The 17th distinct name leads here and gets 64 slots; the 33rd (66 > 64) doubles them to
        // 128.
        Rehash(kInline * 4);
    }
    const size_t slot = Probe(name);
    if (slots_[slot] != kEmptySlot)
        return false;
    slots_[slot] = static_cast<uint32_t>(entries_.size());
    entries_.push_back({name, location});
    ++size_;
    // Keep the table at most half full.
    if (entries_.size() * 2 > slots_.size())
        Rehash(slots_.size() * 2);
    return true;
}

const uint32_t* NameIndex::Find(std::string_view name) const {
    if (Large()) {
        const uint32_t index = slots_[Probe(name)];
        // This pointer lasts only until the next Insert or Clear, since push_back may move the
        // entries.
        return index == kEmptySlot ? nullptr : &entries_[index].location;
    }
    for (size_t i = 0; i < size_; ++i)
        if (inline_[i].name == name)
            return &inline_[i].location;
    return nullptr;
}

} // namespace bsp
