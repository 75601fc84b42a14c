// "hotkey": a field that takes a key combination by its being pressed and shows it as text
// (Ctrl+Alt+S), with a caret after the text while it has the focus. Forbidden modifier
// combinations are replaced by a default set. It sends no notification: the application reads
// the combination.
#pragma once

#include <ui/core/DxWindow.h>
#include <ui/host/DxAccelerator.h>

namespace ZeDiruvu {

// Forbidden-combination bits, one per modifier set.
enum : WORD {
    DXHKCOMB_NONE = 0x01,
    DXHKCOMB_S = 0x02,
    DXHKCOMB_C = 0x04,
    DXHKCOMB_A = 0x08,
    DXHKCOMB_SC = 0x10,
    DXHKCOMB_SA = 0x20,
    DXHKCOMB_CA = 0x40,
    DXHKCOMB_SCA = 0x80,
};

class CDxHotKeyCtrl : public CDxWindow, public CDxAccelerator {
public:
    CDxHotKeyCtrl();
    ~CDxHotKeyCtrl() override;

    static LPCSTR GetTagName() { return "hotkey"; }
    LPCSTR GetClassName() const override { return GetTagName(); }
    LPCSTR GetBaseClassName() const override { return CDxWindow::GetTagName(); }
    BOOL IsKindOf(LPCSTR tag) const override {
        return DxTagEquals(GetTagName(), tag) || CDxWindow::IsKindOf(tag);
    }
    int SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) override;
    // Every key, Tab included, stays here; system keys too.
    UINT GetDlgCode() override { return 0x8000FFFFu; }
    BOOL ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    void SetRules(WORD invalidComb, WORD defCombKey);
    void SetHotKey(WORD key, WORD modifiers);
    void GetHotKey(WORD* key, WORD* modifiers) const;
    BOOL IsCapturing() const { return m_capturing; }

protected:
    void UpdateModifiers();
    void UpdateCaretPos();
    void SetCombination(WORD key, WORD modifiers);
    void CopyFont();

    LRESULT OnHotKeyCreate();
    LRESULT OnHotKeyPaint(HDC dc);
    LRESULT OnHotKeySetFocus();
    LRESULT OnHotKeyDown(UINT key);
    LRESULT OnHotKeyUp(UINT key);

    WORD m_invalidComb = DXHKCOMB_NONE;
    WORD m_defCombKey = DXACCEL_CTRL;
    HFONT m_font = nullptr;
    BOOL m_capturing = FALSE;
};

} // namespace ZeDiruvu
