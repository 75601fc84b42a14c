// TextOutW, ExtTextOutW, text extents and metrics.

#include "FontMap.h"
#include "Paint.h"
#include "TextRender.h"

#include <QFontInfo>
#include <QFontMetrics>

#include <algorithm>
#include <cwchar>

using namespace plat::gdi;

namespace {

// The top left of the text cell for the DC's text alignment at logical (x, y), in device
// coordinates.
POINT CellOrigin(const DcObject& d, const QFont& font, int x, int y, int advance) {
    const QFontMetrics fm(font);
    // The alignment values share bits: TA_CENTER contains TA_RIGHT, and TA_BASELINE contains
    // TA_BOTTOM. The full comparison must therefore come first, or centred text would be treated
    // as right-aligned.
    const UINT align = d.state.textAlign;
    if ((align & TA_CENTER) == TA_CENTER)
        x -= advance / 2;
    else if (align & TA_RIGHT)
        x -= advance;
    if ((align & TA_BASELINE) == TA_BASELINE)
        y -= fm.ascent();
    else if (align & TA_BOTTOM)
        y -= fm.ascent() + fm.descent();
    return ToDevice(d, x, y);
}

BOOL DrawAt(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, int count,
            const INT* dx) {
    return Draw(dc, [&](DcObject& d, Canvas& c) {
        // Comes before the text check, so a call with ETO_OPAQUE and no text still fills the
        // rectangle.
        if ((options & ETO_OPAQUE) && rect)
            c.FillRect(ToDevice(d, *rect), DevicePixel(d, d.state.bkColor));
        if (!text || count <= 0)
            return TRUE;
        if ((options & ETO_CLIPPED) && rect)
            c.IntersectClip(ToDevice(d, *rect));
        const QFont font = CurrentFont(d);
        const QString s = ToQString(text, count);
        // With ETO_OPAQUE the rectangle above is the background, so the line does not fill its own
        // cell as well.
        const bool opaque = d.state.bkMode == OPAQUE && !(options & ETO_OPAQUE);
        if (!dx) {
            // Measured once, then used both for alignment and by RenderLine.
            const int advance = TextWidth(font, s);
            const POINT at = CellOrigin(d, font, x, y, advance);
            RenderLine(d, c, at.x, at.y, TextRun{s, -1}, font, opaque, advance);
            return TRUE;
        }
        // Explicit advances: one character at a time.
        int total = 0;
        // Alignment needs the whole width before the first character is placed. Advances 10, 12
        // and 8 with TA_RIGHT at x 100 start at 70, and the characters land on 70, 80 and 92.
        for (int i = 0; i < count; ++i)
            total += dx[i];
        POINT at = CellOrigin(d, font, x, y, total);
        for (int i = 0; i < count; ++i) {
            RenderLine(d, c, at.x, at.y, TextRun{ToQString(text + i, 1), -1}, font, opaque);
            at.x += dx[i];
        }
        return TRUE;
    });
}

} // namespace

BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int count) {
    return DrawAt(dc, x, y, 0, nullptr, text, count, nullptr);
}

BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                 const INT* dx) {
    return DrawAt(dc, x, y, options, rect, text, int(count), dx);
}

BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, SIZE* size) {
    // Null text is accepted when count is 0; the result is then width 0 with the normal line
    // height.
    if (!size || count < 0 || (count > 0 && !text))
        return FALSE;
    // CurrentFont goes through the shared font cache, which may only be used under this lock.
    Guard guard(DrawingLock());
    auto d = FindDc(dc);
    if (!d)
        return FALSE;
    const QFont font = CurrentFont(*d);
    size->cx = count ? TextWidth(font, ToQString(text, count)) : 0;
    size->cy = LineHeight(font);
    return TRUE;
}

BOOL GetTextMetricsW(HDC dc, LPTEXTMETRICW metrics) {
    if (!metrics)
        return FALSE;
    Guard guard(DrawingLock());
    auto d = FindDc(dc);
    if (!d)
        return FALSE;
    *metrics = CurrentMetrics(*d);
    return TRUE;
}

int GetTextFaceW(HDC dc, int count, LPWSTR face) {
    Guard guard(DrawingLock());
    auto d = FindDc(dc);
    if (!d)
        return 0;
    // The family Qt resolved the font to, which can differ from the face asked for.
    const std::wstring name = QFontInfo(CurrentFont(*d)).family().toStdWString();
    // The size query counts the terminator, the copy below does not. For "DejaVu Sans" a null
    // buffer returns 12, while a count of 6 copies "DejaV" and returns 5.
    if (!face)
        return int(name.size()) + 1;
    if (count <= 0)
        return 0;
    const size_t n = std::min(name.size(), size_t(count - 1));
    std::wmemcpy(face, name.data(), n);
    face[n] = L'\0';
    return int(n);
}
