// Texts of the SDK records: 8-bit, in the legacy code page, zero-terminated inside fixed arrays.
#pragma once

#include <platform/cstring.h>

#include <cstddef>

// The member's text up to its first zero (or its whole size) as UTF-16.
CStringW RecordTextToWide(const char* member, size_t size);

// Writes the text, zero-padded, into the member when it fits whole: at most size - 1 bytes in the
// legacy code page and every character representable there. Otherwise false, and the member is
// left as it was (a text is never cut, so never cut inside a character).
bool StoreRecordText(const CStringW& text, char* member, size_t size);

// The byte length of a text in the legacy code page.
size_t RecordTextBytes(const CStringW& text);
