// The program's string table: id -> text, compiled in from a resource file of the project
// (resources/strings/*.txt, see cmake/QelStringTable.cmake). The generated code registers its
// table when the program starts; CString::LoadString and CLanguageMgr::LoadResString read it.
#pragma once

#include <platform/types.h>

#include <cstddef>
#include <string>

struct StringTableEntry {
    UINT id;
    const char* text; // UTF-8
};

// Installs a table, sorted by id, as the string table of the running program (replacing any
// other). The generated code makes one of these at namespace scope.
class StringTableRegistration {
public:
    StringTableRegistration(const StringTableEntry* entries, size_t count);
};

void InstallStringTable(const StringTableEntry* entries, size_t count);

// The text of an id as UTF-16; false when the table has none.
bool FindTableString(UINT id, std::wstring& text);

// LoadStringW's contract: copies the text of an id into buffer (at most size - 1 characters,
// then a NUL) and returns the number of characters copied; 0 when the id has no text or the
// buffer has no room.
int LoadTableString(UINT id, LPWSTR buffer, int size);
