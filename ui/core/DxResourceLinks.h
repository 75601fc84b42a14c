// What the window core asks of the resource layer: the class sheet, skins by name, name ids,
// string references, style classes, and the style and skin types themselves.
//
// Until the resource layer is linked in, this header carries the smallest forms of the style and
// the skin base that the core needs, with the names and defaults of the resource layer.
#pragma once

#include <ui/core/DxObject.h>
#include <ui/core/DxRef.h>

#include <platform/cstring.h>
#include <platform/gdi.h>
#include <platform/types.h>

#include <pugixml.hpp>

namespace ZeDiruvu {

constexpr COLORREF DX_COLOR_NONE = static_cast<COLORREF>(-1);

// Colours, fonts, alignment, margins, cursor and skin names that every window embeds.
class CDxStyle : public CDxObject {
public:
    LPCSTR GetClassName() const override { return "style"; }
    BOOL IsKindOf(LPCSTR tag) const override {
        return DxTagEquals("style", tag) || CDxObject::IsKindOf(tag);
    }
    int SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) override;
    UINT GetTextFormat() const;
    void CopyFrom(const CDxStyle& other) { *this = other; }

    COLORREF crBg = DX_COLOR_NONE;
    COLORREF crBgHover = DX_COLOR_NONE;
    COLORREF crText = DX_COLOR_NONE;
    COLORREF crHover = DX_COLOR_NONE;
    COLORREF crDisabled = 0xA0A0A0;
    COLORREF crPush = DX_COLOR_NONE;
    COLORREF crBorder = DX_COLOR_NONE;
    int align = 256;
    int textMode = 0x24;
    int valign = 4096;
    HFONT font = nullptr;
    HFONT hoverFont = nullptr;
    HFONT pushFont = nullptr;
    int xMargin = 0;
    int yMargin = 0;
    int spacing = 0;
    int lineSpacing = 20;
    int dotted = 0;
    int cursor = 32512;
    CStringA skin;
    CStringA ncSkin;
};

// A skin draws one of its state images over a rectangle.
class CDxSkinBase : public CDxObject, public CDxRef {
public:
    virtual void Draw(HDC dc, const RECT& rect, UINT state, BYTE opacity) = 0;
    virtual SIZE GetSize() { return SIZE{0, 0}; }
    virtual BOOL IsSingleState() { return TRUE; }
    virtual int GetStateCount() { return 1; }
};

// The class sheet's node for a tag (resolved through the base tags), an empty node when none.
pugi::xml_node DxClassSheetNode(LPCSTR tag);
// The skin manager's skin of that name, NULL when there is none.
CDxSkinBase* DxGetSkin(LPCSTR name);
// The numeric id the system object gives a window name, 0 when none.
UINT DxLookupNameId(LPCSTR name);
// String references "%str" number "%" expanded one level.
CStringW DxExpandStringRefs(const CStringW& text);
// Copies the named style class over `style`; false (style unchanged) for an unknown class.
BOOL DxApplyStyleClass(LPCSTR className, CDxStyle* style);
// FillRect with a solid colour.
int DxFillSolidRect(HDC dc, const RECT& rect, COLORREF color);
// DrawTextW; an empty text draws nothing and, with DT_CALCRECT, gives an empty rectangle.
int DxDrawText(HDC dc, LPCWSTR text, int length, RECT* rect, UINT format);

// Test and start-up hooks of the stand-in: a skin table and a class sheet.
void DxStandInAddSkin(LPCSTR name, CDxSkinBase* skin);
void DxStandInClearSkins();
void DxStandInSetClassSheet(const char* xml);

} // namespace ZeDiruvu
