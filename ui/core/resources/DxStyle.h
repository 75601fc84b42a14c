// A window's look: colours per state, fonts, text alignment, margins, cursor and skin names.
// Every window embeds one; named styles ("classes") come from the archive entry "style.xml":
//
//     <style>
//       <class name="title" crtext="ffffff" font="4:Tahoma" align="left"/>
//     </style>
//
// Colours are COLORREF values; DX_COLOR_NONE (-1) means not set. Fonts are shared handles of the
// font manager, never deleted by a style.
#pragma once

#include "ui/core/DxObject.h"
#include "ui/core/resources/DxSingleton.h"

#include <platform/cstring.h>
#include <platform/gdi.h>
#include <platform/types.h>

#include <pugixml.hpp>

namespace ZeDiruvu {

constexpr COLORREF DX_COLOR_NONE = static_cast<COLORREF>(-1);

enum : int { DX_TEXT_GIVEN_MODE = 1, DX_TEXT_GIVEN_ALIGN = 2, DX_TEXT_GIVEN_VALIGN = 4 };

class CDxStyle : public CDxObject {
public:
    LPCSTR GetClassName() const override { return "style"; }
    BOOL IsKindOf(LPCSTR tag) const override;
    // 0 taken; 1 taken ("cursor", "dotted"); E_FAIL for a word "align", "valign" or "cursor" does
    // not know; other names go to OnUnknownAttribute.
    int SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) override;
    // A "textmode" given to the style decides alone: its flags when non-zero, otherwise flags
    // built from align, valign and dotted. Without one the default text mode (left, vertically
    // centred, single line) holds, except that a given "align" or "valign" replaces its
    // horizontal or vertical alignment: a style that asks for centred text gets centred text.
    UINT GetTextFormat() const;
    void CopyFrom(const CDxStyle& other) { *this = other; }

    COLORREF crBg = DX_COLOR_NONE;
    COLORREF crBgHover = DX_COLOR_NONE;
    COLORREF crText = DX_COLOR_NONE;
    COLORREF crHover = DX_COLOR_NONE;
    COLORREF crDisabled = 0xA0A0A0;
    COLORREF crPush = DX_COLOR_NONE;
    COLORREF crBorder = DX_COLOR_NONE;
    int align = 256;     // 0 left, 256 centre, 512 right
    int textMode = 0x24; // DT_VCENTER | DT_SINGLELINE
    int valign = 4096;   // 0 top, 4096 middle, 8192 bottom
    int textGiven = 0;   // DX_TEXT_GIVEN_ bits: which of "textmode", "align", "valign" were set
    HFONT font = nullptr;
    HFONT hoverFont = nullptr;
    HFONT pushFont = nullptr;
    int xMargin = 0;
    int yMargin = 0;
    int spacing = 0;
    int lineSpacing = 20;
    int dotted = 0;
    int cursor = 32512; // IDC_ARROW
    CStringA skin;
    CStringA ncSkin;
};

// The named styles. A repeated class adds to and overrides the first.
class CDxStyleManager : public CDxSingletonMap<CDxStyleManager, CDxStyle, CStringA> {
public:
    // True when the entry parsed and its root is "style".
    BOOL Load(LPCWSTR entryName);
    // False unless named "style"; otherwise defines every "class" child.
    BOOL LoadFromNode(pugi::xml_node node);
    BOOL HasStyle(const CStringA& name) const { return Has(name); }
    // The class's style, created with the defaults when absent.
    CDxStyle& GetStyle(const CStringA& name) { return Get(name); }
};

// Copies the named class over `style`; false (style unchanged) for an unknown class.
BOOL DxApplyStyleClass(LPCSTR className, CDxStyle* style);

// The font attribute syntax "flags[:face]": hexadecimal flags before the last ':' (cut to 16
// bits), the face after it (UTF-8). A shared font of the font manager, or NULL without one.
HFONT DxParseFontSpec(const char* value);

} // namespace ZeDiruvu
