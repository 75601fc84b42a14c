// "hline": a straight line from the window rectangle's top-left to its bottom-right corner in the
// style's "crbg" colour, with an optional one-pixel-apart shadow line. A horizontal line has a
// rectangle of zero height, a vertical one of zero width.
#pragma once

#include <ui/core/DxWindow.h>

namespace ZeDiruvu {

class CDxLine : public CDxWindow {
public:
    static LPCSTR GetTagName() { return "hline"; }
    LPCSTR GetClassName() const override { return GetTagName(); }
    LPCSTR GetBaseClassName() const override { return CDxWindow::GetTagName(); }
    BOOL IsKindOf(LPCSTR tag) const override {
        return DxTagEquals(GetTagName(), tag) || CDxWindow::IsKindOf(tag);
    }
    int SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) override;
    BOOL ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    int GetPenStyle() const { return nPenStyle; }
    int GetLineWidth() const { return nLineWidth; }

private:
    void OnPaintLine(HDC dc);

    int nPenStyle = 0; // PS_SOLID .. PS_DASHDOTDOT
    int nLineWidth = 1;
    BOOL bShadow = FALSE;
    COLORREF crShadow = RGB(255, 255, 255);
};

} // namespace ZeDiruvu
