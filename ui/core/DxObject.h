// The root of everything the framework loads from an XML element: each attribute of the element
// becomes one call of SetAttribute, which a class answers for the names it owns and passes on to
// its base for the rest.
#pragma once

#include <platform/cstring.h>
#include <platform/types.h>

#include <pugixml.hpp>

#ifndef E_FAIL
#define E_FAIL (static_cast<HRESULT>(0x80004005))
#endif

namespace ZeDiruvu {

// SetAttribute results besides E_FAIL.
enum : int {
    DX_ATTR_REFRESH = 0, // taken; the object must be redrawn or laid out again
    DX_ATTR_TAKEN = 1,   // taken; nothing more to do
};

class CDxObject {
public:
    virtual ~CDxObject() = default;

    virtual LPCSTR GetClassName() const { return nullptr; }
    virtual LPCSTR GetBaseClassName() const { return nullptr; }
    virtual BOOL IsKindOf(LPCSTR tag) const;
    // Class-sheet defaults of the tag, then the node's attributes in document order, then
    // OnLoaded. An empty node is refused.
    virtual BOOL LoadFromXml(pugi::xml_node node);
    virtual int SetAttribute(const CStringA& name, const CStringA& value, BOOL loading);
    virtual int SetAttributeW(const CStringA& name, const CStringW& value, BOOL loading);
    virtual int OnUnknownAttribute(const CStringA& name, const CStringA& value, BOOL loading);
    virtual void OnLoaded(pugi::xml_node node);
    virtual void OnAttributeChanged(CStringA name, BOOL loading, int result);

    // Applies the attributes of the class sheet's entry `className` (loading 1), except
    // "baseClass".
    void ApplyCssClass(LPCSTR className);

protected:
    // Calls SetAttribute (loading 1) for every attribute of `node` in document order.
    void ApplyAttributes(pugi::xml_node node, bool skipBaseClass = false);
};

// True when `tag` equals `own` byte for byte.
bool DxTagEquals(LPCSTR own, LPCSTR tag);

} // namespace ZeDiruvu
