/*
 * Forwards name and string lookups to the shared managers, giving 0 or the text unchanged when the
 * manager is absent.
 */
#include <ui/core/DxResourceLinks.h>

#include <ui/core/resources/DxStringManager.h>
#include <ui/core/resources/DxSystem.h>

namespace ZeDiruvu {

UINT DxLookupNameId(LPCSTR name) {
    CDxSystem* system = CDxSingleton<CDxSystem>::GetInstance();
    return system && name ? static_cast<UINT>(system->LookupNameId(CStringA(name))) : 0;
}

CStringW DxExpandStringRefs(const CStringW& text) {
    // Expanded in a copy; the caller's text stays as it was.
    CStringW expanded = text;
    if (CDxStringManager* strings = CDxSingleton<CDxStringManager>::GetInstance())
        strings->ExpandStringRefs(expanded);
    return expanded;
}

} // namespace ZeDiruvu
