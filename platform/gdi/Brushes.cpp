// Brushes, pens and the system colours.

#include "Objects.h"

using namespace plat::gdi;

namespace {

// The colours of the classic light scheme.
constexpr COLORREF kSysColors[] = {
    RGB(200, 200, 200), // COLOR_SCROLLBAR
    RGB(0, 0, 0),       // COLOR_BACKGROUND
    RGB(153, 180, 209), // COLOR_ACTIVECAPTION
    RGB(191, 205, 219), // COLOR_INACTIVECAPTION
    RGB(240, 240, 240), // COLOR_MENU
    RGB(255, 255, 255), // COLOR_WINDOW
    RGB(100, 100, 100), // COLOR_WINDOWFRAME
    RGB(0, 0, 0),       // COLOR_MENUTEXT
    RGB(0, 0, 0),       // COLOR_WINDOWTEXT
    RGB(0, 0, 0),       // COLOR_CAPTIONTEXT
    RGB(180, 180, 180), // COLOR_ACTIVEBORDER
    RGB(244, 247, 252), // COLOR_INACTIVEBORDER
    RGB(171, 171, 171), // COLOR_APPWORKSPACE
    RGB(51, 153, 255),  // COLOR_HIGHLIGHT
    RGB(255, 255, 255), // COLOR_HIGHLIGHTTEXT
    RGB(240, 240, 240), // COLOR_BTNFACE
    RGB(160, 160, 160), // COLOR_BTNSHADOW
    RGB(109, 109, 109), // COLOR_GRAYTEXT
    RGB(0, 0, 0),       // COLOR_BTNTEXT
    RGB(67, 78, 84),    // COLOR_INACTIVECAPTIONTEXT
    RGB(255, 255, 255), // COLOR_BTNHIGHLIGHT
    RGB(105, 105, 105), // COLOR_3DDKSHADOW
    RGB(227, 227, 227), // COLOR_3DLIGHT
    RGB(0, 0, 0),       // COLOR_INFOTEXT
    RGB(255, 255, 225), // COLOR_INFOBK
    RGB(0, 0, 0),       // 25: unused
    RGB(0, 102, 204),   // COLOR_HOTLIGHT
    RGB(185, 209, 234), // COLOR_GRADIENTACTIVECAPTION
    RGB(215, 228, 242), // COLOR_GRADIENTINACTIVECAPTION
    RGB(51, 153, 255),  // COLOR_MENUHILIGHT
    RGB(240, 240, 240), // COLOR_MENUBAR
};
// Entries sit at their COLOR_* index, so a colour may not be moved or left out; the unused slot 25
// keeps COLOR_HOTLIGHT at 26. The count follows from the table and bounds both lookups below.
constexpr int kSysColorCount = int(sizeof kSysColors / sizeof kSysColors[0]);

// The mask keeps the three colour bytes of a COLORREF (0x00BBGGRR) and drops the flag byte on top:
// 0x02FF0000 is stored as 0x00FF0000, plain blue.
HBRUSH NewBrush(UINT style, COLORREF color) {
    auto b = std::make_shared<BrushObject>();
    b->style = style;
    b->color = color & 0x00FFFFFF;
    return static_cast<HBRUSH>(Insert(b));
}

} // namespace

// An index outside the table gives 0, which cannot be told apart from a black entry.
DWORD GetSysColor(int index) {
    return index >= 0 && index < kSysColorCount ? kSysColors[index] : 0;
}

// Brushes are made on first request and kept in a static array, so repeated calls for one index
// return the same handle.
HBRUSH GetSysColorBrush(int index) {
    static std::shared_ptr<BrushObject> brushes[kSysColorCount];
    if (index < 0 || index >= kSysColorCount)
        return nullptr;
    Guard guard(DrawingLock());
    if (!brushes[index]) {
        auto b = std::make_shared<BrushObject>();
        b->color = kSysColors[index];
        // The stock mark makes DeleteObject report success without erasing, so a caller that
        // deletes this shared brush does not break it for others. It is set before Insert makes
        // the brush reachable by handle.
        b->stock = true;
        Insert(b);
        brushes[index] = b;
    }
    return static_cast<HBRUSH>(brushes[index]->handle);
}

HBRUSH CreateSolidBrush(COLORREF color) {
    return NewBrush(BS_SOLID, color);
}

// Only the null style survives as itself, and lbHatch is not read.
HBRUSH CreateBrushIndirect(const LOGBRUSH* brush) {
    if (!brush) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Hatched and pattern brushes paint in their colour.
    return NewBrush(brush->lbStyle == BS_NULL ? BS_NULL : BS_SOLID, brush->lbColor);
}

HPEN CreatePen(int style, int width, COLORREF color) {
    if (style < PS_SOLID || style > PS_INSIDEFRAME) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto p = std::make_shared<PenObject>();
    // Wider than one pixel, a cosmetic pen is solid whatever its style (GDI's rule).
    p->style = DWORD(width > 1 && style != PS_NULL ? PS_SOLID : style);
    // Zero and negative widths become one pixel.
    p->width = width < 1 ? 1 : width;
    p->color = color & 0x00FFFFFF;
    return static_cast<HPEN>(Insert(p));
}

// The extended flag set here decides what GetObjectType and GetObjectW report for the pen.
HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD, const DWORD*) {
    if (!brush) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto p = std::make_shared<PenObject>();
    p->extended = true;
    p->style = style;
    const bool geometric = (style & PS_TYPE_MASK) == PS_GEOMETRIC;
    // Only a geometric pen takes the caller's width, with 0 raised to 1; a cosmetic one is one
    // pixel wide.
    p->width = geometric ? int(width < 1 ? 1 : width) : 1;
    p->color = brush->lbStyle == BS_NULL ? 0 : brush->lbColor & 0x00FFFFFF;
    // A null brush leaves nothing to draw with, so the line style becomes PS_NULL while the type,
    // cap and join bits stay: PS_GEOMETRIC | PS_DASH (0x10001) turns into 0x10005.
    if (brush->lbStyle == BS_NULL)
        p->style = (style & ~DWORD(PS_STYLE_MASK)) | PS_NULL;
    return static_cast<HPEN>(Insert(p));
}
