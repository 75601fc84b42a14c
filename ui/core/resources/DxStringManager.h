// The string table of a skin: numbered texts from the archive entry "string.xml", and the
// expansion of the references "%str" number "%" that layouts embed in their texts.
//
//     <string>
//       <s id="1">Caption</s>
//       <s id="2" text="used when the element has no text"/>
//     </string>
//
// The first definition of an id wins; loading only adds. Expansion is one level deep: a
// reference inside an inserted text stays as it is.
#pragma once

#include "ui/core/resources/DxSingleton.h"

#include <platform/cstring.h>
#include <platform/types.h>

#include <pugixml.hpp>

namespace ZeDiruvu {

class CDxStringManager : public CDxSingletonMap<CDxStringManager, CStringW, UINT> {
public:
    CDxStringManager() = default;

    // Parses the archive entry; true when it parsed and its root is "string".
    BOOL Load(LPCWSTR entryName);
    // False unless the element is named "string"; otherwise adds its strings.
    BOOL LoadFromNode(pugi::xml_node node);

    // The stored text with its references expanded; empty for an unknown id.
    CStringW GetString(UINT id);
    // Replaces the references in `text`; true when at least one was replaced. Stops, leaving the
    // rest as written, at a reference without a closing '%' or with a number below 1.
    BOOL ExpandStringRefs(CStringW& text);
    // Stores the text unless the id is present already (then false).
    BOOL AddString(UINT id, const CStringW& text);
};

} // namespace ZeDiruvu
