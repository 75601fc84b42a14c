// The name index of a structure: field name -> offset of the value's length prefix inside the
// buffer. Names are views of the name bytes inside the same buffer, so the index copies no text.
// Small structures (most nested records) are searched linearly; larger ones get a hash table.
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <utility>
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
    size_t Size() const { return entries_.size(); }

private:
    static constexpr size_t kLinearLimit = 16;

    std::vector<std::pair<std::string_view, uint32_t>> entries_;
    std::unordered_map<std::string_view, uint32_t> table_;
};

} // namespace bsp
