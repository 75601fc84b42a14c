// Glyphs into a DC: QPainter draws the text's coverage into an 8-bit mask, our raster code
// blends the text colour by it (alpha 0, as for any GDI primitive).
#pragma once

#include "Raster.h"

#include <QFont>
#include <QString>

namespace plat::gdi {

struct TextRun {
    QString text;
    int underline = -1; // index of a character to underline (a mnemonic), or -1
};

// Draws one line with its cell's top left at the device point (x, y). With an opaque
// background the cell (advance x line height) is filled with the background colour first.
// `advance` is the run's TextWidth when the caller has it, else -1.
void RenderLine(const DcObject& dc, Canvas& canvas, int x, int y, const TextRun& run,
                const QFont& font, bool opaqueBackground, int advance = -1);

// The advance of a text in a font, in pixels.
int TextWidth(const QFont& font, const QString& text);
int LineHeight(const QFont& font);

// The DC's current font as a QFont, and its LOGFONTW.
QFont CurrentFont(const DcObject& dc, LOGFONTW* logFont = nullptr);
// The text metrics of the DC's current font.
TEXTMETRICW CurrentMetrics(const DcObject& dc);

} // namespace plat::gdi
