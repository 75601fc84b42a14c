// The skins drawn without images: a gradient button face ("button") and a plain gradient
// ("gradation"). Both keep the destination's alpha.
#pragma once

#include "ui/core/resources/DxSkinBase.h"

namespace ZeDiruvu {

// State index 0 normal, 1 hover, 2 pushed, 3 disabled (the face colour and the border only).
// Colours "bg", "border", "bgup", "bguphover", "bguppush", "bgdown", "bgdownhover",
// "bgdownpush".
class CDxSkinButton : public CDxSkinBase {
public:
    enum : UINT { StateNormal = 0, StateHover = 1, StatePushed = 2, StateDisabled = 3 };

    static LPCSTR GetTagName() { return "button"; }
    LPCSTR GetClassName() const override { return GetTagName(); }
    BOOL IsKindOf(LPCSTR tag) const override;
    int SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) override;
    void Draw(HDC dc, const RECT& rect, UINT state, BYTE opacity) override;
    BOOL IsSingleState() override { return FALSE; }
    int GetStateCount() override { return 4; }

private:
    COLORREF m_face = 0xEEEEEE;
    COLORREF m_border = 0x707070;
    COLORREF m_top[3] = {0xEEEEEE, 0xEEEEEE, 0xCECECE};    // normal, hover, pushed
    COLORREF m_bottom[3] = {0xD6D6D6, 0xE0E0E0, 0xC0C0C0}; // normal, hover, pushed
};

// Fills with the "to" colour, then a gradient "from" -> "to" along "direction" (horz, vert) over
// the first "size" pixels (0: all). The state is ignored.
class CDxSkinGradation : public CDxSkinBase {
public:
    static LPCSTR GetTagName() { return "gradation"; }
    LPCSTR GetClassName() const override { return GetTagName(); }
    BOOL IsKindOf(LPCSTR tag) const override;
    int SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) override;
    void Draw(HDC dc, const RECT& rect, UINT state, BYTE opacity) override;

private:
    COLORREF m_from = static_cast<COLORREF>(-1);
    COLORREF m_to = static_cast<COLORREF>(-1);
    int m_vertical = 0;
    int m_size = 0;
};

} // namespace ZeDiruvu
