// "checkbox" and "radiobox": a box image of eight states (unchecked 0-3, checked 4-7: normal,
// hot, pushed, disabled) left of the text, and a focus image drawn over the box. The check mark
// is the window state DXSTATE_CHECKED. Radio boxes of one parent form one group; a radio box is
// checked whenever it receives the focus.
#pragma once

#include <ui/core/DxWindow.h>

namespace ZeDiruvu {

class CDxCheckBox : public CDxWindow {
public:
    CDxCheckBox();

    static LPCSTR GetTagName() { return "checkbox"; }
    LPCSTR GetClassName() const override { return GetTagName(); }
    LPCSTR GetBaseClassName() const override { return CDxWindow::GetTagName(); }
    BOOL IsKindOf(LPCSTR tag) const override {
        return DxTagEquals(GetTagName(), tag) || CDxWindow::IsKindOf(tag);
    }
    int SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) override;
    UINT GetDlgCode() override { return 8; }
    void CalcContentSize(SIZE* size, const RECT* layoutRect) override;
    BOOL HasStateVisuals() override { return TRUE; }
    void GetFocusRect(RECT* rect) override;
    void DrawFocus(HDC dc) override;
    BOOL ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    // The box: the client rectangle's left edge, one box image, centred vertically.
    void GetCheckRect(RECT* rect);
    // The box image for the current state.
    int GetStateImage() const;

protected:
    CDxCheckBox(LPCSTR checkSkin, LPCSTR focusSkin);
    void OnPaintBox(HDC dc);
    void Flip();

    CDxSkinBase* pCheckSkin = nullptr; // not owned
    CDxSkinBase* pFocusSkin = nullptr; // not owned
};

class CDxRadioBox : public CDxCheckBox {
public:
    CDxRadioBox();

    static LPCSTR GetTagName() { return "radiobox"; }
    LPCSTR GetClassName() const override { return GetTagName(); }
    BOOL IsKindOf(LPCSTR tag) const override {
        // Its own kind: it shares the check box's code but is no check box.
        return DxTagEquals(GetTagName(), tag) || CDxWindow::IsKindOf(tag);
    }
    BOOL IsRadioGroupItem() override { return TRUE; }
    UINT GetDlgCode() override { return 0; }
    BOOL ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
};

} // namespace ZeDiruvu
