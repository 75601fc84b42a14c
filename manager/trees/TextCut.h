// Copying an 8-bit text of the legacy code page into a fixed byte array: the copy is cut at the
// last whole character that fits before the terminating zero, never inside a two-byte character.
#pragma once

#include <cstddef>

// Bytes of `source` (at most `sourceSize`, ending at its first zero) that fit in `capacity` - 1
// bytes without splitting a character of the code page; `codePage` 0 means the legacy code page.
size_t FitTextBytes(const char* source, size_t sourceSize, size_t capacity, unsigned codePage = 0);

// Copies what FitTextBytes allows and zero-fills the rest of `target`.
void CopyTextCut(char* target, size_t capacity, const char* source, size_t sourceSize,
                 unsigned codePage = 0);

template <size_t N, size_t M> void CopyTextCut(char (&target)[N], const char (&source)[M]) {
    CopyTextCut(target, N, source, M);
}
