// "scrollview": a panel with a content size and an origin. Children are laid out in content
// coordinates, in an area of the content size shifted by the origin; the bars move the origin.
#pragma once

#include <ui/core/DxPanelEx.h>

namespace ZeDiruvu {

class CDxScrollView : public CDxPanelEx {
public:
    CDxScrollView();

    static LPCSTR GetTagName() { return "scrollview"; }
    LPCSTR GetClassName() const override { return GetTagName(); }
    LPCSTR GetBaseClassName() const override { return CDxPanelEx::GetTagName(); }
    BOOL IsKindOf(LPCSTR tag) const override {
        return DxTagEquals(GetTagName(), tag) || CDxPanelEx::IsKindOf(tag);
    }
    int SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) override;
    void GetLayoutRect(RECT* rect) override;
    BOOL ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    BOOL OnScroll(BOOL vertical, int code, int position) override;
    // Called before the origin changes.
    virtual void OnOriginChanged(int oldX, int oldY, int newX, int newY);

    void SetViewSize(int width, int height);
    SIZE GetViewSize() const { return SIZE{m_viewWidth, m_viewHeight}; }
    void SetOrigin(int x, int y);
    POINT GetOrigin() const { return m_origin; }

protected:
    int m_viewWidth = -1;
    int m_viewHeight = -1;
    POINT m_origin{0, 0};
};

} // namespace ZeDiruvu
