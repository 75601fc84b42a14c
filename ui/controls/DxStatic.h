// Text windows: "static" (one line in the style's alignment, or its own multi-line layout with
// literal \n breaks and breaks between characters) and "link" (only the rectangle its text
// occupies reacts to the mouse; a click opens its "href" or sends DXN_CLICK).
#pragma once

#include <ui/core/DxWindow.h>

namespace ZeDiruvu {

class CDxStatic : public CDxWindow {
public:
    CDxStatic();

    static LPCSTR GetTagName() { return "static"; }
    LPCSTR GetClassName() const override { return GetTagName(); }
    LPCSTR GetBaseClassName() const override { return CDxWindow::GetTagName(); }
    BOOL IsKindOf(LPCSTR tag) const override {
        return DxTagEquals(GetTagName(), tag) || CDxWindow::IsKindOf(tag);
    }
    int SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) override;
    int DrawText(HDC dc, LPCWSTR text, int length, RECT* rect, UINT format) override;

    BOOL IsMultiLines() const { return bMultiLines; }
    int GetAlign() const { return nAlign; }

protected:
    // The multi-line layout; the result is format & DT_CALCRECT.
    int DrawMultiLines(HDC dc, LPCWSTR text, int length, RECT* rect, UINT format);

    BOOL bMultiLines = FALSE;
    int nInterHeight = 5;
    int nAlign = 1; // 1 left, 2 centre, 4 right
};

class CDxLink : public CDxWindow {
public:
    static LPCSTR GetTagName() { return "link"; }
    LPCSTR GetClassName() const override { return GetTagName(); }
    LPCSTR GetBaseClassName() const override { return CDxWindow::GetTagName(); }
    BOOL IsKindOf(LPCSTR tag) const override {
        return DxTagEquals(GetTagName(), tag) || CDxWindow::IsKindOf(tag);
    }
    void OnLoaded(pugi::xml_node node) override;
    BOOL OnSetCursor() override;
    int DrawText(HDC dc, LPCWSTR text, int length, RECT* rect, UINT format) override;
    BOOL ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    // Where the text was drawn last, in container coordinates.
    const RECT& GetTextRect() const { return rcText; }
    // The style's cursor when the container point lies on the text.
    BOOL OnSetCursorAt(POINT point);

private:
    BOOL OnText(int x, int y) const {
        POINT pt{x, y};
        return PtInRect(&rcText, pt);
    }

    RECT rcText = {0, 0, 0, 0};
};

} // namespace ZeDiruvu
