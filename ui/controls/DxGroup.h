// "groupbox": a panel that frames its children with an etched rounded rectangle in two colours,
// broken around its title.
#pragma once

#include <ui/core/DxPanel.h>

namespace ZeDiruvu {

class CDxGroup : public CDxPanel {
public:
    static LPCSTR GetTagName() { return "groupbox"; }
    LPCSTR GetClassName() const override { return GetTagName(); }
    LPCSTR GetBaseClassName() const override { return CDxPanel::GetTagName(); }
    BOOL IsKindOf(LPCSTR tag) const override {
        return DxTagEquals(GetTagName(), tag) || CDxPanel::IsKindOf(tag);
    }
    int SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) override;
    BOOL ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    // The title's rectangle for a text extent (cx, cy).
    RECT GetTitleRect(SIZE extent) const;

protected:
    LRESULT OnPaint(HDC dc);

    COLORREF m_crLine1 = 0x00F0F0F0;
    COLORREF m_crLine2 = 0x00A0A0A0;
    int m_round = 4;
};

} // namespace ZeDiruvu
