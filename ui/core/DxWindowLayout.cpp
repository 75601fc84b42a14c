// Placement of windows by their parents: size modes, the "pos" expressions and the flow after the
// previous sibling.
#include <ui/core/DxWindow.h>

#include <ui/core/DxValues.h>
#include <ui/core/resources/DxFontManager.h>

#include <platform/numbers.h>

#include <algorithm>
#include <cstring>

namespace ZeDiruvu {

// Each value is an optional '|' or '%', then an optional '-', then a number. "|-40,10" gives {1,
// 1, 40} and {0, 0, 10} with count 2. Values after the fourth are ignored.
bool DxParsePosition(LPCSTR text, DXPOSITION* out) {
    if (!text || !*text)
        return false;
    DXPOSITION pos{};
    const char* p = text;
    while (pos.count < 4) {
        DXPOSITEM& item = pos.items[pos.count];
        item = DXPOSITEM{0, 0, 0.0f};
        if (*p == '|') {
            item.kind = 1;
            ++p;
        } else if (*p == '%') {
            item.kind = 2;
            ++p;
        }
        if (*p == '-') {
            item.negative = 1;
            ++p;
        }
        item.value = static_cast<float>(plat::StrToD(p, nullptr));
        ++pos.count;
        const char* comma = std::strchr(p, ',');
        if (!comma)
            break;
        p = comma + 1;
    }
    // One or three values still return true, but with count 0 RecalcPosition treats the window as
    // having no "pos" at all.
    if (pos.count != 2 && pos.count != 4)
        pos.count = 0;
    *out = pos;
    return true;
}

namespace {

// Coordinates stay within +-2^28, so that sums and differences of a few of them fit an int
// whatever a layout file says.
constexpr long long kCoordLimit = 1LL << 28;

// Takes a long long so that callers can add or subtract first and clamp the exact result, instead
// of overflowing an int on the way.
int Saturate(long long value) {
    return static_cast<int>(std::clamp(value, -kCoordLimit, kCoordLimit));
}

// The clamp comes before the cast because converting an out-of-range double to an integer is
// undefined. Infinities end up at the limit, NaN at 0.
long long Truncate(double value) {
    if (!(value == value)) // NaN
        return 0;
    return static_cast<long long>(std::clamp(value, -double(kCoordLimit), double(kCoordLimit)));
}

} // namespace

// Between edges 100 and 300, "20" gives 120, "-20" gives 280, "|-50" gives 200 - 50 = 150 and
// "%25" gives 100 + 50 = 150. A percentage is held at the far edge, so "%150" gives 300.
int DxEvalPosItem(const DXPOSITEM& item, int nearEdge, int farEdge) {
    long long nearE = nearEdge, farE = farEdge;
    switch (item.kind) {
    case 1: {
        long long middle = nearE + (farE - nearE) / 2;
        long long offset = Truncate(item.value);
        return Saturate(item.negative ? middle - offset : middle + offset);
    }
    case 2: {
        double length = static_cast<float>(farE - nearE);
        long long result = nearE + Truncate(static_cast<double>(item.value) * length / 100.0);
        return Saturate(result > farE ? farE : result);
    }
    default: {
        long long offset = Truncate(item.value);
        return Saturate(item.negative ? farE - offset : nearE + offset);
    }
    }
}

// The result is m_rect less the style's margins, in the same coordinates as m_rect; it does not
// start at 0,0 as the Win32 client rectangle does.
void CDxWindow::GetClientRect(RECT* rect) {
    *rect = RECT{Saturate(static_cast<long long>(m_rect.left) + m_style.xMargin),
                 Saturate(static_cast<long long>(m_rect.top) + m_style.yMargin),
                 Saturate(static_cast<long long>(m_rect.right) - m_style.xMargin),
                 Saturate(static_cast<long long>(m_rect.bottom) - m_style.yMargin)};
}

void CDxWindow::GetLayoutRect(RECT* rect) {
    GetClientRect(rect);
}

// Children are placed first to last because the flow in RecalcPosition reads the previous
// sibling's finished rectangle. The area travels as a pointer to a local, valid only while the
// message is being sent.
void CDxWindow::LayoutChildren() {
    RECT area;
    GetLayoutRect(&area);
    for (CDxWindow* c = m_firstChild; c;) {
        // The reference keeps the child alive through its handlers, so its links can still be read
        // afterwards even if it was destroyed meanwhile.
        CDxRefHolder<CDxWindow> hold(c);
        c->SendMessage(WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&area));
        // A WM_SIZE handler may have unlinked the child; stop rather than follow a stale link.
        if (c->m_parent != this)
            break;
        c = c->m_nextSibling;
    }
}

void CDxWindow::CalcContentSize(SIZE* size, const RECT*) {
    *size = SIZE{0, 0};
    if (m_text.IsEmpty())
        return;
    // Alignment only places text inside a box, so those bits are dropped for measuring.
    UINT format =
        GetTextFormat() & ~static_cast<UINT>(DT_CENTER | DT_RIGHT | DT_VCENTER | DT_BOTTOM);
    RECT rc{0, 0, 32767, 32767};
    // -1 means no width limit. With a limit, long text wraps and the result grows in height
    // instead.
    if (m_maxWidth != -1) {
        rc.right = std::clamp(m_maxWidth, 0, 32767); // within the measuring box
        format |= DT_WORDBREAK;
    }
    // A screen-compatible memory DC measures as the desktop DC would, without a display.
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc)
        return;
    int saved = SaveDC(dc);
    // Measured in the font the text is drawn with: a host DC's default, replaced by the window's
    // or an ancestor's font as in a paint.
    SelectObject(dc, DxDefaultFont());
    SetupDCChain(dc);
    DrawText(dc, m_text.GetString(), m_text.GetLength(), &rc, format | DT_CALCRECT);
    // Undoes what SetupDCChain selected, so no window font is still in the DC when it is deleted.
    RestoreDC(dc, saved);
    DeleteDC(dc);
    *size = SIZE{rc.right - rc.left, rc.bottom - rc.top};
}

// "120" gives a fixed size, "full" fills the area, and an empty or negative value means automatic.
// "pos" must be parsed before this runs, since a full width is accepted only when there are no
// position records.
void CDxWindow::ReadSizeFromXml(pugi::xml_node node) {
    const char* width = node.attribute("width").value();
    const char* height = node.attribute("height").value();
    int w = DxAtoI(width);
    int h = DxAtoI(height);
    DWORD flags = m_layoutFlags & ~(DXLF_WIDTH_MASK | DXLF_HEIGHT_MASK);
    if (w == 0 && std::strcmp(width, "full") == 0 && m_pos.count == 0) {
        flags |= DXLF_WIDTH_FULL;
    } else if (w < 1) {
        flags |= DXLF_WIDTH_AUTO;
    } else {
        flags |= DXLF_WIDTH_FIXED;
        m_fixedWidth = w;
    }
    if (h == 0 && std::strcmp(height, "full") == 0) {
        flags |= DXLF_HEIGHT_FULL;
    } else if (h < 1) {
        flags |= DXLF_HEIGHT_AUTO;
    } else {
        flags |= DXLF_HEIGHT_FIXED;
        m_fixedHeight = h;
    }
    m_layoutFlags = flags;
    // Until the first layout the rectangle carries only the fixed sizes; automatic and full ones
    // count as 0 here.
    m_rect.right = (flags & DXLF_WIDTH_FIXED) ? m_fixedWidth : 0;
    m_rect.bottom = (flags & DXLF_HEIGHT_FIXED) ? m_fixedHeight : 0;
}

SIZE CDxWindow::CalcSize(const RECT& area) {
    SIZE size{0, 0};
    if (m_layoutFlags & DXLF_WIDTH_FIXED)
        size.cx = m_fixedWidth;
    else if (m_layoutFlags & DXLF_WIDTH_FULL)
        size.cx = area.right - area.left;
    if (m_layoutFlags & DXLF_HEIGHT_FIXED)
        size.cy = m_fixedHeight;
    else if (m_layoutFlags & DXLF_HEIGHT_FULL)
        size.cy = area.bottom - area.top;
    bool widthAuto = (m_layoutFlags & DXLF_WIDTH_AUTO) != 0;
    // Four position records already determine the height, so an automatic height alone is then no
    // reason to measure the content.
    bool heightAuto = (m_layoutFlags & DXLF_HEIGHT_AUTO) != 0 && m_pos.count != 4;
    if (widthAuto || heightAuto) {
        SIZE content{0, 0};
        CalcContentSize(&content, &area);
        if (widthAuto)
            size.cx = content.cx;
        if (m_layoutFlags & DXLF_HEIGHT_AUTO)
            size.cy = content.cy;
    }
    return size;
}

LRESULT CDxWindow::OnWindowPosChanged(const RECT* area) {
    RecalcPosition(area);
    return 0;
}

// The first rule that applies wins: an explicit rectangle, four records, the area's corner for a
// full width or height, two records, the place after the previous sibling, and finally the area's
// corner.
void CDxWindow::RecalcPosition(const RECT* area) {
    if (m_layoutFlags & DXLF_EXPLICIT_POS)
        return;
    RECT a;
    if (area) {
        a = *area;
    } else {
        if (!m_parent)
            return;
        m_parent->GetLayoutRect(&a);
    }
    RECT rc;
    if (m_pos.count == 4) {
        rc.left = DxEvalPosItem(m_pos.items[0], a.left, a.right);
        rc.top = DxEvalPosItem(m_pos.items[1], a.top, a.bottom);
        rc.right = DxEvalPosItem(m_pos.items[2], a.left, a.right);
        rc.bottom = DxEvalPosItem(m_pos.items[3], a.top, a.bottom);
    } else {
        SIZE size = CalcSize(a);
        POINT corner{a.left, a.top};
        if (m_layoutFlags & (DXLF_WIDTH_FULL | DXLF_HEIGHT_FULL)) {
            // the area's corner
        } else if (m_pos.count == 2) {
            corner.x = DxEvalPosItem(m_pos.items[0], a.left, a.right);
            corner.y = DxEvalPosItem(m_pos.items[1], a.top, a.bottom);
            // The two records name the corner given by m_pos2Type, so the size is taken off to get
            // the left-top one. For DXPOS2_CENTER, the point 200,100 and a size of 80 by 30 give
            // 160,85.
            switch (m_pos2Type) {
            case DXPOS2_RIGHTTOP:
                corner.x -= size.cx;
                break;
            case DXPOS2_CENTER:
                corner.x -= size.cx / 2;
                corner.y -= size.cy / 2;
                break;
            case DXPOS2_LEFTBOTTOM:
                corner.y -= size.cy;
                break;
            case DXPOS2_RIGHTBOTTOM:
                corner.x -= size.cx;
                corner.y -= size.cy;
                break;
            default:
                break;
            }
        } else if (m_prevSibling) {
            // With the default gap of 2, a sibling ending at x = 120 puts this window at 122,
            // level with its top. Hidden siblings count too, as visibility is not looked at.
            corner.x = Saturate(static_cast<long long>(m_prevSibling->m_rect.right) + m_sep);
            corner.y = m_prevSibling->m_rect.top;
        }
        rc = RECT{corner.x, corner.y, Saturate(static_cast<long long>(corner.x) + size.cx),
                  Saturate(static_cast<long long>(corner.y) + size.cy)};
    }
    // Records may cross, for instance a left of 50 and a right of 20; swapping keeps the width and
    // height from going negative.
    if (rc.right < rc.left)
        std::swap(rc.left, rc.right);
    if (rc.bottom < rc.top)
        std::swap(rc.top, rc.bottom);
    m_rect = rc;
    AfterRectChanged();
}

// m_rect must be final before this call. The children come last, and each one that recalculates
// its position ends up here again, so the whole subtree follows.
void CDxWindow::AfterRectChanged() {
    SendMessage(WM_NCCALCSIZE, 0, 0);
    RECT client;
    GetClientRect(&client);
    // WM_SIZE carries 16 bits per dimension, so a width of 70000 arrives as 4464. GetClientRect
    // gives the full value.
    WORD width = static_cast<WORD>((static_cast<long long>(client.right) - client.left) & 0xFFFF);
    WORD height = static_cast<WORD>((static_cast<long long>(client.bottom) - client.top) & 0xFFFF);
    SendMessage(WM_SIZE, 0, MAKELPARAM(width, height));
    LayoutChildren();
}

void CDxWindow::MoveWindow(const RECT& rect) {
    if (EqualRect(&rect, &m_rect))
        return;
    m_rect = rect;
    // Set before the messages go out, so that a layout started by a handler cannot move the window
    // back. From here on RecalcPosition leaves this window alone.
    m_layoutFlags |= DXLF_EXPLICIT_POS;
    AfterRectChanged();
}

// A width or height of -1 keeps the current one.
void CDxWindow::SetWindowPos(int x, int y, int width, int height) {
    if (width == -1)
        width = m_rect.right - m_rect.left;
    if (height == -1)
        height = m_rect.bottom - m_rect.top;
    MoveWindow(RECT{x, y, x + width, y + height});
}

// Only bits in the mask change: 0x21 with value 0x02 and mask 0x07 becomes 0x22. Clearing
// DXLF_EXPLICIT_POS this way returns the window to its parent's layout.
void CDxWindow::SetLayoutFlags(DWORD value, DWORD mask) {
    m_layoutFlags = (m_layoutFlags & ~mask) | (value & mask);
}

// Only records the size; m_rect changes at the next RecalcPosition, and not even then if the
// position is explicit or has four records.
void CDxWindow::SetFixedSize(int width, int height) {
    m_layoutFlags = (m_layoutFlags & ~(DXLF_WIDTH_MASK | DXLF_HEIGHT_MASK)) | DXLF_WIDTH_FIXED |
                    DXLF_HEIGHT_FIXED;
    m_fixedWidth = width;
    m_fixedHeight = height;
}

void CDxWindow::GetPositionRecords(DXPOSITION* out) const {
    *out = m_pos;
}

} // namespace ZeDiruvu
