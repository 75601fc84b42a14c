/*
 * Fills a table of numbered texts from XML and replaces "%str" references with those texts.
 * Loading goes from the archive entry through its root element to one stored text per "s" child.
 * Reading a text copies it out of the table and expands the copy, so the table keeps the raw form
 * and a reference finds its target whatever the load order, as long as both are loaded by then.
 */
#include "ui/core/resources/DxStringManager.h"

#include "ui/core/resources/DxSystem.h"

#include <platform/numbers.h>
#include <platform/text.h>

#include <cstring>

namespace ZeDiruvu {

namespace {

// StrToIntW: an optional sign, then the leading decimal digits; 0 without digits.
int LeadingInt(const std::wstring& text, size_t at) {
    bool negative = false;
    if (at < text.size() && (text[at] == L'-' || text[at] == L'+'))
        negative = text[at++] == L'-';
    long long value = 0;
    // Once the value reaches 0x80000000 further digits are read but no longer added, which keeps
    // the 64-bit value from overflowing.
    for (; at < text.size() && text[at] >= L'0' && text[at] <= L'9'; ++at)
        value = value < 0x80000000LL ? value * 10 + (text[at] - L'0') : value;
    // Out-of-range numbers stick to the int limits: 9999999999 gives 2147483647 and -9999999999
    // gives -2147483648.
    if (value > 0x7FFFFFFFLL)
        value = negative ? 0x80000000LL : 0x7FFFFFFFLL;
    return static_cast<int>(negative ? -value : value);
}

} // namespace

BOOL CDxStringManager::Load(LPCWSTR entryName) {
    CDxSystem* system = CDxSingleton<CDxSystem>::GetInstance();
    pugi::xml_document document;
    if (!system || !system->LoadXmlFromArchive(document, entryName))
        return FALSE;
    return LoadFromNode(document.first_child());
}

BOOL CDxStringManager::LoadFromNode(pugi::xml_node node) {
    if (std::strcmp(node.name(), "string") != 0)
        return FALSE;
    for (pugi::xml_node s = node.child("s"); s; s = s.next_sibling("s")) {
        // A missing id reads as -1 and is skipped, and so is an id written as -1.
        LONG id = plat::StrToL(s.attribute("id").as_string("-1"), nullptr, 10);
        if (id == -1)
            continue;
        const char* text = s.text().get();
        if (!*text)
            text = s.attribute("text").as_string();
        AddString(static_cast<UINT>(id), CStringW(plat::Utf8ToWide(text)));
    }
    return TRUE;
}

CStringW CDxStringManager::GetString(UINT id) {
    CStringW* stored = Find(id);
    if (!stored)
        return CStringW();
    CStringW text = *stored;
    ExpandStringRefs(text);
    return text;
}

BOOL CDxStringManager::ExpandStringRefs(CStringW& text) {
    std::wstring value = text.Str();
    bool replaced = false;
    size_t search = 0;
    for (;;) {
        // In "a%str2%b" start is 1 and end is 6; if text 2 is "XY" the value becomes "aXYb" and
        // the search goes on at 3.
        size_t start = value.find(L"%str", search);
        if (start == std::wstring::npos)
            break;
        size_t end = value.find(L'%', start + 4);
        if (end == std::wstring::npos)
            break;
        // Only the leading digits count, so "%str12abc%" refers to text 12 and is replaced as a
        // whole.
        int id = LeadingInt(value, start + 4);
        if (id < 1)
            break;
        const CStringW* stored = Find(static_cast<UINT>(id));
        // An unknown id inserts nothing, so its reference vanishes from the text and still counts
        // as replaced.
        std::wstring insert = stored ? stored->Str() : std::wstring();
        value.replace(start, end - start + 1, insert);
        // Resuming behind the inserted text keeps a text that refers to itself from being expanded
        // forever.
        search = start + insert.size();
        replaced = true;
    }
    if (replaced)
        text = CStringW(value);
    return replaced ? TRUE : FALSE;
}

BOOL CDxStringManager::AddString(UINT id, const CStringW& text) {
    return Add(id, text) ? TRUE : FALSE;
}

} // namespace ZeDiruvu
