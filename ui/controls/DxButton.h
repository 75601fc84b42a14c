// "button": the push button. Its window skin shows normal, hot, pushed and disabled (images 0 to
// 3); Space, Enter and its accelerator click it as the mouse does, with DXN_CLICK.
#pragma once

#include <ui/core/DxWindow.h>
#include <ui/host/DxAccelerator.h>

namespace ZeDiruvu {

class CDxButton : public CDxWindow, public CDxAcceleratorTarget {
public:
    CDxButton();

    static LPCSTR GetTagName() { return "button"; }
    LPCSTR GetClassName() const override { return GetTagName(); }
    LPCSTR GetBaseClassName() const override { return CDxWindow::GetTagName(); }
    BOOL IsKindOf(LPCSTR tag) const override {
        return DxTagEquals(GetTagName(), tag) || CDxWindow::IsKindOf(tag);
    }
    UINT GetDlgCode() override { return 8; }
    BOOL HasStateVisuals() override { return TRUE; }
    BOOL ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    // 0 when disabled; otherwise DXN_CLICK and 1. The key combination is not looked at.
    BOOL OnAccelerator(const CDxAccelerator accelerator) override;

private:
    void OnPaintButton(HDC dc);
    void OnKeyDown(UINT key);
};

} // namespace ZeDiruvu
