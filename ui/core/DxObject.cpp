/*
 * Loads an object from XML by turning attributes into SetAttribute calls. LoadFromXml applies the
 * class sheet first, then the node, then calls OnLoaded. A name that no derived class claims ends
 * in OnUnknownAttribute, which answers E_FAIL.
 */
#include <ui/core/DxObject.h>

#include <ui/core/DxResourceLinks.h>

#include <platform/text.h>

#include <cstring>

namespace ZeDiruvu {

// Null on either side is no match, even when both are null.
bool DxTagEquals(LPCSTR own, LPCSTR tag) {
    return own && tag && std::strcmp(own, tag) == 0;
}

BOOL CDxObject::IsKindOf(LPCSTR) const {
    return FALSE;
}

BOOL CDxObject::LoadFromXml(pugi::xml_node node) {
    if (!node)
        return FALSE;
    if (LPCSTR tag = GetClassName())
        ApplyAttributes(DxClassSheetNode(tag));
    // Comes after the class sheet, so that a value on the element overrides the default.
    ApplyAttributes(node);
    OnLoaded(node);
    return TRUE;
}

void CDxObject::ApplyAttributes(pugi::xml_node node, bool skipBaseClass) {
    for (pugi::xml_attribute attr = node.first_attribute(); attr; attr = attr.next_attribute()) {
        if (skipBaseClass && std::strcmp(attr.name(), "baseClass") == 0)
            continue;
        // The result is ignored: an unknown attribute does not stop the rest.
        SetAttribute(CStringA(attr.name()), CStringA(attr.value()), TRUE);
    }
}

void CDxObject::ApplyCssClass(LPCSTR className) {
    if (className)
        ApplyAttributes(DxClassSheetNode(className), true);
}

int CDxObject::SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) {
    return OnUnknownAttribute(name, value, loading);
}

int CDxObject::SetAttributeW(const CStringA& name, const CStringW& value, BOOL loading) {
    return SetAttribute(name, CStringA(plat::WideToUtf8(value.Str()).c_str()), loading);
}

int CDxObject::OnUnknownAttribute(const CStringA&, const CStringA&, BOOL) {
    return E_FAIL;
}

void CDxObject::OnLoaded(pugi::xml_node) {}

void CDxObject::OnAttributeChanged(CStringA, BOOL, int) {}

} // namespace ZeDiruvu
