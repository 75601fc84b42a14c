#include "TextRender.h"

#include "FontMap.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <algorithm>

namespace plat::gdi {

int TextWidth(const QFont& font, const QString& text) {
    return QFontMetrics(font).horizontalAdvance(text);
}

int LineHeight(const QFont& font) {
    const QFontMetrics fm(font);
    return fm.ascent() + fm.descent();
}

QFont CurrentFont(const DcObject& dc, LOGFONTW* logFont) {
    const LOGFONTW lf = dc.state.font ? dc.state.font->font : DefaultGuiFont();
    if (logFont)
        *logFont = lf;
    return QFontFor(lf);
}

void RenderLine(const DcObject& dc, Canvas& canvas, int x, int y, const TextRun& run,
                const QFont& font, bool opaqueBackground) {
    const QFontMetrics fm(font);
    const int advance = fm.horizontalAdvance(run.text);
    const int height = fm.ascent() + fm.descent();
    if (opaqueBackground)
        canvas.FillRect(RECT{x, y, x + advance, y + height}, DevicePixel(dc, dc.state.bkColor));
    if (run.text.isEmpty() || height <= 0)
        return;
    // Glyphs may reach past the advance (italics, overhangs): leave a margin.
    const int pad = height / 2 + 1;
    const RECT area{x - pad, y, x + advance + pad, y + height};
    const RECT box = canvas.ClipBox();
    if (RectEmpty(RectIntersection(area, box)))
        return;
    QImage mask(advance + 2 * pad, height, QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        QPainter painter(&mask);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(pad, fm.ascent(), run.text);
        if (run.underline >= 0 && run.underline < run.text.size()) {
            const int from = pad + fm.horizontalAdvance(run.text.left(run.underline));
            const int width = fm.horizontalAdvance(run.text.mid(run.underline, 1));
            painter.fillRect(from, std::min(height - 1, fm.ascent() + 1), width, 1, Qt::white);
        }
    }
    // Coverage is the alpha channel.
    std::vector<uint8_t> coverage(size_t(mask.width()) * size_t(mask.height()));
    for (int row = 0; row < mask.height(); ++row) {
        const auto* line = reinterpret_cast<const uint32_t*>(mask.constScanLine(row));
        uint8_t* out = coverage.data() + size_t(row) * size_t(mask.width());
        for (int col = 0; col < mask.width(); ++col)
            out[col] = uint8_t(line[col] >> 24);
    }
    canvas.BlendCoverage(x - pad, y, coverage.data(), mask.width(), mask.height(), mask.width(),
                         DevicePixel(dc, dc.state.textColor));
}

} // namespace plat::gdi
