// "togglectrl": a two-state image switch. Its window skin has six images, three per half: normal,
// checked and hot (0-2 untoggled, 3-5 toggled). A release inside it flips it and clicks.
#pragma once

#include <ui/core/DxWindow.h>

namespace ZeDiruvu {

class CDxToggle : public CDxWindow {
public:
    static LPCSTR GetTagName() { return "togglectrl"; }
    LPCSTR GetClassName() const override { return GetTagName(); }
    LPCSTR GetBaseClassName() const override { return CDxWindow::GetTagName(); }
    BOOL IsKindOf(LPCSTR tag) const override {
        return DxTagEquals(GetTagName(), tag) || CDxWindow::IsKindOf(tag);
    }
    int SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) override;
    void CalcContentSize(SIZE* size, const RECT* layoutRect) override;
    BOOL ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    void SetToggled(BOOL value, BOOL redraw);
    BOOL IsToggled() const { return bToggled; }
    // The skin image for the current state.
    int GetImage() const;

private:
    BOOL bToggled = FALSE;
};

} // namespace ZeDiruvu
