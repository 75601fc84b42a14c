// "imagebutton": an image of a skin as a button, with an optional text over the image or below it
// and a ten-step fade (window timer 1, 10 ms) when the pointer enters or leaves.
#pragma once

#include <ui/controls/DxImageWnd.h>

namespace ZeDiruvu {

class CDxImageBtnWnd : public CDxImageWnd {
public:
    CDxImageBtnWnd();

    static LPCSTR GetTagName() { return "imagebutton"; }
    LPCSTR GetClassName() const override { return GetTagName(); }
    LPCSTR GetBaseClassName() const override { return CDxImageWnd::GetTagName(); }
    BOOL IsKindOf(LPCSTR tag) const override {
        return DxTagEquals(GetTagName(), tag) || CDxImageWnd::IsKindOf(tag);
    }
    int SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) override;
    void OnStateChanged(DWORD oldState, DWORD newState) override;
    BOOL HasStateVisuals() override { return TRUE; }
    BOOL ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    BYTE GetAlpha() const { return byAlpha; }
    // Where the image and the text go in the window rectangle; false for an unknown layout.
    bool GetLayout(RECT* image, RECT* text);

private:
    void OnPaintButton(HDC dc);

    BOOL bAnimate = FALSE;
    BYTE byAlpha = 255;
    COLORREF crText = RGB(255, 255, 255);
    int nMargin = 0;
    int nTextLayout = 0; // 0 text over the image, 1 image at the top and text below
};

} // namespace ZeDiruvu
