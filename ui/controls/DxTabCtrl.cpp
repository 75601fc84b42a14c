/*
 * Implements a tab control that owns hidden pages and shows the selected one, drawing the tabs
 * itself from skins. Pages come from XML through InsertPage, and m_pages holds them in tab order,
 * so m_curSel and m_hotTab are indexes that must be adjusted whenever that list changes. Mouse
 * clicks and keys lead to SetCurSel, which asks the listeners, swaps the visible page and then
 * reports the change. When steps are set, SetCurSel also drives the slide window in a fixed order:
 * capture the old page before it is hidden, capture the new one after it is shown, then run the
 * frames. Tab geometry comes from GetItemRect, which painting, hit testing and invalidation share.
 */
#include <ui/controls/DxTabCtrl.h>

#include <ui/core/DxResourceLinks.h>
#include <ui/core/DxValues.h>
#include <ui/core/resources/DxAlpha.h>
#include <ui/core/resources/DxSkinManager.h>

#include <platform/clock.h>
#include <platform/text.h>

#include <algorithm>
#include <cstring>

namespace ZeDiruvu {

namespace {

// Pause after each frame. Slide runs in the caller's thread, so 20 steps hold it for at least
// about 200 ms.
constexpr DWORD kSlideFrameMs = 10;

// Positions are summed in 64 bits from attribute values that can be any int; this pins the result
// to the LONG range instead of letting it wrap.
LONG Clamp32(long long v) {
    return static_cast<LONG>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

} // namespace

// ---- CDxTab

CDxTab::CDxTab() {
    // A page starts hidden in both the flag and the state bit; ShowPage reveals it once it is
    // selected.
    m_show = FALSE;
    m_state |= DXSTATE_HIDDEN;
    m_layoutFlags = DXLF_WIDTH_FULL | DXLF_HEIGHT_FULL;
}

int CDxTab::SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) {
    if (name != "title")
        return CDxPanel::SetAttribute(name, value, loading);
    m_title = DxExpandStringRefs(CStringW(plat::Utf8ToWide(value.GetString())));
    OnAttributeChanged(name, loading, 1);
    return 1;
}

// ---- CDxTabSlide

CDxTabSlide::CDxTabSlide() {
    // Hidden except while Slide runs, which shows the window before the first frame and hides it
    // after the last.
    m_show = FALSE;
    m_state |= DXSTATE_HIDDEN;
}

CDxTabSlide::~CDxTabSlide() {
    FreeSnapshot();
}

BOOL CDxTabSlide::ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    // Ordinary paint and erase requests are swallowed, because Slide draws the frames directly and
    // nothing else may paint over them. The result 1 for the erase message reports the background
    // as done.
    if (message == WM_PAINT) {
        m_msgHandled = TRUE;
        *result = 0;
        return TRUE;
    }
    if (message == WM_ERASEBKGND) {
        m_msgHandled = TRUE;
        *result = 1;
        return TRUE;
    }
    return CDxWindow::ProcessMessage(message, wParam, lParam, result);
}

// The bitmap is selected out of the DC before it is deleted, since GDI does not delete a bitmap
// that is still selected. Clearing the handles makes a repeated call do nothing and makes
// HasSnapshot false.
void CDxTabSlide::FreeSnapshot() {
    if (m_memDC && m_oldBitmap)
        SelectObject(m_memDC, m_oldBitmap);
    if (m_snapshot)
        DeleteObject(m_snapshot);
    if (m_memDC)
        DeleteDC(m_memDC);
    m_memDC = nullptr;
    m_snapshot = nullptr;
    m_oldBitmap = nullptr;
}

// Paints the page into a window DC and copies that picture into one half of the snapshot. The area
// is the slide's own rectangle for both halves, so the slide must already lie over the page.
BOOL CDxTabSlide::Capture(CDxWindow* page, int half) {
    RECT rect = m_rect;
    HDC dc = page->GetDC(&rect, DXDC_NOCLIP, FALSE);
    if (!dc)
        return FALSE;
    // The clip and whatever painting sets up in the DC last only until RestoreDC, so the copy
    // below runs with the DC as it was obtained.
    int saved = SaveDC(dc);
    IntersectClipRect(dc, rect.left, rect.top, rect.right, rect.bottom);
    page->DrawParentBackground(dc, &rect);
    if (CDxWindow* parent = page->GetParent())
        parent->SetupDCChain(dc);
    page->Paint(dc, nullptr);
    RestoreDC(dc, saved);
    POINT origin{0, 0};
    GetViewportOrgEx(dc, &origin);
    BitBlt(m_memDC, half * m_width, 0, m_width, m_height, dc, rect.left + origin.x,
           rect.top + origin.y, SRCCOPY);
    page->ReleaseDC(dc);
    return TRUE;
}

// Takes the size from m_rect, so the slide has to be moved onto the page first. A snapshot left
// from an earlier change is dropped, and each failure after that leaves none behind.
BOOL CDxTabSlide::CaptureOld(CDxWindow* page) {
    FreeSnapshot();
    m_width = m_rect.right - m_rect.left;
    m_height = m_rect.bottom - m_rect.top;
    // An empty page or a size whose doubled width does not fit gives no snapshot and no slide.
    if (!page || m_width <= 0 || m_height <= 0 || m_width > (1 << 14) || m_height > (1 << 14))
        return FALSE;
    m_memDC = CreateCompatibleDC(nullptr);
    if (!m_memDC)
        return FALSE;
    // Both pages lie side by side in one bitmap: with a width of 200 the old page fills columns 0
    // to 199 and the new one 200 to 399.
    m_snapshot = DxCreateDib32(m_memDC, 2 * m_width, m_height, nullptr, 0);
    if (!m_snapshot) {
        FreeSnapshot();
        return FALSE;
    }
    m_oldBitmap = SelectObject(m_memDC, m_snapshot);
    if (!Capture(page, 0)) {
        FreeSnapshot();
        return FALSE;
    }
    return TRUE;
}

// Needs the snapshot made by CaptureOld. If the second picture fails, the first is freed too, and
// the FALSE result tells the caller to skip Slide.
BOOL CDxTabSlide::CaptureNew(CDxWindow* page) {
    if (!m_snapshot || !page)
        return FALSE;
    if (!Capture(page, 1)) {
        FreeSnapshot();
        return FALSE;
    }
    return TRUE;
}

// Frame k of `steps` (k = 1..steps), new page entering:
//   0 from the left:   new page's right k/steps part at x; old page's left part after it
//   1 from the right:  the W x H window of the snapshot at source x = W*k/steps
//   2 from the bottom: new page's top part at y + H*(steps-k)/steps; old page's bottom part at y
//   3 from the top:    new page's bottom part at y; old page's top part at y + H*k/steps
void CDxTabSlide::Slide(int direction, int steps) {
    if (!m_snapshot || steps <= 0) {
        FreeSnapshot();
        return;
    }
    SendMessage(WM_SHOWWINDOW, 1, 0);
    BringToTop();
    const long long W = m_width;
    const long long H = m_height;
    const int x = m_rect.left;
    const int y = m_rect.top;
    for (int i = 0; i < steps; ++i) {
        // Counting from 1 skips a frame that would show just the old page and makes the last one,
        // k = steps, show the new page whole.
        const long long k = i + 1;
        HDC dc = GetDC(&m_rect, DXDC_WINDOW, FALSE);
        if (!dc)
            break;
        auto copy = [&](long long dx, long long dy, long long w, long long h, long long sx,
                        long long sy) {
            if (w > 0 && h > 0)
                BitBlt(dc, Clamp32(dx), Clamp32(dy), Clamp32(w), Clamp32(h), m_memDC, Clamp32(sx),
                       Clamp32(sy), SRCCOPY);
        };
        switch (direction) {
        case 0:
            // With W = 200, steps = 4 and k = 1, the new page's last 50 columns (source x 350) go
            // to x, and the old page's first 150 columns go to x + 50.
            copy(x, y, W * k / steps, H, W + W * (steps - k) / steps, 0);
            copy(x + W * k / steps, y, W * (steps - k) / steps, H, 0, 0);
            break;
        case 1:
            // One copy is enough because the halves are adjacent: at W = 200, k = 1 of 4, source x
            // 50 takes 150 columns of the old page and 50 of the new.
            copy(x, y, W, H, W * k / steps, 0);
            break;
        case 2:
            // With H = 120 and k = 1 of 4, the new page's top 30 rows land at y + 90, and the old
            // page's rows from 30 on move up to y.
            copy(x, y + H * (steps - k) / steps, W, H * k / steps, W, 0);
            copy(x, y, W, H * (steps - k) / steps, 0, H * k / steps);
            break;
        default:
            // With H = 120 and k = 1 of 4, the new page's rows from 90 on appear at y, and the old
            // page's top 90 rows move down to y + 30.
            copy(x, y, W, H * k / steps, W, H * (steps - k) / steps);
            copy(x, y + H * k / steps, W, H * (steps - k) / steps, 0, 0);
            break;
        }
        DrawOverlappingWindows(dc, &m_rect);
        // The hook gets the zero-based i, one less than the k used for the geometry.
        if (m_frameHook)
            m_frameHook(dc, m_rect, i, m_frameContext);
        ReleaseDC(dc);
        Sleep(kSlideFrameMs);
    }
    // Also reached when no DC could be had in mid-slide, so the snapshot is freed and the window
    // hidden on that path too.
    FreeSnapshot();
    SendMessage(WM_SHOWWINDOW, 0, 0);
}

// ---- CDxTabCtrl

CDxTabCtrl::CDxTabCtrl() {
    m_tabStop = TRUE;
    for (UINT code : {DXN_TAB_SELCHANGING, DXN_TAB_SELCHANGED, DXN_TAB_HOTENTER, DXN_TAB_HOTLEAVE})
        AddEvent(code);
}

CDxTabCtrl::~CDxTabCtrl() {
    // The slide window is a member: it must leave the child list before it goes.
    if (m_slide.GetParent() == this)
        RemoveChild(&m_slide);
}

int CDxTabCtrl::SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) {
    LPCSTR v = value.GetString();
    int result = 1;
    if (name == "crtext") {
        m_crText = ParseHexColor(v);
    } else if (name == "cursel") {
        // Stored without a range check; CreateChildren brings it into the range of the pages it
        // has built.
        m_curSel = DxParseInt(v);
    } else if (name == "tabwidth") {
        // Zero, which negative input also becomes, makes GetItemRect take the width from the tab
        // skin.
        m_tabWidth = std::max(DxParseInt(v), 0);
    } else if (name == "tabheight") {
        m_tabHeight = std::max(DxParseInt(v), 0);
    } else if (name == "tabpos") {
        m_tabPos = DxParseInt(v);
    } else if (name == "framepos") {
        m_framePos = DxParseInt(v);
    } else if (name == "tabspacing") {
        m_tabSpacing = DxParseInt(v);
    } else if (name == "tabskin") {
        m_tabSkin = DxGetSkin(v);
    } else if (name == "iconskin") {
        m_iconSkin = DxGetSkin(v);
    } else if (name == "splitterskin") {
        m_splitterSkin = DxGetSkin(v);
    } else if (name == "frameskin") {
        m_frameSkin = DxGetSkin(v);
    } else if (name == "icon-x") {
        m_iconOffset.x = DxParseInt(v);
    } else if (name == "icon-y") {
        m_iconOffset.y = DxParseInt(v);
    } else if (name == "text-x") {
        m_textOffset.x = DxParseInt(v);
    } else if (name == "text-y") {
        m_textOffset.y = DxParseInt(v);
    } else if (name == "tabalign") {
        // An unknown value fails before OnAttributeChanged is called and leaves the alignment as
        // it was.
        if (value == "top")
            m_tabAlign = 0;
        else if (value == "left")
            m_tabAlign = 1;
        else
            return E_FAIL;
        result = 0;
        if (!loading)
            LayoutChildren(); // the page area moved with the strip
    } else if (name == "animatesteps") {
        // SetSteps turns negative values into 0, and 0 switches the animation off.
        m_slide.SetSteps(DxParseInt(v));
    } else {
        return CDxPanel::SetAttribute(name, value, loading);
    }
    OnAttributeChanged(name, loading, result);
    return result;
}

CDxTab* CDxTabCtrl::GetPage(int index) const {
    // Returns null for an index out of range. Callers rely on this to pass -1, the value of
    // m_curSel when nothing is selected.
    if (index < 0 || index >= GetPageCount())
        return nullptr;
    return m_pages[static_cast<size_t>(index)];
}

// The page area is what remains past the strip and the frame offset: top 10, tab height 30 and
// offset 2 give 42. Capping at the far edge yields an empty rectangle rather than an inverted one.
void CDxTabCtrl::GetLayoutRect(RECT* rect) {
    CDxPanel::GetLayoutRect(rect);
    if (m_tabAlign == 1)
        rect->left = std::min(Clamp32(static_cast<long long>(rect->left) + m_tabWidth + m_framePos),
                              rect->right);
    else
        rect->top = std::min(Clamp32(static_cast<long long>(rect->top) + m_tabHeight + m_framePos),
                             rect->bottom);
}

// The skin gives the default size, and a nonzero tabwidth or tabheight overrides it. With left
// 100, width 80, spacing 4 and position 10, tab 2 starts at 100 + 2 * 84 + 10 = 278 and ends at
// 358.
BOOL CDxTabCtrl::GetItemRect(int index, RECT* rect) {
    if (!rect || index < 0 || index >= GetPageCount())
        return FALSE;
    SIZE size{0, 0};
    if (m_tabSkin)
        size = m_tabSkin->GetSize();
    if (m_tabHeight != 0)
        size.cy = m_tabHeight;
    if (m_tabWidth != 0)
        size.cx = m_tabWidth;
    long long left = m_rect.left;
    long long top = m_rect.top;
    if (m_tabAlign == 1)
        top += static_cast<long long>(index) * (size.cy + m_tabSpacing) + m_tabPos;
    else
        left += static_cast<long long>(index) * (size.cx + m_tabSpacing) + m_tabPos;
    RECT r{Clamp32(left), Clamp32(top), Clamp32(left + size.cx), Clamp32(top + size.cy)};
    RECT client;
    GetClientRect(&client);
    // A tab wholly outside the client area still returns TRUE but with an empty rectangle, which
    // no point can hit.
    if (!IntersectRect(rect, &r, &client))
        *rect = RECT{0, 0, 0, 0};
    return TRUE;
}

RECT CDxTabCtrl::GetStripRect() {
    RECT strip;
    GetClientRect(&strip);
    if (m_tabAlign == 1)
        strip.right =
            std::min(Clamp32(static_cast<long long>(strip.left) + m_tabWidth), strip.right);
    else
        strip.bottom =
            std::min(Clamp32(static_cast<long long>(strip.top) + m_tabHeight), strip.bottom);
    return strip;
}

void CDxTabCtrl::InvalidateTab(int index) {
    RECT r;
    if (GetItemRect(index, &r))
        InvalidateRect(&r);
}

void CDxTabCtrl::ShowPage(int index, BOOL show) {
    if (CDxTab* page = GetPage(index))
        page->SendMessage(WM_SHOWWINDOW, show, 0);
}

// ---- Pages

int CDxTabCtrl::InsertPage(pugi::xml_node element, int index, BOOL loading) {
    if (!element || std::strcmp(element.name(), CDxTab::GetTagName()) != 0)
        return -1;
    int count = GetPageCount();
    // -1, and any index past the end, appends.
    if (index < 0 || index > count)
        index = count;
    // The holder keeps the page alive for the checks after loading and through DestroyChild on the
    // failure path.
    auto* page = new CDxTab;
    CDxRefHolder<CDxWindow> hold(page);
    InsertChild(page, nullptr);
    m_pages.insert(m_pages.begin() + index, page);
    if (!page->LoadFromXml(element) || page->GetParent() != this) {
        // The entry is looked up by pointer rather than by index, so it does not matter if the
        // list changed while the page was loading.
        auto it = std::find(m_pages.begin(), m_pages.end(), page);
        if (it != m_pages.end())
            m_pages.erase(it);
        if (page->GetParent() == this)
            DestroyChild(page);
        return -1;
    }
    page->SetLayoutFlags(DXLF_WIDTH_FULL | DXLF_HEIGHT_FULL, ~0u);
    // A page shows only when it is selected, whatever its element said.
    if (!(page->GetState() & DXSTATE_HIDDEN) || page->IsVisible(FALSE))
        page->SendMessage(WM_SHOWWINDOW, 0, 0);
    if (!loading) {
        // Keeps the same page selected: with page 2 current, an insertion at 1 makes it page 3. A
        // selection of -1 stays -1.
        if (m_curSel >= index)
            ++m_curSel;
        RECT area;
        GetLayoutRect(&area);
        page->RecalcPosition(&area);
        Invalidate();
    }
    return index;
}

BOOL CDxTabCtrl::InsertPageFromXml(LPCWSTR xml, int index) {
    if (!xml)
        return FALSE;
    std::string text = plat::WideToUtf8(xml);
    pugi::xml_document document;
    if (!document.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8))
        return FALSE;
    // Searches the whole tree, so the tab may be nested in other elements. Just the first one
    // found is inserted.
    pugi::xml_node tab = document.find_node(
        [](pugi::xml_node node) { return std::strcmp(node.name(), CDxTab::GetTagName()) == 0; });
    if (!tab)
        return FALSE;
    return InsertPage(tab, index, FALSE) >= 0;
}

BOOL CDxTabCtrl::RemovePage(int index, int newSel) {
    CDxTab* page = GetPage(index);
    if (!page)
        return FALSE;
    // The page leaves the list before it is destroyed, so code that runs during its destruction no
    // longer finds it here.
    m_pages.erase(m_pages.begin() + index);
    if (m_hotTab >= GetPageCount())
        m_hotTab = -1;
    DestroyChild(page);
    if (index == m_curSel) {
        int count = GetPageCount();
        // With -1 stored, SetCurSel does not reject the new index as already current, reports -1
        // as the old selection and finds no old page to slide. newSel counts in the list after the
        // removal; if a handler refuses it, no page stays selected.
        m_curSel = -1;
        if (count > 0)
            SetCurSel(std::clamp(newSel, 0, count - 1));
    } else if (index < m_curSel) {
        // The pages behind the removed one move down: removing page 1 turns current page 3 into 2.
        --m_curSel;
    }
    RECT strip = GetStripRect();
    if (m_tabAlign == 1)
        strip.right = Clamp32(static_cast<long long>(strip.right) + m_framePos);
    else
        strip.bottom = Clamp32(static_cast<long long>(strip.bottom) + m_framePos);
    InvalidateRect(&strip);
    return TRUE;
}

void CDxTabCtrl::DestroyPages() {
    while (!m_pages.empty()) {
        CDxTab* page = m_pages.back();
        // Taken off the list before destruction, as in RemovePage.
        m_pages.pop_back();
        DestroyChild(page);
    }
}

void CDxTabCtrl::RemoveAllPages() {
    DestroyPages();
    // Reset directly, so no selection notifications are sent.
    m_curSel = -1;
    m_hotTab = -1;
    Invalidate();
}

BOOL CDxTabCtrl::CreateChildren(pugi::xml_node first) {
    for (pugi::xml_node element = first; element; element = element.next_sibling()) {
        // Skips text and comment nodes; InsertPage itself rejects elements that are not tabs.
        if (element.type() == pugi::node_element)
            InsertPage(element, -1, TRUE);
    }
    int count = GetPageCount();
    // The two checks leave a valid index, or -1 when there are no pages. A cursel of 5 with three
    // pages becomes 0. This first selection sends no notifications.
    if ((m_curSel == -1 || m_curSel >= count) && count > 0)
        m_curSel = 0;
    if (m_curSel < -1 || m_curSel >= count)
        m_curSel = count > 0 ? 0 : -1;
    ShowPage(m_curSel, TRUE);
    return TRUE;
}

// ---- Selection

BOOL CDxTabCtrl::SetCurSel(int index) {
    if (index < 0 || index >= GetPageCount() || index == m_curSel)
        return FALSE;
    // Handlers called below may drop the last outside reference to this control; the holder keeps
    // it alive until the method returns.
    CDxRefHolder<CDxWindow> hold(this);
    DXNMTABSEL notify{};
    notify.hwndFrom = nullptr;
    notify.idFrom = m_id;
    notify.code = DXN_TAB_SELCHANGING;
    notify.id = m_id;
    notify.newSel = index;
    notify.oldSel = m_curSel;
    notify.cancel = 0;
    SendNotify(&notify);
    if (notify.cancel)
        return FALSE;
    // The handler may have removed or inserted pages.
    if (index >= GetPageCount() || index == m_curSel)
        return FALSE;
    // Read only after the handler has returned, since it may have changed the selection itself.
    int old = m_curSel;
    InvalidateTab(old);
    InvalidateTab(index);

    // A slide needs a step count, a visible control, an old page to show and the slide window in
    // the child list, where WM_CREATE puts it.
    bool slide = m_slide.GetSteps() != 0 && IsVisible(TRUE) && GetPage(old) != nullptr &&
                 m_slide.GetParent() == this;
    if (slide) {
        // The old page has to be captured here, while it is still shown; the new one can be
        // captured only after ShowPage below.
        m_slide.MoveWindow(GetPage(old)->GetRect());
        slide = m_slide.CaptureOld(GetPage(old)) != FALSE;
    }
    ShowPage(old, FALSE);
    m_curSel = index;
    ShowPage(index, TRUE);
    if (slide) {
        // Going from 0 to 2 gives 1 (enter from the right) with top tabs and 3 (enter from the
        // top) with left tabs; going back gives 0 or 2.
        int direction = m_tabAlign == 1 ? (old < index ? 3 : 2) : (old < index ? 1 : 0);
        if (m_slide.CaptureNew(GetPage(index)))
            m_slide.Slide(direction, m_slide.GetSteps());
    }

    // Sent after the slide has finished. The same record is reused, and cancel is not read again.
    notify.code = DXN_TAB_SELCHANGED;
    notify.newSel = index;
    notify.oldSel = old;
    notify.cancel = 0;
    SendNotify(&notify);
    if (IsVisible(TRUE))
        Invalidate();
    return TRUE;
}

BOOL CDxTabCtrl::SetCurSelByTitle(LPCWSTR title) {
    if (!title)
        return FALSE;
    // The comparison is exact and case-sensitive, and the first match wins when titles repeat. The
    // result is FALSE as well if that page is already current.
    for (int i = 0; i < GetPageCount(); ++i) {
        if (std::wcscmp(m_pages[static_cast<size_t>(i)]->GetTitle(), title) == 0)
            return SetCurSel(i);
    }
    return FALSE;
}

BOOL CDxTabCtrl::SetItemTitle(int index, LPCWSTR text) {
    CDxTab* page = GetPage(index);
    if (!page)
        return FALSE;
    // A null text clears the title.
    page->SetTitle(text);
    RECT strip = GetStripRect();
    InvalidateRect(&strip);
    return TRUE;
}

// ---- Painting

LRESULT CDxTabCtrl::OnPaint(HDC dc) {
    CDxDCState state;
    SetupDC(dc, &state);
    int saved = SaveDC(dc);
    RECT client;
    GetClientRect(&client);
    RECT strip = GetStripRect();
    // With a frame skin the whole client area may be painted, and the frame goes first so that the
    // tabs cover it where a negative framepos pulls it into the strip. Without one, drawing is
    // confined to the strip.
    if (m_frameSkin) {
        IntersectClipRect(dc, client.left, client.top, client.right, client.bottom);
        RECT frame = client;
        if (m_tabAlign == 1)
            frame.left = Clamp32(static_cast<long long>(frame.left) + m_tabWidth + m_framePos);
        else
            frame.top = Clamp32(static_cast<long long>(frame.top) + m_tabHeight + m_framePos);
        m_frameSkin->Draw(dc, frame, 0, 255);
    } else {
        IntersectClipRect(dc, strip.left, strip.top, strip.right, strip.bottom);
    }
    RECT previous{0, 0, 0, 0};
    for (int i = 0; i < GetPageCount(); ++i) {
        // Selection wins over hover, so the current tab looks the same under the mouse.
        int tabState = i == m_curSel ? 2 : (i == m_hotTab ? 1 : 0);
        RECT r;
        GetItemRect(i, &r);
        if (i > 0 && m_splitterSkin) {
            // The splitter fills the gap between the previous tab and this one. With zero or
            // negative spacing the gap is empty and nothing is drawn.
            RECT splitter = r;
            if (m_tabAlign == 1) {
                splitter.top = previous.bottom;
                splitter.bottom = r.top;
            } else {
                splitter.left = previous.right;
                splitter.right = r.left;
            }
            if (!IsRectEmpty(&splitter))
                m_splitterSkin->Draw(dc, splitter, 0, 255);
        }
        DrawItem(dc, r, i, tabState);
        previous = r;
    }
    // The clip is lifted before the focus rectangle is drawn, because that reaches 2 pixels beyond
    // the tab and could be cut off at the strip's edge.
    RestoreDC(dc, saved);
    if (m_container && m_container->GetFocus() == m_handle && IsFocusRectShown()) {
        RECT r;
        if (GetItemRect(m_curSel, &r)) {
            InflateRect(&r, 2, 2);
            DrawFocusRect(dc, r);
        }
    }
    RestoreDCState(dc, state);
    return 0;
}

void CDxTabCtrl::DrawItem(HDC dc, const RECT& rect, int index, int state) {
    CDxTab* page = GetPage(index);
    if (!page)
        return;
    if (m_tabSkin)
        m_tabSkin->Draw(dc, rect, state == 2 ? 2 : (state == 1 ? 1 : 0), 255);
    if (m_iconSkin) {
        SIZE size = m_iconSkin->GetSize();
        int left = rect.left + m_iconOffset.x;
        int top = rect.top + m_iconOffset.y;
        // The tab's index selects the picture, so icons belong to positions: a page inserted at 0
        // takes the first icon and the others shift.
        m_iconSkin->Draw(dc, RECT{left, top, left + size.cx, top + size.cy},
                         static_cast<UINT>(index), 255);
    }
    LPCWSTR title = page->GetTitle();
    int length = static_cast<int>(std::wcslen(title));
    if (length == 0)
        return;
    COLORREF old = SetTextColor(dc, m_crText);
    UINT f = GetTextFormat();
    RECT r = rect;
    // An offset of -1 means that axis is not placed by a fixed offset. With both at -1 the text is
    // centred horizontally and the style decides the vertical placement.
    if (m_textOffset.x == -1 && m_textOffset.y == -1) {
        DxDrawText(dc, title, length, &r, f | DT_CENTER);
    } else if (m_textOffset.x == -1) {
        r.top += m_textOffset.y;
        // The mask removes the vertical flags, so the text starts at the given distance from the
        // top.
        DxDrawText(dc, title, length, &r,
                   (f | DT_CENTER) & (DT_CENTER | DT_RIGHT | DT_END_ELLIPSIS));
    } else if (m_textOffset.y == -1) {
        r.left += m_textOffset.x;
        // The mask removes horizontal centring and right alignment: an offset of 8 starts the text
        // 8 pixels from the left edge, with the vertical placement still taken from the style.
        DxDrawText(dc, title, length, &r,
                   f & (DT_VCENTER | DT_BOTTOM | DT_SINGLELINE | DT_END_ELLIPSIS));
    } else {
        // Both offsets fix the starting point, so the format flags, including the ellipsis, play
        // no part.
        DxTextOut(dc, rect.left + m_textOffset.x, rect.top + m_textOffset.y, title, length);
    }
    SetTextColor(dc, old);
}

// ---- Input

int CDxTabCtrl::TabFromPoint(int x, int y) {
    POINT pt{x, y};
    // The lowest index wins where negative spacing makes tabs overlap.
    for (int i = 0; i < GetPageCount(); ++i) {
        RECT r;
        if (GetItemRect(i, &r) && PtInRect(&r, pt))
            return i;
    }
    return -1;
}

LRESULT CDxTabCtrl::OnLButtonDown(int x, int y) {
    POINT pt{x, y};
    bool found = false;
    CDxRefHolder<CDxWindow> hold(this);
    for (int i = 0; i < GetPageCount(); ++i) {
        RECT r;
        if (!GetItemRect(i, &r) || !PtInRect(&r, pt))
            continue;
        found = true;
        // A hit on the current tab does not end the search, so an overlapping neighbour under the
        // same point can still be selected. After SetCurSel the loop must stop, as handlers may
        // have changed the pages.
        if (i != m_curSel) {
            SetCurSel(i);
            break;
        }
    }
    if (found)
        SetFocus();
    else
        CDxWindow::OnLButtonDown(0, x, y);
    return 0;
}

void CDxTabCtrl::TrackHot(int index) {
    int old = m_hotTab;
    if (index == old)
        return;
    // Stored before the notifications, so handlers see the new value and a nested call with the
    // same index returns at once.
    m_hotTab = index;
    CDxRefHolder<CDxWindow> hold(this);
    auto notify = [this](UINT code, int tab) {
        DXNMTABHOT record{};
        record.hwndFrom = nullptr;
        record.idFrom = m_id;
        record.code = code;
        record.index = tab;
        GetItemRect(tab, &record.rect);
        // The current tab is not repainted, since its selected look does not change with hover.
        if (tab != m_curSel)
            InvalidateRect(&record.rect);
        SendNotify(&record);
    };
    // The old index is checked against the page count because pages may have been removed since it
    // was stored. The leave notice precedes the enter notice; moving off the strip sends just the
    // leave.
    if (old >= 0 && old < GetPageCount())
        notify(DXN_TAB_HOTLEAVE, old);
    if (index >= 0)
        notify(DXN_TAB_HOTENTER, index);
}

LRESULT CDxTabCtrl::OnKeyDown(UINT key) {
    int count = GetPageCount();
    switch (key) {
    case VK_LEFT:
    case VK_UP:
        // Wraps around: with three pages and page 0 current, SetCurSel(-1) fails and page 2 is
        // tried. The right and down keys wrap to 0 in the same way.
        if (!SetCurSel(m_curSel - 1))
            SetCurSel(count - 1);
        break;
    case VK_RIGHT:
    case VK_DOWN:
        if (!SetCurSel(m_curSel + 1))
            SetCurSel(0);
        break;
    case VK_HOME:
        SetCurSel(0);
        break;
    case VK_END:
        SetCurSel(count - 1);
        break;
    default:
        break;
    }
    return 0;
}

BOOL CDxTabCtrl::ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    int x = GET_X_LPARAM(lParam);
    int y = GET_Y_LPARAM(lParam);
    switch (message) {
    case WM_CREATE:
        CDxPanel::ProcessMessage(message, wParam, lParam, result);
        if (m_slide.GetParent() == nullptr) {
            m_slide.AddRef(); // the parent's reference; the member itself is never deleted
            InsertChild(&m_slide, nullptr);
            m_slide.SetContainer(m_container);
        }
        m_msgHandled = TRUE;
        *result = 0;
        return TRUE;
    case WM_PAINT:
        m_msgHandled = TRUE;
        *result = OnPaint(reinterpret_cast<HDC>(wParam));
        return TRUE;
    case WM_DESTROY:
        // Pages and slide are detached before the base class handles the message. The slide is a
        // member, so it must not be among the children then.
        DestroyPages();
        if (m_slide.GetParent() == this) {
            RemoveChild(&m_slide);
            // A null parent also lets a later WM_CREATE insert the slide again; Release balances
            // the AddRef made there.
            m_slide.SetParent(nullptr);
            m_slide.SetContainer(nullptr);
            m_slide.Release();
        }
        return CDxPanel::ProcessMessage(message, wParam, lParam, result);
    case WM_LBUTTONDOWN:
        m_msgHandled = TRUE;
        *result = OnLButtonDown(x, y);
        return TRUE;
    case WM_MOUSEMOVE:
        m_msgHandled = TRUE;
        TrackHot(TabFromPoint(x, y));
        *result = 0;
        return TRUE;
    case WM_MOUSELEAVE:
        m_msgHandled = TRUE;
        // No tab is under the mouse any more, so the hot tab gets its leave notice.
        TrackHot(-1);
        *result = 0;
        return TRUE;
    case WM_KEYDOWN:
        m_msgHandled = TRUE;
        *result = OnKeyDown(static_cast<UINT>(wParam));
        return TRUE;
    default:
        return CDxPanel::ProcessMessage(message, wParam, lParam, result);
    }
}

} // namespace ZeDiruvu
