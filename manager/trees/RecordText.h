// The UTF-16 text of an 8-bit record field (legacy code page), read up to its first zero or the
// end of its array.
#pragma once

#include <platform/cstring.h>

#include <cstring>

CStringW RecordText(const char* field, size_t size);

template <size_t N> CStringW RecordText(const char (&field)[N]) {
    return RecordText(field, N);
}
