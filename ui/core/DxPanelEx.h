// "divex": a panel with two skinned scroll bars in its non-client margin, driven by emulated
// non-client mouse messages. The bars only keep positions; derived classes move content.
#pragma once

#include <ui/core/DxPanel.h>

namespace ZeDiruvu {

// Bar masks of ShowScrollBar and EnableScrollBar.
enum : DWORD {
    DXSB_HORZ = 1,
    DXSB_VERT = 2,
};

// Active part: bit 24 for the vertical bar, the part code in the low half, 0xFFFF = none.
constexpr DWORD DXSB_PART_NONE = 0xFFFF;
constexpr DWORD DXSB_VERTICAL = 1u << 24;
constexpr UINT DXSB_PART_THUMB = 5;
constexpr UINT DXSB_PART_CORNER = 10;
// Bar thickness when there is no scroll-bar skin to take it from.
constexpr int DXSB_DEFAULT_WIDTH = 17;

class CDxPanelEx : public CDxPanel {
public:
    CDxPanelEx();

    static LPCSTR GetTagName() { return "divex"; }
    LPCSTR GetClassName() const override { return GetTagName(); }
    LPCSTR GetBaseClassName() const override { return CDxPanel::GetTagName(); }
    BOOL IsKindOf(LPCSTR tag) const override {
        return DxTagEquals(GetTagName(), tag) || CDxPanel::IsKindOf(tag);
    }
    int SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) override;
    void GetClientRect(RECT* rect) override { *rect = m_clientRect; }
    BOOL IsNonClientPoint(POINT pt) override;
    BOOL ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    virtual void OnScrollTimer(UINT id);
    virtual BOOL OnScroll(BOOL vertical, int code, int position);
    virtual int GetScrollLineSize(BOOL) { return 10; }

    BOOL ShowScrollBar(DWORD bars, BOOL show);
    BOOL EnableScrollBar(DWORD bars, BOOL enable);
    BOOL IsScrollBarEnabled(BOOL vertical) const;
    BOOL HasScrollBar(BOOL vertical) const;
    void SetScrollInfo(const SCROLLINFO& info, BOOL vertical);
    const SCROLLINFO& GetScrollInfo(BOOL vertical) const { return vertical ? m_vert : m_horz; }
    BOOL SetScrollPos(BOOL vertical, int position, BOOL redraw);
    int GetScrollPos(BOOL vertical) const { return GetScrollInfo(vertical).nPos; }
    BOOL SetScrollRange(BOOL vertical, int minimum, int maximum, BOOL redraw);
    void GetScrollRange(BOOL vertical, int* minimum, int* maximum) const;
    void ThrottledUpdateWindow();

    int GetArrowSize() const { return m_arrowSize; }
    int GetBarWidth() const { return m_barWidth; }
    DWORD GetActivePart() const { return m_activePart; }
    BOOL IsDragging() const { return m_dragging; }

    // Geometry, in container coordinates; empty rectangles for a hidden bar.
    RECT GetBarRect(BOOL vertical);
    RECT GetPartRect(BOOL vertical, UINT part);
    // The part under a point: see the active part's encoding.
    DWORD HitTestBars(POINT pt);

protected:
    LRESULT OnNcCalcSize();
    LRESULT OnNcPaintBars(HDC dc);
    LRESULT OnNcLButtonDown(int x, int y);
    LRESULT OnNcLButtonUp(int x, int y);
    LRESULT OnNcMouseMove(int x, int y);
    LRESULT OnPanelMouseWheel(WPARAM wParam, LPARAM lParam);
    void CreateBars();

    SCROLLINFO& Bar(BOOL vertical) { return vertical ? m_vert : m_horz; }
    // The position limited to [min, max - page + 1] (min when the page is 0 or the range is
    // shorter than a page).
    int ClampPos(const SCROLLINFO& bar, int position) const;
    int ThumbLength(const SCROLLINFO& bar, int track, bool allowFill) const;
    void DrawPart(HDC dc, BOOL vertical, UINT part, UINT state, const RECT* at = nullptr);
    void RedrawTrack(BOOL vertical);
    UINT PartStateBase(BOOL vertical) const;

    SCROLLINFO m_vert{};
    SCROLLINFO m_horz{};
    CDxSkinBase* m_sbSkin = nullptr;
    int m_arrowSize = -1;
    int m_barWidth = -1;
    POINT m_dragStart{0, 0};
    BOOL m_dragging = FALSE;
    DWORD m_activePart = DXSB_PART_NONE;
    int m_dragStartPos = 0;
    RECT m_clientRect{0, 0, 0, 0};
    DWORD m_shownBars = 0;
    DWORD m_enabledBars = DXSB_HORZ | DXSB_VERT;
    DWORD m_lastUpdate = 0;
    int m_updateInterval = 20;
};

} // namespace ZeDiruvu
