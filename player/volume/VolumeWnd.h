// "VolumeWnd": the player's volume control, a row of thin vertical bars (two pixels wide, one
// pixel apart) whose left part is filled to show a volume from 0 to 100. Clicking or dragging
// sets the volume from the pointer; releasing the button sends DXN_VOLUME_CHANGED (a DXNMVOLUME)
// to the owner or host. SetVolume only repaints, so two controls kept in step never echo.
//
// Attributes: "crbgfill" and "crvolfill" (RRGGBB: the unfilled and the filled bars, default
// 808080 and 00FF00), "volume" (decimal or 0x hexadecimal, default 50).
#pragma once

#include <ui/core/DxNotify.h>
#include <ui/core/DxWindow.h>

class CVolumeWnd;

// DXN_VOLUME_CHANGED: the volume after the button was released.
struct DXNMVOLUME : ZeDiruvu::DXNMHDR {
    int nReserved;       // always 0
    int nVolume;         // 0 to 100
    CVolumeWnd* pSender; // the control
};

class CVolumeWnd : public ZeDiruvu::CDxWindow {
public:
    static LPCSTR GetTagName() { return "VolumeWnd"; }
    LPCSTR GetClassName() const override { return GetTagName(); }
    BOOL IsKindOf(LPCSTR tag) const override {
        return ZeDiruvu::DxTagEquals(GetTagName(), tag) || CDxWindow::IsKindOf(tag);
    }
    int SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) override;
    BOOL ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    // Stores the volume (kept within 0 to 100) and repaints; sends nothing.
    void SetVolume(int volume);
    int GetVolume() const { return m_volume; }

    // The number of bars in a width, and how many of them a volume fills.
    static int BarCount(int width) { return width > 0 ? width / 3 : 0; }
    static int FilledBars(int width, int volume);
    // The volume at x for a control spanning [left, left + width): 0 to 100.
    static int VolumeAt(int x, int left, int width);

private:
    void OnPaintBars(HDC dc);
    void TrackPoint(int x);
    void SendVolumeChanged();

    COLORREF m_bgColor = RGB(0x80, 0x80, 0x80);
    COLORREF m_volColor = RGB(0x00, 0xFF, 0x00);
    int m_volume = 50;
    int m_dragging = 0;
};
