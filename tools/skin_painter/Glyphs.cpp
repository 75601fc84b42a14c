/*
 * Draws small named icons as vector paths, so one description serves whatever pixel size is asked
 * for. A table maps a name to a function that draws in a unit square with the help of Unit, which
 * carries the painter, the colour and the outline width. DrawGlyph looks up the name, maps the
 * unit square onto the middle of the caller's box, runs the function and puts the painter back as
 * it was. A new icon needs only a table entry, and GlyphNames then lists it too.
 */
#include "Glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <functional>
#include <map>

namespace skin_painter {
namespace {

// Each glyph draws in a unit box (0..1 both ways) through a painter already scaled to it; `pen`
// is the outline width in unit coordinates.
struct Unit {
    // Held by reference: a Unit lives only for the one drawing call in DrawGlyph, and the painter
    // outlives it.
    QPainter& p;
    QColor color;
    double pen;

    void Fill(const QPainterPath& path) { p.fillPath(path, color); }
    // A width of 0 stands for the normal outline, so callers pass one only to deviate, usually as
    // a multiple of pen. Round caps and joins make lines that meet at a point, as in the
    // fullscreen corners, join without a notch.
    void Stroke(const QPainterPath& path, double width = 0) {
        QPen outline(color, width > 0 ? width : pen, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.strokePath(path, outline);
    }
    // The path is closed here, so callers list each corner once and need not repeat the first.
    void Poly(std::initializer_list<QPointF> points, bool fill = true) {
        QPainterPath path;
        path.addPolygon(QPolygonF(QList<QPointF>(points)));
        path.closeSubpath();
        fill ? Fill(path) : Stroke(path);
    }
    void Line(double x1, double y1, double x2, double y2, double width = 0) {
        QPainterPath path;
        path.moveTo(x1, y1);
        path.lineTo(x2, y2);
        Stroke(path, width);
    }
    // The radius r is in unit coordinates like the rest; 0 gives sharp corners. It follows the
    // fill flag, so a rounded rectangle has to state that flag as well.
    void Rect(double x, double y, double w, double h, bool fill = true, double r = 0) {
        QPainterPath path;
        path.addRoundedRect(QRectF(x, y, w, h), r, r);
        fill ? Fill(path) : Stroke(path);
    }
    void Circle(double cx, double cy, double r, bool fill = true) {
        QPainterPath path;
        path.addEllipse(QPointF(cx, cy), r, r);
        fill ? Fill(path) : Stroke(path);
    }
    // Angles are in degrees, counter-clockwise from three o'clock, as in Qt.
    void Arc(double cx, double cy, double r, double start, double span) {
        QPainterPath path;
        QRectF box(cx - r, cy - r, 2 * r, 2 * r);
        // Without this move the path would start at the origin, and arcTo would add a straight
        // line from there to the start of the arc.
        path.arcMoveTo(box, start);
        path.arcTo(box, start, span);
        Stroke(path);
    }
    // Shared by volume and mute. It ends at x = 0.5 and leaves the right half free for the waves
    // or the cross.
    void Speaker() {
        Poly({{0.12, 0.38}, {0.3, 0.38}, {0.5, 0.2}, {0.5, 0.8}, {0.3, 0.62}, {0.12, 0.62}});
    }
};

using Draw = std::function<void(Unit&)>;

// Built on the first call and kept for the rest of the program, so references and iterators into
// it stay valid. The map keeps its keys sorted, which also fixes the order of GlyphNames.
const std::map<QString, Draw>& Table() {
    static const std::map<QString, Draw> table = {
        {"play",
         [](Unit& u) {
             u.Poly({{0.28, 0.15}, {0.85, 0.5}, {0.28, 0.85}});
         }},
        {"pause",
         [](Unit& u) {
             u.Rect(0.22, 0.18, 0.2, 0.64);
             u.Rect(0.58, 0.18, 0.2, 0.64);
         }},
        {"stop", [](Unit& u) { u.Rect(0.22, 0.22, 0.56, 0.56, true, 0.06); }},
        {"prev",
         [](Unit& u) {
             u.Rect(0.18, 0.2, 0.12, 0.6);
             u.Poly({{0.82, 0.2}, {0.32, 0.5}, {0.82, 0.8}});
         }},
        {"next",
         [](Unit& u) {
             u.Rect(0.7, 0.2, 0.12, 0.6);
             u.Poly({{0.18, 0.2}, {0.68, 0.5}, {0.18, 0.8}});
         }},
        {"slow",
         [](Unit& u) {
             // The tip of the right triangle touches the base of the left one at x = 0.5, so the
             // pair reads as one sign.
             u.Poly({{0.5, 0.22}, {0.1, 0.5}, {0.5, 0.78}});
             u.Poly({{0.9, 0.22}, {0.5, 0.5}, {0.9, 0.78}});
         }},
        {"fast",
         [](Unit& u) {
             u.Poly({{0.1, 0.22}, {0.5, 0.5}, {0.1, 0.78}});
             u.Poly({{0.5, 0.22}, {0.9, 0.5}, {0.5, 0.78}});
         }},
        {"folder",
         [](Unit& u) {
             u.Poly({{0.1, 0.25}, {0.4, 0.25}, {0.48, 0.33}, {0.9, 0.33}, {0.9, 0.8}, {0.1, 0.8}});
         }},
        {"open",
         [](Unit& u) {
             u.Poly({{0.1, 0.22}, {0.38, 0.22}, {0.46, 0.3}, {0.8, 0.3}, {0.8, 0.42}, {0.1, 0.42}});
             u.Poly({{0.1, 0.46}, {0.92, 0.46}, {0.8, 0.8}, {0.1, 0.8}});
         }},
        {"search",
         [](Unit& u) {
             u.Circle(0.42, 0.42, 0.24, false);
             u.Line(0.6, 0.6, 0.85, 0.85, u.pen * 1.5);
         }},
        {"snapshot",
         [](Unit& u) {
             QPainterPath body;
             body.addRoundedRect(QRectF(0.08, 0.3, 0.84, 0.52), 0.08, 0.08);
             QPainterPath lens;
             lens.addEllipse(QPointF(0.5, 0.56), 0.16, 0.16);
             // The lens is cut out of the body, not painted over it, so the background shows
             // through whatever its colour. The smaller disc drawn next leaves a clear ring
             // between radius 0.08 and 0.16.
             u.Fill(body.subtracted(lens));
             u.Circle(0.5, 0.56, 0.08);
             u.Rect(0.34, 0.2, 0.32, 0.12, true, 0.03);
         }},
        {"fullscreen",
         [](Unit& u) {
             // Each row holds a corner and the signs that point inwards from it. The second one,
             // at (0.85, 0.15) with -1 and 1, draws a line left to x = 0.6 and one down to y =
             // 0.4.
             for (auto [x, y, dx, dy] : {std::array{0.15, 0.15, 1.0, 1.0},
                                         {0.85, 0.15, -1.0, 1.0},
                                         {0.15, 0.85, 1.0, -1.0},
                                         {0.85, 0.85, -1.0, -1.0}}) {
                 u.Line(x, y, x + dx * 0.25, y);
                 u.Line(x, y, x, y + dy * 0.25);
             }
         }},
        {"volume",
         [](Unit& u) {
             u.Speaker();
             // Starting at -45 and spanning 90 centres the waves on three o'clock, to the right of
             // the speaker. They reach x = 0.68 and x = 0.84.
             u.Arc(0.5, 0.5, 0.18, -45, 90);
             u.Arc(0.5, 0.5, 0.34, -45, 90);
         }},
        {"mute",
         [](Unit& u) {
             u.Speaker();
             u.Line(0.62, 0.36, 0.88, 0.64);
             u.Line(0.88, 0.36, 0.62, 0.64);
         }},
        {"close",
         [](Unit& u) {
             u.Line(0.25, 0.25, 0.75, 0.75);
             u.Line(0.75, 0.25, 0.25, 0.75);
         }},
        {"minimize", [](Unit& u) { u.Line(0.25, 0.7, 0.75, 0.7); }},
        {"maximize", [](Unit& u) { u.Rect(0.25, 0.25, 0.5, 0.5, false); }},
        {"restore",
         [](Unit& u) {
             u.Rect(0.22, 0.36, 0.42, 0.42, false);
             // Only the visible edges of the rear window are drawn. The path starts on the top
             // edge of the front one at (0.36, 0.36) and ends on its right edge at (0.64, 0.64),
             // so no line crosses the front window.
             QPainterPath back;
             back.moveTo(0.36, 0.36);
             back.lineTo(0.36, 0.22);
             back.lineTo(0.78, 0.22);
             back.lineTo(0.78, 0.64);
             back.lineTo(0.64, 0.64);
             u.Stroke(back);
         }},
        {"map",
         [](Unit& u) {
             QPainterPath pin;
             pin.moveTo(0.5, 0.9);
             pin.cubicTo(0.3, 0.62, 0.2, 0.5, 0.2, 0.38);
             // The negative span runs clockwise over the top, from (0.2, 0.38) to (0.8, 0.38).
             // Both ends coincide with the curves before and after, so the outline has no step;
             // moving the box means moving those points too.
             pin.arcTo(QRectF(0.2, 0.08, 0.6, 0.6), 180, -180);
             pin.cubicTo(0.8, 0.5, 0.7, 0.62, 0.5, 0.9);
             QPainterPath hole;
             hole.addEllipse(QPointF(0.5, 0.38), 0.12, 0.12);
             u.Fill(pin.subtracted(hole));
         }},
        {"video",
         [](Unit& u) {
             u.Rect(0.08, 0.28, 0.58, 0.44, true, 0.06);
             u.Poly({{0.7, 0.44}, {0.92, 0.3}, {0.92, 0.7}, {0.7, 0.56}});
         }},
        {"grid4",
         [](Unit& u) {
             // Two squares of 0.31 with a gap of 0.08 span 0.15 to 0.85, the same extent as the
             // single glyph.
             for (double x : {0.15, 0.54})
                 for (double y : {0.15, 0.54})
                     u.Rect(x, y, 0.31, 0.31, true, 0.03);
         }},
        {"single", [](Unit& u) { u.Rect(0.15, 0.15, 0.7, 0.7, true, 0.04); }},
        {"down",
         [](Unit& u) {
             u.Poly({{0.22, 0.36}, {0.78, 0.36}, {0.5, 0.68}});
         }},
        {"up",
         [](Unit& u) {
             u.Poly({{0.22, 0.64}, {0.78, 0.64}, {0.5, 0.32}});
         }},
        {"left",
         [](Unit& u) {
             u.Poly({{0.64, 0.22}, {0.64, 0.78}, {0.32, 0.5}});
         }},
        {"right",
         [](Unit& u) {
             u.Poly({{0.36, 0.22}, {0.36, 0.78}, {0.68, 0.5}});
         }},
        {"check",
         [](Unit& u) {
             QPainterPath tick;
             // An open path drawn in one stroke, so the bend gets a round join; it must not be
             // closed, or a third side would appear.
             tick.moveTo(0.2, 0.52);
             tick.lineTo(0.42, 0.74);
             tick.lineTo(0.8, 0.28);
             u.Stroke(tick, u.pen * 1.4);
         }},
        {"dot", [](Unit& u) { u.Circle(0.5, 0.5, 0.22); }},
        {"plus",
         [](Unit& u) {
             u.Line(0.5, 0.2, 0.5, 0.8);
             u.Line(0.2, 0.5, 0.8, 0.5);
         }},
        {"minus", [](Unit& u) { u.Line(0.2, 0.5, 0.8, 0.5); }},
        {"add",
         [](Unit& u) {
             u.Circle(0.5, 0.5, 0.38, false);
             u.Line(0.5, 0.3, 0.5, 0.7);
             u.Line(0.3, 0.5, 0.7, 0.5);
         }},
        {"delete",
         [](Unit& u) {
             u.Rect(0.15, 0.2, 0.7, 0.08);
             u.Rect(0.4, 0.12, 0.2, 0.08);
             u.Poly({{0.22, 0.32}, {0.78, 0.32}, {0.72, 0.88}, {0.28, 0.88}});
         }},
        {"save",
         [](Unit& u) {
             QPainterPath disk;
             disk.addPolygon(QPolygonF(QList<QPointF>{
                 {0.12, 0.12}, {0.72, 0.12}, {0.88, 0.28}, {0.88, 0.88}, {0.12, 0.88}}));
             disk.closeSubpath();
             QPainterPath label;
             label.addRect(QRectF(0.26, 0.54, 0.48, 0.26));
             QPainterPath shutter;
             shutter.addRect(QRectF(0.28, 0.12, 0.36, 0.22));
             // Label and shutter are holes that let the background through.
             u.Fill(disk.subtracted(label).subtracted(shutter));
         }},
        {"refresh",
         [](Unit& u) {
             // The arc runs counter-clockwise from 60 to 340 degrees and leaves a gap of 80
             // degrees at the upper right, where the arrow head sits.
             u.Arc(0.5, 0.5, 0.3, 60, 280);
             u.Poly({{0.78, 0.12}, {0.8, 0.42}, {0.52, 0.3}});
         }},
        {"about",
         [](Unit& u) {
             u.Circle(0.5, 0.5, 0.4, false);
             u.Circle(0.5, 0.3, 0.06);
             u.Line(0.5, 0.45, 0.5, 0.72, u.pen * 1.2);
         }},
        {"settings",
         [](Unit& u) {
             QPainterPath gear;
             // Eight teeth, 45 degrees apart.
             for (int i = 0; i < 8; ++i) {
                 double a = i * M_PI / 4;
                 QPainterPath tooth;
                 // The tooth is laid out around the origin, reaching from 0.42 to 0.22 above it.
                 // That is 0.06 inside the body of radius 0.28, so no seam can show between them.
                 tooth.addRect(QRectF(-0.07, -0.42, 0.14, 0.2));
                 QTransform t;
                 // Qt applies the step added last to the points first: the tooth turns about the
                 // origin and then moves to the centre. Swapping the two lines would swing the
                 // centre itself around the corner of the box.
                 t.translate(0.5, 0.5);
                 t.rotateRadians(a);
                 gear.addPath(t.map(tooth));
             }
             gear.addEllipse(QPointF(0.5, 0.5), 0.28, 0.28);
             // Teeth and body overlap. Under the default odd-even rule the overlaps would become
             // holes, so the rule has to be set before simplified() merges the shapes.
             gear.setFillRule(Qt::WindingFill);
             QPainterPath hole;
             hole.addEllipse(QPointF(0.5, 0.5), 0.12, 0.12);
             u.Fill(gear.simplified().subtracted(hole));
         }},
        {"device",
         [](Unit& u) {
             u.Rect(0.1, 0.22, 0.8, 0.56, false, 0.06);
             u.Circle(0.34, 0.5, 0.13, false);
             u.Rect(0.58, 0.38, 0.2, 0.06);
             u.Rect(0.58, 0.54, 0.2, 0.06);
         }},
        {"camera",
         [](Unit& u) {
             u.Rect(0.1, 0.3, 0.52, 0.4, true, 0.05);
             u.Poly({{0.66, 0.42}, {0.9, 0.3}, {0.9, 0.7}, {0.66, 0.58}});
         }},
        {"user",
         [](Unit& u) {
             u.Circle(0.5, 0.32, 0.17);
             QPainterPath body;
             body.moveTo(0.14, 0.9);
             body.cubicTo(0.14, 0.6, 0.3, 0.54, 0.5, 0.54);
             body.cubicTo(0.7, 0.54, 0.86, 0.6, 0.86, 0.9);
             body.closeSubpath();
             u.Fill(body);
         }},
        {"role",
         [](Unit& u) {
             QPainterPath shield;
             shield.moveTo(0.5, 0.1);
             shield.lineTo(0.84, 0.22);
             shield.cubicTo(0.84, 0.56, 0.72, 0.78, 0.5, 0.9);
             shield.cubicTo(0.28, 0.78, 0.16, 0.56, 0.16, 0.22);
             shield.closeSubpath();
             u.Fill(shield);
         }},
        {"department",
         [](Unit& u) {
             u.Rect(0.36, 0.1, 0.28, 0.22, true, 0.03);
             u.Rect(0.08, 0.66, 0.28, 0.22, true, 0.03);
             u.Rect(0.64, 0.66, 0.28, 0.22, true, 0.03);
             // The connectors are thinner than the normal outline. They drop from the upper box to
             // a bar at y = 0.5 and from there to x = 0.22 and 0.78, the middles of the lower
             // boxes.
             u.Line(0.5, 0.32, 0.5, 0.5, u.pen * 0.7);
             u.Line(0.22, 0.5, 0.78, 0.5, u.pen * 0.7);
             u.Line(0.22, 0.5, 0.22, 0.66, u.pen * 0.7);
             u.Line(0.78, 0.5, 0.78, 0.66, u.pen * 0.7);
         }},
        {"online", [](Unit& u) { u.Circle(0.5, 0.5, 0.3); }},
        {"offline", [](Unit& u) { u.Circle(0.5, 0.5, 0.28, false); }},
    };
    return table;
}

} // namespace

bool DrawGlyph(QPainter& painter, const QString& name, const QRectF& box, const QColor& color) {
    auto it = Table().find(name);
    // An unknown name leaves before the painter is touched.
    if (it == Table().end())
        return false;
    // The shorter side sets the size: a box of 30 by 20 gives a glyph of 20, placed 5 in from the
    // left.
    double side = std::min(box.width(), box.height());
    // Paired with restore() below, so the caller's transform and render hints survive the call.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Must come before scale(), since the offset is in the caller's units and would otherwise be
    // multiplied by side.
    painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    // Scaling also widens the pen, hence the division by side below. A side of 16 gives 0.1, or
    // 1.6 pixels; from about 23 on, the lower limit of 0.07 takes over, so a side of 40 gets 2.8
    // pixels.
    painter.scale(side, side);
    // About 1.6 pixels of outline whatever the glyph's size.
    Unit unit{painter, color, std::max(1.6 / side, 0.07)};
    it->second(unit);
    painter.restore();
    return true;
}

QStringList GlyphNames() {
    QStringList names;
    for (const auto& [name, draw] : Table())
        names << name;
    return names;
}

} // namespace skin_painter
