#include "TextRender.h"

#include "FontMap.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>

namespace plat::gdi {

int TextWidth(const QFont& font, const QString& text) {
    return QFontMetrics(font).horizontalAdvance(text);
}

int LineHeight(const QFont& font) {
    const QFontMetrics fm(font);
    return fm.ascent() + fm.descent();
}

namespace {

// A font object as the text calls use it. Building a QFont and loading its engine costs far
// more than drawing a short line, so it is made once per font object.
struct CachedFont {
    std::weak_ptr<FontObject> owner; // expired once the font object is deleted
    LOGFONTW logFont{};
    QFont font;
    TEXTMETRICW metrics{};
};

// Keyed by font object (null for a DC without a font); used under the drawing lock only.
// Deliberately never destroyed, like the object table: fonts must not outlive Qt's caches.
std::unordered_map<const FontObject*, CachedFont>& FontCache() {
    static auto* cache = new std::unordered_map<const FontObject*, CachedFont>;
    return *cache;
}

const CachedFont& CachedFontOf(const DcObject& dc) {
    const FontObject* object = dc.state.font.get();
    const LOGFONTW lf = object ? object->font : DefaultGuiFont();
    auto& cache = FontCache();
    auto it = cache.find(object);
    if (it != cache.end() && (!object || !it->second.owner.expired()) &&
        std::memcmp(&it->second.logFont, &lf, sizeof lf) == 0)
        return it->second;
    // A new font, or a deleted one's address taken by another: drop what belongs to deleted
    // font objects, then build.
    std::erase_if(cache, [](const auto& e) { return e.first && e.second.owner.expired(); });
    CachedFont entry;
    entry.owner = dc.state.font;
    entry.logFont = lf;
    entry.font = QFontFor(lf);
    entry.metrics = MetricsFor(lf, entry.font);
    return cache.insert_or_assign(object, std::move(entry)).first->second;
}

} // namespace

QFont CurrentFont(const DcObject& dc, LOGFONTW* logFont) {
    const CachedFont& cached = CachedFontOf(dc);
    if (logFont)
        *logFont = cached.logFont;
    return cached.font;
}

TEXTMETRICW CurrentMetrics(const DcObject& dc) {
    return CachedFontOf(dc).metrics;
}

void RenderLine(const DcObject& dc, Canvas& canvas, int x, int y, const TextRun& run,
                const QFont& font, bool opaqueBackground, int advance) {
    const QFontMetrics fm(font);
    if (advance < 0)
        advance = fm.horizontalAdvance(run.text);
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
    const int w = mask.width(), h = mask.height();
    std::vector<uint8_t> coverage(size_t(w) * size_t(h));
    for (int row = 0; row < h; ++row) {
        const auto* line = reinterpret_cast<const uint32_t*>(mask.constScanLine(row));
        uint8_t* out = coverage.data() + size_t(row) * size_t(w);
        for (int col = 0; col < w; ++col)
            out[col] = uint8_t(line[col] >> 24);
    }
    canvas.BlendCoverage(x - pad, y, coverage.data(), w, h, w, DevicePixel(dc, dc.state.textColor));
}

} // namespace plat::gdi
