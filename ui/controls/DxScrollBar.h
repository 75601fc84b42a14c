// "scrollbar": a stand-alone skinned scroll bar (two arrows, two track parts, a proportional thumb
// of at least 18 pixels). It keeps the SCROLLINFO model (SBM_SETSCROLLINFO, SBM_GETSCROLLINFO)
// and reports what the user does with DXN_SCROLL and the SB_ codes; it never moves itself for the
// arrow and page codes: the owner sets the new position.
//
// The skin gets one state word per part: (vertical << 24) | (look << 16) | part, look 0 normal,
// 1 hot, 2 pressed, 3 disabled. A range with no room for the thumb to move (the page covers it,
// or max below min) shows a thumb that fills the track and cannot be dragged.
#pragma once

#include <ui/core/DxWindow.h>

#ifndef SBM_SETSCROLLINFO
#define SBM_SETSCROLLINFO 0x00E9
#endif
#ifndef SBM_GETSCROLLINFO
#define SBM_GETSCROLLINFO 0x00EA
#endif

namespace ZeDiruvu {

// The scroll notification. The fields after `code` are 32-bit; the sender is pointer-sized.
struct DXNMSCROLL : DXNMHDR {
    UINT nSubCode; // SB_LINEUP .. SB_THUMBTRACK
    int nPos;      // nTrackPos for SB_THUMBTRACK
    BOOL bVertical;
    CDxWindow* pSender;
};

class CDxScrollBar : public CDxWindow {
public:
    // Parts, numbered with the scroll code a click on them sends.
    enum : int {
        PART_NONE = -1,
        PART_ARROW1 = 0,
        PART_ARROW2 = 1,
        PART_TRACK1 = 2,
        PART_TRACK2 = 3,
        PART_THUMB = 5,
    };
    enum : int { LOOK_NORMAL = 0, LOOK_HOT = 1, LOOK_PRESSED = 2, LOOK_DISABLED = 3 };

    CDxScrollBar();

    static LPCSTR GetTagName() { return "scrollbar"; }
    LPCSTR GetClassName() const override { return GetTagName(); }
    LPCSTR GetBaseClassName() const override { return CDxWindow::GetTagName(); }
    BOOL IsKindOf(LPCSTR tag) const override {
        return DxTagEquals(GetTagName(), tag) || CDxWindow::IsKindOf(tag);
    }
    int SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) override;
    void OnLoaded(pugi::xml_node node) override;
    BOOL ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    // Clamps into [min, max - page + 1] (upper bound first) and moves the thumb at once.
    int SetPos(int pos);
    int GetPos() const { return nPos; }
    BOOL IsVertical() const { return bVertical; }
    BOOL IsDragging() const { return bDragging; }

    RECT GetPartRect(int part) const;
    // Parts in the order 0, 1, 5, 2, 3; PART_NONE elsewhere.
    int HitTest(int x, int y) const;
    using CDxWindow::HitTest;

    static UINT StateWord(BOOL vertical, int look, int part) {
        return (static_cast<UINT>(vertical ? 1 : 0) << 24) | (static_cast<UINT>(look) << 16) |
               static_cast<UINT>(part);
    }

private:
    struct Track {
        int avail; // the length between the arrows
        int thumb; // the thumb's length
        int arrow; // each arrow's length
    };
    Track Measure(int64_t rangeForThumb) const;
    int Length() const;
    int64_t Clamp(int64_t pos) const;

    LRESULT OnSetScrollInfo(BOOL redraw, const SCROLLINFO* info);
    LRESULT OnGetScrollInfo(SCROLLINFO* info) const;
    void OnPaintBar(HDC dc);
    void OnLButtonDownAt(int x, int y);
    void OnMouseMoveAt(int x, int y);
    void OnLButtonUpAt(int x, int y);
    void TrackHover(int x, int y);
    void OnTimer(UINT id);
    // Draws parts over rectangles at once; each (rect, part, look).
    void RedrawPart(int part, int look);
    void RedrawRect(const RECT& rect, int part, int look, const RECT* thumbOver, int thumbLook);
    void Notify(UINT code, int pos);

    CDxSkinBase* pSkin = nullptr; // not owned
    int nArrowSize = -1;
    int nMin = 0;
    int nMax = 0;
    int nPage = 0;
    int nPos = 0;
    int nTrackPos = -1;
    BOOL bDragging = FALSE;
    POINT ptDragStart = {0, 0};
    int nDragStartPos = 0;
    int nPressedPart = PART_NONE;
    int nHotPart = PART_NONE;
    BOOL bVertical = TRUE;
};

} // namespace ZeDiruvu
