// Named pictograms drawn with QPainter into a square box: the skins' button and tree icons.
#pragma once

#include <QColor>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

namespace skin_painter {

// Draws glyph `name` in `color` centred in `box`; false when the name is unknown.
bool DrawGlyph(QPainter& painter, const QString& name, const QRectF& box, const QColor& color);
QStringList GlyphNames();

} // namespace skin_painter
