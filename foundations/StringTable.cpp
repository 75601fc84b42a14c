// The program's compiled-in string table.
#include "foundations/StringTable.h"

#include <platform/cstring.h>
#include <platform/text.h>

#include <algorithm>
#include <atomic>
#include <cwchar>

namespace {

// Constant-initialised, so a StringTableRegistration running during static initialisation in
// another source file finds both variables ready and its values are not overwritten later.
std::atomic<const StringTableEntry*> g_entries{nullptr};
std::atomic<size_t> g_count{0};

bool LoadForCString(UINT id, std::wstring& text) {
    return FindTableString(id, text);
}

} // namespace

StringTableRegistration::StringTableRegistration(const StringTableEntry* entries, size_t count) {
    InstallStringTable(entries, count);
}

void InstallStringTable(const StringTableEntry* entries, size_t count) {
    g_count.store(0);
    // Only the pointer is kept, so the entries and their texts must outlive every lookup.
    g_entries.store(entries);
    g_count.store(entries ? count : 0);
    plat::SetStringLoader(&LoadForCString);
}

bool FindTableString(UINT id, std::wstring& text) {
    const StringTableEntry* entries = g_entries.load();
    const size_t count = g_count.load();
    if (!entries || count == 0)
        return false;
    const StringTableEntry* end = entries + count;
    // Binary search, which relies on ascending ids. It finds the first id not below the one
    // wanted: among 10, 20, 30 a search for 25 stops at 30, so equality is checked next.
    const StringTableEntry* found = std::lower_bound(
        entries, end, id, [](const StringTableEntry& e, UINT value) { return e.id < value; });
    if (found == end || found->id != id)
        return false;
    text = plat::Utf8ToWide(found->text);
    return true;
}

int LoadTableString(UINT id, LPWSTR buffer, int size) {
    if (!buffer || size <= 0)
        return 0;
    std::wstring text;
    if (!FindTableString(id, text)) {
        buffer[0] = L'\0';
        return 0;
    }
    // Keeps one place for the NUL: size 5 and a text of 8 characters copies 4.
    const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::wmemcpy(buffer, text.data(), n);
    buffer[n] = L'\0';
    return static_cast<int>(n);
}
