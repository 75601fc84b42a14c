// The cached record lists hold their entries by pointer (or smart pointer); the trees read them
// the same way whatever holds them.
#pragma once

template <class Entry> const auto& ListEntry(const Entry& entry) {
    if constexpr (requires { *entry; })
        return *entry;
    else
        return entry;
}
