// The class sheet ("objattr"): default attributes per layout tag, inherited along the window
// class hierarchy, which CDxObject::LoadFromXml applies before an element's own attributes.
//
//     <objattr>
//       <div crbg="ffffff"/>
//       <button font="4"/>
//     </objattr>
//
// The first definition of a tag wins, and only the first "objattr" section ever added is read.
#pragma once

#include "ui/core/resources/DxSingleton.h"

#include <platform/cstring.h>
#include <platform/types.h>

#include <pugixml.hpp>

namespace ZeDiruvu {

class CDxCSS : public CDxSingletonMap<CDxCSS, pugi::xml_node, CStringA> {
public:
    // True when the entry parsed and an "objattr" element was taken.
    BOOL Load(LPCWSTR entryName);
    // False unless named "objattr"; otherwise stores its children and merges the inheritance.
    BOOL LoadFromNode(pugi::xml_node node);
    // The node of the tag or of its nearest base tag that has one; an empty node when none has.
    pugi::xml_node GetNode(const CStringA& tag);
    // The base class name of the tag's window class; empty when the tag has no window factory
    // or its class has no other base name.
    CStringA GetBaseTag(const CStringA& tag);

private:
    pugi::xml_document m_document;
};

// The class sheet's node for a tag (see CDxCSS::GetNode); empty without a class sheet.
pugi::xml_node DxClassSheetNode(LPCSTR tag);

} // namespace ZeDiruvu
