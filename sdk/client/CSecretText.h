// A short secret text (the session's password, kept for the automatic re-login) in a memory page
// of its own: left out of core dumps (MADV_DONTDUMP), wiped when it is replaced, cleared or
// released. Every other copy of the secret is wiped by its holder right after use.
#pragma once

#include <cstddef>

class CSecretText {
public:
    // Room for `capacity` bytes, the terminator included.
    explicit CSecretText(size_t capacity);
    ~CSecretText();
    CSecretText(const CSecretText&) = delete;
    CSecretText& operator=(const CSecretText&) = delete;

    // Whether the text, with its terminator, fits.
    bool Fits(const char* text) const;
    // Replaces the text; a text that does not fit is cut to the room there is.
    void Assign(const char* text);
    // Wipes the text: it becomes "".
    void Wipe();
    const char* c_str() const { return m_data; }
    size_t Capacity() const { return m_capacity; }

private:
    char* m_data = nullptr;
    size_t m_capacity = 0;
    size_t m_mapped = 0; // bytes mapped for it; 0 when it lives on the heap
};
