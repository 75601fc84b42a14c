// "progress": a position inside an integer range, drawn as a background skin with the position
// skin over the filled part and an optional "NN%" text (horizontal bars only).
//
// A range whose maximum is not above its minimum draws no filled part and no text. A stored
// position outside the range (the "value" attribute is not checked) is drawn at the nearer end.
#pragma once

#include <ui/core/DxWindow.h>

#include <cstdint>

namespace ZeDiruvu {

class CDxProgress : public CDxWindow {
public:
    static LPCSTR GetTagName() { return "progress"; }
    LPCSTR GetClassName() const override { return GetTagName(); }
    LPCSTR GetBaseClassName() const override { return CDxWindow::GetTagName(); }
    BOOL IsKindOf(LPCSTR tag) const override {
        return DxTagEquals(GetTagName(), tag) || CDxWindow::IsKindOf(tag);
    }
    int SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) override;
    void CalcContentSize(SIZE* size, const RECT* layoutRect) override;
    BOOL ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    // 0 and no change outside [min, max]; otherwise stores it and redraws. No notification.
    BOOL SetPos(int pos);
    int GetPos() const { return nPos; }
    // Stores both and moves the position into them (to at most max, then to at least min).
    void SetRange(int min, int max);
    void GetRange(int* min, int* max) const;
    BOOL IsVertical() const { return bVertical; }

    // The filled part of `rect` for the current position (empty for a degenerate range).
    RECT GetFilledRect(const RECT& rect) const;
    // The percentage text's number, -1 for a degenerate range.
    int GetPercent() const;

protected:
    // True when the range has room: max above min.
    bool HasRange() const { return nMax > nMin; }
    // The position moved into the range.
    int64_t ClampedPos() const;
    // (pos - min) * length / (max - min) in 64 bits, 0 for a degenerate range.
    int ScaleToLength(int64_t length) const;

    int nMin = 0;
    int nMax = 100;
    int nPos = 0;
    BOOL bShowPercent = FALSE;
    BOOL bVertical = FALSE;
    CDxSkinBase* pBgSkin = nullptr;  // not owned
    CDxSkinBase* pPosSkin = nullptr; // not owned

private:
    void OnPaintBar(HDC dc);
};

} // namespace ZeDiruvu
