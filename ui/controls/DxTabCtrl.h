// "tabctrl": a panel that owns an ordered list of pages ("tab" child elements), draws a strip of
// skinned tabs for them along the top or the left, shows exactly one page and reports selection
// changes (the first of them can be refused) and tab hovering. A page change can be animated by
// sliding snapshots of the two pages ("animatesteps").
#pragma once

#include <ui/core/DxPanel.h>

#include <algorithm>
#include <vector>

namespace ZeDiruvu {

// DXN_TAB_SELCHANGING and DXN_TAB_SELCHANGED; a SELCHANGING handler sets `cancel` to refuse.
struct DXNMTABSEL : DXNMHDR {
    UINT_PTR id;
    int newSel;
    int oldSel;
    int cancel;
};

// DXN_TAB_HOTENTER and DXN_TAB_HOTLEAVE.
struct DXNMTABHOT : DXNMHDR {
    int index;
    RECT rect;
};

// One page: a panel with the title of its tab.
class CDxTab : public CDxPanel {
public:
    CDxTab();

    static LPCSTR GetTagName() { return "tab"; }
    LPCSTR GetClassName() const override { return GetTagName(); }
    LPCSTR GetBaseClassName() const override { return CDxPanel::GetTagName(); }
    BOOL IsKindOf(LPCSTR tag) const override {
        return DxTagEquals(GetTagName(), tag) || CDxPanel::IsKindOf(tag);
    }
    int SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) override;

    LPCWSTR GetTitle() const { return m_title.GetString(); }
    void SetTitle(LPCWSTR title) { m_title = title ? CStringW(title) : CStringW(); }

protected:
    CStringW m_title;
};

// The window that shows a page change as a slide. It lives inside its tab control as a member
// and is drawn only by the slide itself.
class CDxTabSlide : public CDxWindow {
public:
    CDxTabSlide();
    ~CDxTabSlide() override;

    static LPCSTR GetTagName() { return "tabslide"; }
    LPCSTR GetClassName() const override { return GetTagName(); }
    LPCSTR GetBaseClassName() const override { return CDxWindow::GetTagName(); }
    BOOL IsKindOf(LPCSTR tag) const override {
        return DxTagEquals(GetTagName(), tag) || CDxWindow::IsKindOf(tag);
    }
    // A member of its tab control: never deleted through a reference.
    void DeleteThis() override {}
    BOOL ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    int GetSteps() const { return m_steps; }
    void SetSteps(int steps) { m_steps = std::max(steps, 0); }
    // The old page into the left half of a new snapshot; false when none could be made (an
    // empty window, no DC), and then no slide runs.
    BOOL CaptureOld(CDxWindow* page);
    // The new page into the right half.
    BOOL CaptureNew(CDxWindow* page);
    // Runs the frames (see the direction table in the source) and frees the snapshot.
    void Slide(int direction, int steps);
    BOOL HasSnapshot() const { return m_snapshot != nullptr; }
    // Called with the DC of each frame before it is presented (tests read it).
    using FrameHook = void (*)(HDC dc, const RECT& rect, int step, void* context);
    void SetFrameHook(FrameHook hook, void* context) {
        m_frameHook = hook;
        m_frameContext = context;
    }

protected:
    BOOL Capture(CDxWindow* page, int half);
    void FreeSnapshot();

    HDC m_memDC = nullptr;
    HBITMAP m_snapshot = nullptr;
    HGDIOBJ m_oldBitmap = nullptr;
    int m_steps = 0;
    int m_width = 0;
    int m_height = 0;
    FrameHook m_frameHook = nullptr;
    void* m_frameContext = nullptr;
};

class CDxTabCtrl : public CDxPanel {
public:
    CDxTabCtrl();
    ~CDxTabCtrl() override;

    static LPCSTR GetTagName() { return "tabctrl"; }
    LPCSTR GetClassName() const override { return GetTagName(); }
    LPCSTR GetBaseClassName() const override { return CDxPanel::GetTagName(); }
    BOOL IsKindOf(LPCSTR tag) const override {
        return DxTagEquals(GetTagName(), tag) || CDxPanel::IsKindOf(tag);
    }
    int SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) override;
    BOOL CreateChildren(pugi::xml_node first) override;
    UINT GetDlgCode() override { return 1; }
    void GetLayoutRect(RECT* rect) override;
    BOOL ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    virtual BOOL GetItemRect(int index, RECT* rect);
    // state: 0 normal, 1 hot, 2 selected.
    virtual void DrawItem(HDC dc, const RECT& rect, int index, int state);

    int GetCurSel() const { return m_curSel; }
    BOOL SetCurSel(int index);
    BOOL SetCurSelByTitle(LPCWSTR title);
    BOOL SetItemTitle(int index, LPCWSTR text);
    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    CDxTab* GetPage(int index) const;
    int InsertPage(pugi::xml_node element, int index, BOOL loading);
    BOOL InsertPageFromXml(LPCWSTR xml, int index);
    BOOL RemovePage(int index, int newSel);
    void RemoveAllPages();
    int GetHotTab() const { return m_hotTab; }
    CDxTabSlide* GetSlide() { return &m_slide; }

protected:
    LRESULT OnPaint(HDC dc);
    LRESULT OnLButtonDown(int x, int y);
    void TrackHot(int index);
    int TabFromPoint(int x, int y);
    LRESULT OnKeyDown(UINT key);
    RECT GetStripRect();
    void InvalidateTab(int index);
    void ShowPage(int index, BOOL show);
    void DestroyPages();

    int m_hotTab = -1;
    int m_curSel = 0;
    int m_tabSpacing = 0;
    int m_tabWidth = 0;
    int m_tabHeight = 0;
    int m_tabPos = 0;
    int m_framePos = 0;
    CDxSkinBase* m_tabSkin = nullptr;
    CDxSkinBase* m_iconSkin = nullptr;
    CDxSkinBase* m_splitterSkin = nullptr;
    CDxSkinBase* m_frameSkin = nullptr;
    POINT m_iconOffset{0, 0};
    POINT m_textOffset{-1, -1};
    int m_tabAlign = 0;
    COLORREF m_crText = 0x00FFFFFF;
    std::vector<CDxTab*> m_pages;
    CDxTabSlide m_slide;
};

} // namespace ZeDiruvu
