#include "sdk/client/bsp/NameIndex.h"

namespace bsp {

void NameIndex::Clear() {
    entries_.clear();
    table_.clear();
}

bool NameIndex::Insert(std::string_view name, uint32_t location) {
    if (entries_.size() < kLinearLimit) {
        for (const auto& entry : entries_)
            if (entry.first == name)
                return false;
    } else {
        if (table_.empty()) {
            table_.reserve(kLinearLimit * 4);
            for (const auto& entry : entries_)
                table_.emplace(entry.first, entry.second);
        }
        if (!table_.emplace(name, location).second)
            return false;
    }
    if (entries_.empty())
        entries_.reserve(kLinearLimit);
    entries_.emplace_back(name, location);
    return true;
}

const uint32_t* NameIndex::Find(std::string_view name) const {
    if (!table_.empty()) {
        auto it = table_.find(name);
        return it == table_.end() ? nullptr : &it->second;
    }
    for (const auto& entry : entries_)
        if (entry.first == name)
            return &entry.second;
    return nullptr;
}

} // namespace bsp
