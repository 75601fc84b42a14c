/*
 * Runs a column header strip: it lays items side by side by width, paints them and turns mouse
 * input into clicks, width tracking and reordering. An item's position in m_items is its position
 * on the strip. HitTest packs the items left and right of a point into one value that tells an
 * item's inside from a divider. A press stores that value in m_pressHit, and the moves and the
 * release act on it rather than on what is then under the mouse. Notifications go out after the
 * strip's own data has been updated.
 */
#include <ui/controls/DxHeaderCtrl.h>

#include <ui/core/DxValues.h>
#include <ui/core/resources/DxAlpha.h>
#include <ui/core/resources/DxSkinManager.h>

#include <platform/text.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace ZeDiruvu {

namespace {

constexpr int kDividerMargin = 4;
// How opaque the dragged item's picture is drawn over the strip.
constexpr BYTE kDragImageAlpha = 0xC0;

WORD LowItem(DWORD hit) {
    return LOWORD(hit);
}
WORD HighItem(DWORD hit) {
    return HIWORD(hit);
}
// Two different halves mean a divider and two equal halves an item's inside: (1, 2) lies between
// items 1 and 2, (2, 2) inside item 2.
bool IsDivider(DWORD hit) {
    return hit != DXHHT_NONE && LowItem(hit) != HighItem(hit);
}
bool IsInside(DWORD hit) {
    return hit != DXHHT_NONE && LowItem(hit) == HighItem(hit);
}
DWORD PackHit(int left, int right) {
    return MAKELONG(static_cast<WORD>(left), static_cast<WORD>(right));
}

UINT AlignFormat(int format) {
    if (format == DXHDF_RIGHT)
        return DT_RIGHT;
    if (format == DXHDF_CENTER)
        return DT_CENTER;
    // DT_LEFT is zero, so a left-aligned item adds no alignment bit of its own; any other format
    // value ends up the same.
    return DT_LEFT;
}

} // namespace

// ---- Drag image

CDxHeaderCtrl::DragImage::DragImage(HDC like, int width, int height)
    : m_width(std::max(width, 1)), m_height(std::max(height, 1)) {
    m_dc = CreateCompatibleDC(like);
    if (!m_dc)
        return;
    m_bitmap = DxCreateDib32(m_dc, m_width, m_height, nullptr, 255);
    if (m_bitmap)
        m_old = SelectObject(m_dc, m_bitmap);
}

// The bitmap has to leave the DC before it can be deleted, so the old one is selected back first.
CDxHeaderCtrl::DragImage::~DragImage() {
    if (m_dc && m_old)
        SelectObject(m_dc, m_old);
    if (m_bitmap)
        DeleteObject(m_bitmap);
    if (m_dc)
        DeleteDC(m_dc);
}

// ---- Construction and attributes

CDxHeaderCtrl::CDxHeaderCtrl() {
    SetBkColor(GetSysColor(COLOR_WINDOW));
    for (UINT code :
         {DXN_HEADER_ITEMCLICK, DXN_HEADER_TRACK, DXN_HEADER_ENDTRACK, DXN_HEADER_ORDERCHANGED})
        AddEvent(code);
}

CDxHeaderCtrl::~CDxHeaderCtrl() = default;

int CDxHeaderCtrl::SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) {
    LPCSTR v = value.GetString();
    if (name == "itemSkin")
        m_itemSkin = DxGetSkin(v);
    else if (name == "sortSkin")
        m_sortSkin = DxGetSkin(v);
    else if (name == "fixWidth")
        m_fixWidth = DxParseInt(v);
    else if (name == "itemSwapEnable")
        m_itemSwap = DxParseInt(v);
    else if (name == "sortHeader")
        m_sortHeader = DxParseInt(v);
    else if (name == "crtextnormal")
        m_crTextNormal = ParseHexColor(v);
    else if (name == "crtexthover")
        m_crTextHover = ParseHexColor(v);
    else
        return CDxWindow::SetAttribute(name, value, loading);
    OnAttributeChanged(name, loading, 0);
    return 0;
}

BOOL CDxHeaderCtrl::CreateChildren(pugi::xml_node first) {
    // Text and comments before the first element are skipped. If that element is not `items`, no
    // items are read and this still succeeds.
    while (first && first.type() != pugi::node_element)
        first = first.next_sibling();
    if (!first || std::strcmp(first.name(), "items") != 0)
        return TRUE;
    int order = 0;
    for (pugi::xml_node element = first.child("item"); element;
         element = element.next_sibling("item")) {
        Item item;
        item.text = CStringW(plat::Utf8ToWide(element.child_value()));
        // A missing width counts as 50 and a negative one as 0.
        item.width = std::max(DxParseInt(element.attribute("width").as_string("50")), 0);
        item.data = DxParseInt(element.attribute("userata").as_string("0"));
        item.sortFlag = DxParseInt(element.attribute("sortFlag").as_string("0"));
        item.order = order++;
        m_items.push_back(std::move(item));
    }
    return TRUE;
}

// ---- Items

int CDxHeaderCtrl::InsertItem(int index, LPCWSTR text, int width, int sortFlag, int format) {
    int count = GetItemCount();
    if (index < 0 || index > count)
        index = count;
    // Makes room in the order values: with orders 0, 1, 2 and index 1 they become 0, 2, 3, and the
    // new item takes 1.
    for (Item& other : m_items) {
        if (other.order >= index)
            ++other.order;
    }
    Item item;
    item.text = text ? CStringW(text) : CStringW();
    item.width = std::max(width, 0);
    item.sortFlag = sortFlag;
    item.format = format;
    item.order = index;
    m_items.insert(m_items.begin() + index, std::move(item));
    Invalidate();
    return index;
}

BOOL CDxHeaderCtrl::DeleteItem(int index) {
    if (!IsItem(index))
        return FALSE;
    int order = m_items[static_cast<size_t>(index)].order;
    m_items.erase(m_items.begin() + index);
    // Closes the gap the deleted order leaves: 0, 1, 2 without 1 becomes 0, 1.
    for (Item& other : m_items) {
        if (other.order > order)
            --other.order;
    }
    // The stored hit holds item indexes that may now mean another item or none.
    m_hit = DXHHT_NONE;
    Invalidate();
    return TRUE;
}

void CDxHeaderCtrl::DeleteAllItems() {
    m_items.clear();
    m_hit = DXHHT_NONE;
    Invalidate();
}

void CDxHeaderCtrl::SetItemText(int index, LPCWSTR text) {
    if (!IsItem(index))
        return;
    m_items[static_cast<size_t>(index)].text = text ? CStringW(text) : CStringW();
    RepaintItem(index);
}

BOOL CDxHeaderCtrl::GetItem(int index, DXHDITEM* out) const {
    if (!IsItem(index) || !out)
        return FALSE;
    const Item& item = m_items[static_cast<size_t>(index)];
    // Checked before any field is written, so a failed call leaves *out as it was. The terminator
    // needs room too: five characters take a textMax of at least 6.
    if (out->mask & DXHDI_TEXT) {
        int length = item.text.GetLength();
        if (!out->text || out->textMax <= length)
            return FALSE;
        std::wmemcpy(out->text, item.text.GetString(), static_cast<size_t>(length));
        out->text[length] = L'\0';
    }
    if (out->mask & DXHDI_WIDTH)
        out->width = item.width;
    if (out->mask & DXHDI_SORTFLAG)
        out->sortFlag = item.sortFlag;
    if (out->mask & DXHDI_DATA)
        out->data = item.data;
    if (out->mask & DXHDI_ORDER)
        out->order = item.order;
    return TRUE;
}

int CDxHeaderCtrl::GetItemWidth(int index) const {
    return IsItem(index) ? m_items[static_cast<size_t>(index)].width : 0;
}

BOOL CDxHeaderCtrl::SetItemWidth(int index, int width) {
    if (!IsItem(index))
        return FALSE;
    m_items[static_cast<size_t>(index)].width = std::max(width, 0);
    Invalidate();
    return TRUE;
}

int CDxHeaderCtrl::GetItemFormat(int index) const {
    return IsItem(index) ? m_items[static_cast<size_t>(index)].format : DXHDF_LEFT;
}

int CDxHeaderCtrl::GetItemOrder(int index) const {
    return IsItem(index) ? m_items[static_cast<size_t>(index)].order : -1;
}

int CDxHeaderCtrl::GetItemState(int index) const {
    return IsItem(index) ? m_items[static_cast<size_t>(index)].state : DXHDS_NORMAL;
}

int CDxHeaderCtrl::GetTotalWidth() const {
    long long total = 0;
    for (const Item& item : m_items)
        total += item.width;
    return static_cast<int>(std::min<long long>(total, INT_MAX));
}

RECT CDxHeaderCtrl::GetItemRect(int index) {
    if (!IsItem(index))
        return RECT{0, 0, 0, 0};
    RECT client;
    GetClientRect(&client);
    // The left edge is the sum of the widths before the item: widths 50, 60, 70 put item 2 at 110
    // to 180 from the client's left.
    long long x = client.left;
    for (int i = 0; i < index; ++i)
        x += m_items[static_cast<size_t>(i)].width;
    long long right = x + m_items[static_cast<size_t>(index)].width;
    auto clamp = [](long long v) {
        return static_cast<LONG>(std::clamp<long long>(v, INT_MIN, INT_MAX));
    };
    return RECT{clamp(x), client.top, clamp(right), client.bottom};
}

DWORD CDxHeaderCtrl::HitTest(int x, int) {
    RECT client;
    GetClientRect(&client);
    // With widths 50 and 60 and m_sortHeader set, x = 30 gives (0, 0), 47 and 52 both give (0, 1)
    // and 108 gives (1, DXHHT_NOITEM), counted from the client's left. Without m_sortHeader the
    // margin is 0 and no divider is hit within the strip.
    int margin = m_sortHeader ? kDividerMargin : 0;
    int count = GetItemCount();
    long long left = client.left;
    for (int i = 0; i < count; ++i) {
        int width = m_items[static_cast<size_t>(i)].width;
        // A zero-width item is passed over, yet the left edge of the next one still packs its
        // index, so it can be dragged wide again.
        if (width == 0)
            continue;
        long long right = left + width;
        if (x < left + margin)
            return PackHit(std::max(i - 1, 0), i);
        if (x < right - margin)
            return PackHit(i, i);
        if (x < right)
            return PackHit(i, i + 1 < count ? i + 1 : DXHHT_NOITEM);
        left = right;
    }
    return DXHHT_NONE;
}

RECT CDxHeaderCtrl::GetDragImageRect() const {
    if (!m_dragImage)
        return RECT{0, 0, 0, 0};
    // The picture follows the mouse sideways only: an item at 100 pressed at 120 has a hot spot of
    // 20, so with the mouse at 150 its left edge is 130.
    int left = m_dragX - m_hotSpot.x;
    int top = m_pressPoint.y - m_hotSpot.y;
    return RECT{left, top, left + m_dragImage->width(), top + m_dragImage->height()};
}

// ---- Painting

BOOL CDxHeaderCtrl::ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    int x = GET_X_LPARAM(lParam);
    int y = GET_Y_LPARAM(lParam);
    m_msgHandled = TRUE;
    switch (message) {
    case WM_PAINT:
        *result = OnPaint(reinterpret_cast<HDC>(wParam));
        return TRUE;
    case WM_LBUTTONDOWN:
        *result = OnLButtonDown(x, y);
        return TRUE;
    case WM_MOUSEMOVE:
        *result = OnMouseMove(wParam, x, y);
        return TRUE;
    case WM_LBUTTONUP:
        *result = OnLButtonUp(x, y);
        return TRUE;
    case WM_MOUSELEAVE:
        *result = OnMouseLeave();
        return TRUE;
    case WM_DESTROY:
        m_dragImage.reset();
        m_items.clear();
        return CDxWindow::ProcessMessage(message, wParam, lParam, result);
    default:
        return CDxWindow::ProcessMessage(message, wParam, lParam, result);
    }
}

LRESULT CDxHeaderCtrl::OnPaint(HDC dc) {
    CDxDCState state;
    SetupDC(dc, &state);
    PaintItems(dc);
    if (m_dragImage && m_dragImage->ok()) {
        RECT r = GetDragImageRect();
        // The zero format field means that only the constant alpha counts and the picture's own
        // alpha channel is ignored.
        BLENDFUNCTION blend{AC_SRC_OVER, 0, kDragImageAlpha, 0};
        CDxAlphaGuard keep(dc, r);
        AlphaBlend(dc, r.left, r.top, m_dragImage->width(), m_dragImage->height(),
                   m_dragImage->dc(), 0, 0, m_dragImage->width(), m_dragImage->height(), blend);
    }
    RestoreDCState(dc, state);
    return 0;
}

void CDxHeaderCtrl::PaintItems(HDC dc) {
    RECT client;
    GetClientRect(&client);
    int count = GetItemCount();
    bool gap = m_dragImage != nullptr && IsInside(m_pressHit) && IsItem(m_dropTarget);
    int dragged = gap ? LowItem(m_pressHit) : -1;
    long long x = client.left;
    auto leaveGap = [&] { x += GetItemWidth(dragged); };
    for (int i = 0; i < count && x < client.right; ++i) {
        if (i == dragged)
            continue;
        // The gap opens before the target when the item moves left and after it when it moves
        // right, matching where OnLButtonUp inserts it. With widths 50, 60, 70, dragging item 0
        // onto item 2 gives item 1 at 0, item 2 at 60 and the gap at 130; dragging item 2 onto
        // item 0 puts the gap of 70 first and item 0 at 70.
        if (gap && i == m_dropTarget && dragged >= m_dropTarget)
            leaveGap();
        int width = m_items[static_cast<size_t>(i)].width;
        RECT r{static_cast<LONG>(std::min<long long>(x, INT_MAX)), client.top,
               static_cast<LONG>(std::min<long long>(x + width, INT_MAX)), client.bottom};
        DrawItem(dc, r, i);
        x += width;
        if (gap && i == m_dropTarget && dragged < m_dropTarget)
            leaveGap();
    }
    if (x < client.right) {
        RECT rest{static_cast<LONG>(x), client.top, client.right, client.bottom};
        if (m_itemSkin)
            m_itemSkin->Draw(dc, rest, 0, 255);
        else if (m_style.crBg != DX_COLOR_NONE)
            DxFillSolidRect(dc, rest, m_style.crBg);
    }
}

void CDxHeaderCtrl::DrawItem(HDC dc, const RECT& rect, int index) {
    if (!IsItem(index))
        return;
    const Item& item = m_items[static_cast<size_t>(index)];
    if (m_itemSkin)
        m_itemSkin->Draw(dc, rect, static_cast<UINT>(item.state), 255);
    UINT styleFormat = GetTextFormat();
    COLORREF old = SetTextColor(dc, m_crTextNormal);
    RECT text = rect;
    if (!item.text.IsEmpty())
        DxDrawText(dc, item.text.GetString(), item.text.GetLength(), &text,
                   AlignFormat(item.format) | styleFormat | DT_NOPREFIX);
    SetTextColor(dc, old);
    // In a rectangle from 100 to 200 a picture 8 wide starts at 190, or at 102 when the style's
    // text is right-aligned, and is centred vertically. Flag 1 takes picture 0, any other non-zero
    // flag picture 1.
    if (item.sortFlag != 0 && m_sortSkin) {
        SIZE size = m_sortSkin->GetSize();
        int left = (styleFormat & DT_RIGHT) ? rect.left + 2 : rect.right - size.cx - 2;
        int top = rect.top + (rect.bottom - rect.top - size.cy) / 2;
        m_sortSkin->Draw(dc, RECT{left, top, left + size.cx, top + size.cy},
                         item.sortFlag == 1 ? 0 : 1, 255);
    }
}

void CDxHeaderCtrl::RepaintItem(int index) {
    if (!IsItem(index) || !m_container || !IsVisible(TRUE))
        return;
    RECT r = GetItemRect(index);
    RECT client;
    GetClientRect(&client);
    if (!IntersectRect(&r, &r, &client))
        return;
    if (m_parent) {
        // A list scrolled sideways moves the strip partly out of its client area.
        RECT parentClient;
        m_parent->GetClientRect(&parentClient);
        if (!IntersectRect(&r, &r, &parentClient))
            return;
    }
    if (m_dragImage) {
        // The strip has a gap and a picture over it: only a whole repaint is right.
        RepaintStrip();
        return;
    }
    HDC dc = GetDC(&r, DXDC_OVERLAP, TRUE);
    if (!dc)
        return;
    CDxDCState state;
    SetupDCChain(dc);
    SetupDC(dc, &state);
    // Drawn at its full rectangle, not the clipped r, so that text and sort picture keep their
    // places when only part of the item shows.
    DrawItem(dc, GetItemRect(index), index);
    RestoreDCState(dc, state);
    ReleaseDC(dc);
}

void CDxHeaderCtrl::RepaintStrip() {
    Invalidate();
    // Updates at once instead of waiting for the next paint, so that the strip keeps up with the
    // mouse during a drag.
    if (m_container)
        m_container->UpdateWindow();
}

void CDxHeaderCtrl::SetItemState(int index, int state) {
    if (!IsItem(index) || m_items[static_cast<size_t>(index)].state == state)
        return;
    m_items[static_cast<size_t>(index)].state = state;
    RepaintItem(index);
}

// ---- Mouse

void CDxHeaderCtrl::Notify(UINT code, int first, int second) {
    DXNMHEADER notify{};
    notify.hwndFrom = nullptr;
    notify.idFrom = m_id;
    notify.code = code;
    notify.header = this;
    notify.first = first;
    notify.second = second;
    SendNotify(&notify);
}

BOOL CDxHeaderCtrl::OnSetCursor() {
    if (!m_fixWidth && IsDivider(m_hit)) {
        ::SetCursor(LoadCursorW(nullptr, IDC_SIZEWE));
        return TRUE;
    }
    return CDxWindow::OnSetCursor();
}

LRESULT CDxHeaderCtrl::OnLButtonDown(int x, int y) {
    // Capture keeps the moves and the release coming when the mouse leaves the strip with the
    // button down.
    SetCapture();
    m_pressPoint = POINT{x, y};
    m_pressed = TRUE;
    m_dragging = FALSE;
    m_hit = HitTest(x, y);
    m_pressHit = m_hit;
    if (IsDivider(m_hit)) {
        // OnMouseMove works out each width from this one, not from the previous move, so a stay at
        // the limit of 0 does not shift the divider away from the mouse.
        m_widthAtPress = GetItemWidth(LowItem(m_hit));
    } else if (IsInside(m_hit) && m_sortHeader) {
        SetItemState(LowItem(m_hit), DXHDS_PRESSED);
    }
    return 0;
}

void CDxHeaderCtrl::StartItemDrag() {
    int index = LowItem(m_pressHit);
    RECT r = GetItemRect(index);
    int width = r.right - r.left;
    int height = r.bottom - r.top;
    // No picture is made for an item without an area; m_dragImage then stays null, and OnMouseMove
    // and OnLButtonUp do no reordering.
    if (width <= 0 || height <= 0)
        return;
    auto image = std::make_unique<DragImage>(nullptr, width, height);
    if (!image->ok())
        return;
    // The item as the strip shows it, drawn at the image's origin.
    HDC dc = image->dc();
    SetBkMode(dc, TRANSPARENT);
    int saved = SaveDC(dc);
    // DrawItem works in strip coordinates. Moving the origin by -r.left, -r.top brings an item at
    // 110 to x = 0 of the picture.
    SetViewportOrgEx(dc, -r.left, -r.top, nullptr);
    DxFillSolidRect(dc, r, m_style.crBg != DX_COLOR_NONE ? m_style.crBg : RGB(255, 255, 255));
    CDxDCState state;
    SetupDC(dc, &state);
    DrawItem(dc, r, index);
    RestoreDCState(dc, state);
    RestoreDC(dc, saved);
    m_hotSpot = POINT{m_pressPoint.x - r.left, m_pressPoint.y - r.top};
    m_dropTarget = index;
    m_dragImage = std::move(image);
}

void CDxHeaderCtrl::EndItemDrag() {
    m_dragImage.reset();
}

LRESULT CDxHeaderCtrl::OnMouseMove(WPARAM keys, int x, int y) {
    // Once begun, a drag goes on until the release even if a move comes without MK_LBUTTON. The
    // first move with the button down starts it, and a dragged press sends no item click.
    if (m_pressed && ((keys & MK_LBUTTON) || m_dragging)) {
        bool first = !m_dragging;
        m_dragging = TRUE;
        if (IsInside(m_pressHit)) {
            if (!m_itemSwap)
                return 0;
            if (first)
                StartItemDrag();
            if (!m_dragImage)
                return 0;
            m_dragX = x;
            DWORD under = HitTest(x, y);
            // Over a divider or past the items the last target stays, so the gap does not jump
            // about.
            if (IsInside(under) && LowItem(under) != m_dropTarget)
                m_dropTarget = LowItem(under);
            RepaintStrip();
        } else if (IsDivider(m_pressHit)) {
            int index = LowItem(m_pressHit);
            // Pressed at 100 with a width of 80: the mouse at 130 gives 110, and at 10 the result
            // of -10 becomes 0.
            long long width = static_cast<long long>(x) + m_widthAtPress - m_pressPoint.x;
            width = std::clamp<long long>(width, 0, INT_MAX);
            if (!IsItem(index))
                return 0;
            m_items[static_cast<size_t>(index)].width = static_cast<int>(width);
            RepaintStrip();
            Notify(DXN_HEADER_TRACK, index, static_cast<int>(width));
        }
        return 0;
    }
    DWORD hit = HitTest(x, y);
    // Hot looks change only with m_sortHeader set, but m_hit is kept up to date either way, as
    // OnSetCursor reads it.
    if (hit != m_hit && m_sortHeader) {
        if (IsInside(m_hit))
            SetItemState(LowItem(m_hit), DXHDS_NORMAL);
        if (IsInside(hit))
            SetItemState(LowItem(hit), DXHDS_HOT);
    }
    m_hit = hit;
    return 0;
}

LRESULT CDxHeaderCtrl::OnLButtonUp(int x, int y) {
    if (!m_pressed) {
        ReleaseCapture();
        return 0;
    }
    m_pressed = FALSE;
    // The press is copied and cleared before the capture is released and notifications go out, so
    // that code they run finds no press in progress.
    DWORD press = m_pressHit;
    BOOL dragged = m_dragging;
    m_dragging = FALSE;
    m_pressHit = DXHHT_NONE;
    ReleaseCapture();
    if (IsInside(press)) {
        int index = LowItem(press);
        if (dragged && m_dragImage) {
            int target = m_dropTarget;
            EndItemDrag();
            m_dropTarget = -1;
            if (IsItem(index) && IsItem(target) && target != index) {
                Item moved = std::move(m_items[static_cast<size_t>(index)]);
                m_items.erase(m_items.begin() + index);
                // Erasing first makes the target the item's final index: A, B, C with 0 dropped on
                // 2 becomes B, C, A, and 2 dropped on 0 becomes C, A, B.
                target = std::min(target, GetItemCount());
                m_items.insert(m_items.begin() + target, std::move(moved));
                if (m_items[static_cast<size_t>(target)].state == DXHDS_PRESSED)
                    m_items[static_cast<size_t>(target)].state = DXHDS_NORMAL;
                m_hit = HitTest(x, y);
                RepaintStrip();
                Notify(DXN_HEADER_ORDERCHANGED, index, target);
                return 0;
            }
            if (IsItem(index) && m_items[static_cast<size_t>(index)].state == DXHDS_PRESSED)
                m_items[static_cast<size_t>(index)].state = DXHDS_NORMAL;
            m_hit = HitTest(x, y);
            RepaintStrip();
        } else if (!dragged && m_sortHeader) {
            SetItemState(index, DXHDS_HOT);
            Notify(DXN_HEADER_ITEMCLICK, index, 0);
        } else if (IsItem(index) && m_items[static_cast<size_t>(index)].state == DXHDS_PRESSED) {
            // Dragged off without a click: the pressed look must not stay.
            SetItemState(index, DXHDS_NORMAL);
        }
    } else if (IsDivider(press)) {
        // The moves have already set the width; this only reports the final one.
        int index = LowItem(press);
        Notify(DXN_HEADER_ENDTRACK, index, GetItemWidth(index));
    }
    return 0;
}

LRESULT CDxHeaderCtrl::OnMouseLeave() {
    // A drag goes on outside the strip, so leaving it resets neither the pressed look nor the
    // stored hit.
    if (m_dragging)
        return 0;
    if (IsInside(m_hit))
        SetItemState(LowItem(m_hit), DXHDS_NORMAL);
    m_hit = DXHHT_NONE;
    return 0;
}

} // namespace ZeDiruvu
