// "div": the plain grouping window every layout is built from.
#pragma once

#include <ui/core/DxWindow.h>

namespace ZeDiruvu {

class CDxPanel : public CDxWindow {
public:
    static LPCSTR GetTagName() { return "div"; }
    LPCSTR GetClassName() const override { return GetTagName(); }
    LPCSTR GetBaseClassName() const override { return CDxWindow::GetTagName(); }
    BOOL IsKindOf(LPCSTR tag) const override {
        return DxTagEquals(GetTagName(), tag) || CDxWindow::IsKindOf(tag);
    }
    int SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) override;

    // 0 outside the panel; the panel itself with "onlydrawchild"; otherwise the hit test.
    virtual int WindowFromPoint(int x, int y, UINT flags);

    BOOL IsOnlyDrawChild() const { return m_onlyDrawChild; }

protected:
    BOOL m_onlyDrawChild = FALSE;
};

} // namespace ZeDiruvu
