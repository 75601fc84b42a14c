// What the window core asks of the resource layer: the class sheet, skins by name, name ids,
// string references, style classes, and the style and skin types themselves.
#pragma once

#include <ui/core/resources/DxAlpha.h>
#include <ui/core/resources/DxCSS.h>
#include <ui/core/resources/DxSkinBase.h>
#include <ui/core/resources/DxSkinManager.h>
#include <ui/core/resources/DxStyle.h>

#include <platform/cstring.h>
#include <platform/types.h>

namespace ZeDiruvu {

// The numeric id the system object gives a window name, 0 when none.
UINT DxLookupNameId(LPCSTR name);
// String references "%str" number "%" expanded one level; the text as it is without a string
// table.
CStringW DxExpandStringRefs(const CStringW& text);

} // namespace ZeDiruvu
