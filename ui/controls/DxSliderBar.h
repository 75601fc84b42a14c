// "sliderbar": a progress bar with a draggable thumb. The groove and the filled part are colour
// fills as thick as the background skin; the thumb is a skin (0 normal, 1 hot or dragged, 2 hot
// after a full repaint, 3 disabled). A click into the groove or a thumb drag sets the position and
// reports it with DXN_SLIDER, sub-code 2; a press into the groove moves the thumb there and drags
// it on while the button is held. A disabled slider (which gets no input) is drawn with
// grey fills and the thumb's disabled image, or its normal image faded when the skin has none;
// disabling lets go of a held thumb (EndDrag).
//
// A degenerate range (max not above min) or a slider too short for a groove ignores clicks and
// drags and fills nothing.
#pragma once

#include <ui/controls/DxProgress.h>

namespace ZeDiruvu {

// The slider's notification. The fields after `code` are 32-bit; the sender is pointer-sized.
struct DXNMSLIDER : DXNMHDR {
    UINT nSubCode; // 2: the user set the position
    int nPos;
    BOOL bVertical;
    CDxWindow* pSender;
};

class CDxSliderBar : public CDxProgress {
public:
    enum : int { PART_NONE = -1, PART_GROOVE = 0, PART_FILLED = 1, PART_THUMB = 2 };

    CDxSliderBar();

    static LPCSTR GetTagName() { return "sliderbar"; }
    LPCSTR GetClassName() const override { return GetTagName(); }
    LPCSTR GetBaseClassName() const override { return CDxProgress::GetTagName(); }
    BOOL IsKindOf(LPCSTR tag) const override {
        return DxTagEquals(GetTagName(), tag) || CDxProgress::IsKindOf(tag);
    }
    int SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) override;
    void CalcContentSize(SIZE* size, const RECT* layoutRect) override;
    BOOL ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    RECT GetPartRect(int part) const;
    // The thumb first, then the filled part, then the groove; PART_NONE elsewhere.
    int HitTest(int x, int y) const;
    // The thumb is held: pressed (on the thumb, or in the groove, which brings it there) and the
    // button not yet released.
    BOOL IsDragging() const;
    // Lets go of a held thumb without a report: the moves and the release of the button still
    // held change nothing; only a new press drags again. Used when what the position stood for
    // has changed under the drag (another recording in the player's position bar).
    void EndDrag();

    using CDxWindow::HitTest;

private:
    void OnPaintSlider(HDC dc);
    void OnLButtonDownAt(int x, int y);
    void OnMouseMoveAt(int x, int y);
    void OnLButtonUpAt(int x, int y);
    void OnMouseLeaveSlider();
    // Draws the thumb with `image`, or with its disabled look while the slider is disabled.
    void DrawThumb(HDC dc, const RECT& thumb, int image);
    // Draws the thumb with `image` and puts it on the screen at once.
    void RedrawThumb(int image);
    void Notify();
    // The groove's length along the bar.
    int GrooveLength() const;

    BOOL bDragging = FALSE;
    POINT ptDragStart = {0, 0};
    int nDragStartPos = 0;
    int nHotPart = PART_NONE;
    int nInset = 2;
    COLORREF crGroove = 0x00FF9500;
    COLORREF crFill = 0x000071E4;
    // Disabled: grey groove and fill, the thumb's image 3 (or image 0 faded without one).
    static constexpr COLORREF kDisabledGroove = 0x00505050;
    static constexpr COLORREF kDisabledFill = 0x00909090;
    static constexpr int kThumbDisabledImage = 3;
    static constexpr BYTE kFadedThumbAlpha = 96;
    CDxSkinBase* pThumbSkin = nullptr; // not owned
};

} // namespace ZeDiruvu
