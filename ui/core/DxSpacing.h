// "spacing": a window whose content step paints nothing (no text, focus mark or border); its
// background, non-client part, layout and mouse handling are those of every window.
#pragma once

#include <ui/core/DxWindow.h>

namespace ZeDiruvu {

class CDxSpacing : public CDxWindow {
public:
    static LPCSTR GetTagName() { return "spacing"; }
    LPCSTR GetClassName() const override { return GetTagName(); }
    LPCSTR GetBaseClassName() const override { return CDxWindow::GetTagName(); }
    BOOL IsKindOf(LPCSTR tag) const override {
        return DxTagEquals(GetTagName(), tag) || CDxWindow::IsKindOf(tag);
    }
    BOOL ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        if (message == WM_PAINT) {
            *result = 0;
            m_msgHandled = TRUE;
            return TRUE;
        }
        return CDxWindow::ProcessMessage(message, wParam, lParam, result);
    }
};

} // namespace ZeDiruvu
