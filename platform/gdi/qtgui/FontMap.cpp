/*
 * Turns a LOGFONTW into a QFont and works out the TEXTMETRICW that goes with it. QFontFor settles
 * face, weight, style and pixel size; MetricsFor then measures that finished font, so it needs the
 * result of the first together with the same LOGFONTW. The text renderer keeps both results per
 * font object, and ToQString converts the strings it measures and draws.
 */
#include "FontMap.h"

#include "GuiApp.h"

#include <QFontInfo>
#include <QFontMetrics>

#include <algorithm>
#include <cmath>
#include <cwchar>

namespace plat::gdi {

// A negative count means zero-terminated text. Otherwise exactly count characters are taken, so
// the text needs no terminator.
QString ToQString(LPCWSTR text, int count) {
    if (!text)
        return {};
    const size_t n = count < 0 ? std::wcslen(text) : size_t(count);
    return QString::fromWCharArray(text, qsizetype(n));
}

QFont QFontFor(const LOGFONTW& lf) {
    EnsureGuiApplication();
    // The length is bounded because a face name may fill the whole array and leave no terminator.
    QString face =
        QString::fromWCharArray(lf.lfFaceName, qsizetype(wcsnlen(lf.lfFaceName, LF_FACESIZE)));
    QFont font(face.isEmpty() ? QStringLiteral("Tahoma") : face);
    font.setKerning(false); // GDI's extents add up character by character
    font.setHintingPreference(QFont::PreferFullHinting); // whole-pixel advances
    font.setWeight(lf.lfWeight <= 0 ? QFont::Normal
                                    : QFont::Weight(std::clamp<int>(lf.lfWeight, 100, 900)));
    font.setItalic(lf.lfItalic != 0);
    font.setUnderline(lf.lfUnderline != 0);
    font.setStrikeOut(lf.lfStrikeOut != 0);
    font.setStyleStrategy(lf.lfQuality == NONANTIALIASED_QUALITY ? QFont::NoAntialias
                                                                 : QFont::PreferAntialias);
    if (lf.lfHeight < 0) {
        font.setPixelSize(std::max(1, -lf.lfHeight)); // character height = em size
    } else if (lf.lfHeight > 0) {
        // Cell height: scale the em size so that ascent + descent comes to it.
        font.setPixelSize(lf.lfHeight);
        // Measured at the requested size first, then corrected in proportion. A request for 20
        // that measures a cell of 24 gives 20 * 20 / 24 = 16.7, so 17 pixels.
        const QFontMetrics fm(font);
        const int cell = fm.ascent() + fm.descent();
        if (cell > 0)
            font.setPixelSize(
                std::max(1, int(std::lround(double(lf.lfHeight) * lf.lfHeight / cell))));
    } else {
        font.setPixelSize(12);
    }
    return font;
}

TEXTMETRICW MetricsFor(const LOGFONTW& lf, const QFont& font) {
    const QFontMetrics fm(font);
    TEXTMETRICW tm{};
    tm.tmAscent = fm.ascent();
    tm.tmDescent = fm.descent();
    tm.tmHeight = tm.tmAscent + tm.tmDescent;
    // The part of the cell beyond the em size: a cell of 24 at pixel size 20 leaves 4.
    tm.tmInternalLeading = std::max(0, int(tm.tmHeight) - font.pixelSize());
    tm.tmExternalLeading = std::max(0, fm.leading());
    tm.tmAveCharWidth = fm.averageCharWidth();
    tm.tmMaxCharWidth = fm.maxWidth();
    tm.tmWeight = lf.lfWeight <= 0 ? FW_NORMAL : lf.lfWeight;
    tm.tmDigitizedAspectX = 96;
    tm.tmDigitizedAspectY = 96;
    tm.tmFirstChar = 0x20;
    tm.tmLastChar = 0xFFFC;
    tm.tmDefaultChar = 0x1F;
    tm.tmBreakChar = 0x20;
    tm.tmItalic = lf.lfItalic ? 1 : 0;
    tm.tmUnderlined = lf.lfUnderline ? 1 : 0;
    tm.tmStruckOut = lf.lfStrikeOut ? 1 : 0;
    // TMPF_FIXED_PITCH set means a variable pitch, as in GDI.
    const bool fixed = QFontInfo(font).fixedPitch();
    tm.tmPitchAndFamily = BYTE((fixed ? 0 : TMPF_FIXED_PITCH) | TMPF_VECTOR | TMPF_TRUETYPE |
                               (fixed ? FF_MODERN : FF_SWISS));
    tm.tmCharSet = lf.lfCharSet;
    return tm;
}

} // namespace plat::gdi
