// Bounded text copies between the fixed char arrays of the records and the wire.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace codec {

// The text of a char array of the given size as it goes out: up to its first NUL and never
// more than size - 1 bytes, so a record whose array is not terminated never leaks past it.
inline std::string_view FieldText(const char* field, size_t size) {
    return size == 0 ? std::string_view() : std::string_view(field, strnlen(field, size - 1));
}

// A received text into a char array: when the text is not empty, copies it up to its first NUL
// and at most size - 1 bytes, then terminates; a missing or empty text leaves the array as it was.
inline void CopyText(char* field, size_t size, std::string_view text) {
    if (text.empty() || size == 0)
        return;
    size_t n = text.size() < size - 1 ? text.size() : size - 1;
    if (const void* nul = std::memchr(text.data(), '\0', n))
        n = static_cast<size_t>(static_cast<const char*>(nul) - text.data());
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

} // namespace codec
