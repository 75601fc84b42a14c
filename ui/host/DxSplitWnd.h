// "splitwnd", "splitcol", "splitrow": panes side by side or one above the other, separated by
// bars the user can drag. The length is shared among the panes by their ideal and minimum sizes
// and priorities whenever the split window is resized.
#pragma once

#include <ui/host/DxSplitPane.h>

#include <vector>

namespace ZeDiruvu {

class CDxSplitWnd : public CDxWindow {
public:
    CDxSplitWnd() = default;

    static LPCSTR GetTagName() { return "splitwnd"; }
    LPCSTR GetClassName() const override { return GetTagName(); }
    LPCSTR GetBaseClassName() const override { return CDxWindow::GetTagName(); }
    BOOL IsKindOf(LPCSTR tag) const override {
        return DxTagEquals(GetTagName(), tag) || CDxWindow::IsKindOf(tag);
    }
    int SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) override;
    BOOL OnSetCursor() override;
    BOOL CreateChildren(pugi::xml_node first) override;
    void LayoutChildren() override {}
    BOOL ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    void ShowSinglePane(int index);
    BOOL SetPaneInfo(int index, int ideal, int minimum, int priority);
    BOOL GetPaneInfo(int index, int* ideal, int* minimum, int* priority) const;
    BOOL ShowPane(int index);
    BOOL HidePane(int index);
    CDxSplitPane* GetPane(int index) const;
    // Replaces a pane of the array; the array takes a reference on the new pane and releases the
    // one it held on the old. An index beyond the count changes nothing and returns the count.
    int SetPane(int index, CDxSplitPane* pane);
    void SwapPanes();
    int GetPaneCount() const { return static_cast<int>(m_panes.size()); }
    int GetVisiblePaneCount() const;
    int GetNextVisiblePane(int index) const;
    void Relayout();

    int GetSeparatorSize() const { return m_sepSize; }
    int GetDraggedSeparator() const { return m_dragged; }

protected:
    void OnLButtonDownSplit(int x, int y);
    void OnMouseMoveSplit(int x, int y);
    void PaintSeparators(HDC dc);
    int Length(const RECT& r) const { return m_colMode ? r.right - r.left : r.bottom - r.top; }

    std::vector<CDxSplitPane*> m_panes;
    CDxSkinBase* m_sepSkin = nullptr;
    int m_sepSize = 5;
    int m_adjustable = 1;
    int m_colMode = 1;
    int m_dragged = -1;
    POINT m_lastPoint = {0, 0};
    int m_singlePane = -1;
};

class CDxSplitWnd_Col : public CDxSplitWnd {
public:
    CDxSplitWnd_Col() { m_colMode = 1; }
    static LPCSTR GetTagName() { return "splitcol"; }
    LPCSTR GetClassName() const override { return GetTagName(); }
    LPCSTR GetBaseClassName() const override { return CDxSplitWnd::GetTagName(); }
    BOOL IsKindOf(LPCSTR tag) const override {
        return DxTagEquals(GetTagName(), tag) || CDxSplitWnd::IsKindOf(tag);
    }
};

class CDxSplitWnd_Row : public CDxSplitWnd {
public:
    CDxSplitWnd_Row() { m_colMode = 0; }
    static LPCSTR GetTagName() { return "splitrow"; }
    LPCSTR GetClassName() const override { return GetTagName(); }
    LPCSTR GetBaseClassName() const override { return CDxSplitWnd::GetTagName(); }
    BOOL IsKindOf(LPCSTR tag) const override {
        return DxTagEquals(GetTagName(), tag) || CDxSplitWnd::IsKindOf(tag);
    }
};

} // namespace ZeDiruvu
