/*
 * Paints two skins from colours alone, a bordered button face and a gradient area. SetAttribute
 * stores the parsed values and reports the change through OnAttributeChanged, and Draw reads them
 * at the next paint. Names a skin does not know go to the base class, and each Draw holds an alpha
 * guard over its rectangle until it returns.
 */
#include "ui/core/resources/DxDrawnSkins.h"

#include "ui/core/DxValues.h"
#include "ui/core/resources/DxAlpha.h"
#include "ui/core/resources/DxGradient.h"

namespace ZeDiruvu {

// ---- Button -------------------------------------------------------------------------------

BOOL CDxSkinButton::IsKindOf(LPCSTR tag) const {
    return DxTagEquals(GetTagName(), tag) || CDxSkinBase::IsKindOf(tag);
}

int CDxSkinButton::SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) {
    struct Field {
        const char* name;
        COLORREF* colour;
    } const fields[] = {
        {"bg", &m_face},
        {"border", &m_border},
        {"bgup", &m_top[0]},
        {"bguphover", &m_top[1]},
        {"bguppush", &m_top[2]},
        {"bgdown", &m_bottom[0]},
        {"bgdownhover", &m_bottom[1]},
        {"bgdownpush", &m_bottom[2]},
    };
    for (const Field& f : fields)
        if (name == f.name) {
            *f.colour = ParseHexColor(value.GetString());
            OnAttributeChanged(name, loading, 0);
            return 0;
        }
    return CDxSkinBase::SetAttribute(name, value, loading);
}

void CDxSkinButton::Draw(HDC dc, const RECT& rect, UINT state, BYTE) {
    if (state > StateDisabled)
        return;
    // RoundRect below is plain GDI and would zero the alpha of the border pixels, so the guard has
    // to span the whole method.
    CDxAlphaGuard alpha(dc, rect);
    DxFillSolidRect(dc, RECT{rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1}, m_face);
    // The colour arrays hold three entries, so the disabled state must not index them. In an 80 x
    // 24 button the face covers 1..79 by 1..23 and the gradient 2..78 by 2..22, leaving a
    // one-pixel ring of face colour.
    if (state != StateDisabled)
        DxGradientV(dc, RECT{rect.left + 2, rect.top + 2, rect.right - 2, rect.bottom - 2},
                    m_top[state], m_bottom[state]);
    HPEN pen = CreatePen(PS_SOLID, 1, m_border);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    // The null brush makes RoundRect draw only the outline, so the face and gradient stay visible.
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    RoundRect(dc, rect.left, rect.top, rect.right, rect.bottom, 2, 2);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
}

// ---- Gradation ----------------------------------------------------------------------------

BOOL CDxSkinGradation::IsKindOf(LPCSTR tag) const {
    return DxTagEquals(GetTagName(), tag) || CDxSkinBase::IsKindOf(tag);
}

int CDxSkinGradation::SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) {
    if (name == "from") {
        m_from = ParseHexColor(value.GetString());
    } else if (name == "to") {
        m_to = ParseHexColor(value.GetString());
    } else if (name == "size") {
        m_size = DxParseInt(value.GetString());
    } else if (name == "direction") {
        // Any other word returns before OnAttributeChanged, leaving the direction as it was.
        if (value == "horz")
            m_vertical = 0;
        else if (value == "vert")
            m_vertical = 1;
        else
            return E_FAIL;
    } else {
        return CDxSkinBase::SetAttribute(name, value, loading);
    }
    OnAttributeChanged(name, loading, 0);
    return 0;
}

void CDxSkinGradation::Draw(HDC dc, const RECT& rect, UINT, BYTE) {
    CDxAlphaGuard alpha(dc, rect);
    // Filled first because the band may cover only part of the area; the gradient ends in the same
    // colour, so it runs into the fill.
    DxFillSolidRect(dc, rect, m_to);
    RECT band = rect;
    if (m_size > 0) {
        // The band is capped at the rectangle. From top 10 to bottom 110, a size of 30 ends it at
        // 40, while 200 would reach 210 and is cut to 110.
        if (m_vertical)
            band.bottom = rect.top + m_size < rect.bottom ? rect.top + m_size : rect.bottom;
        else
            band.right = rect.left + m_size < rect.right ? rect.left + m_size : rect.right;
    }
    if (m_vertical)
        DxGradientV(dc, band, m_from, m_to);
    else
        DxGradientH(dc, band, m_from, m_to);
}

} // namespace ZeDiruvu
