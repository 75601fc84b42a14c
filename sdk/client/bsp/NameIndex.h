// The name index of a structure: field name -> offset of the value's length prefix inside the
// buffer. Names are views of the name bytes inside the same buffer, so the index copies no text.
// Small structures (most nested records) live in inline slots and are searched linearly, with no
// allocation at all; larger ones get an open-addressing hash table over an entry list.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace bsp {

class NameIndex {
public:
    // The location of a value of length 0 found while reading.
    static constexpr uint32_t kNoLocation = 0xFFFFFFFFu;

    void Clear();
    // False when the name is already present.
    bool Insert(std::string_view name, uint32_t location);
    // The location, or null when the name is not present.
    const uint32_t* Find(std::string_view name) const;
    size_t Size() const { return size_; }

private:
    static constexpr size_t kInline = 16;
    static constexpr uint32_t kEmptySlot = 0xFFFFFFFFu;

    struct Entry {
        std::string_view name;
        uint32_t location;
    };

    bool Large() const { return !slots_.empty(); }
    void Rehash(size_t slotCount);
    // The slot that holds the name, or the empty slot where it would go.
    size_t Probe(std::string_view name) const;

    std::array<Entry, kInline> inline_{};
    size_t size_ = 0;
    std::vector<Entry> entries_;  // all entries once the inline slots are full
    std::vector<uint32_t> slots_; // indexes into entries_, kEmptySlot when free
};

} // namespace bsp
