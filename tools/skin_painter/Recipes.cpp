/*
 * Paints skin images from a recipe name, a size and a set of text parameters. Paint looks up the
 * recipe, wraps the parameters in Args and calls the painting function, which reads its settings
 * with defaults and draws into a transparent image. Recipes with several states divide the width
 * into equal cells and derive the colours of each state from one base colour. Bad parameters do
 * not stop a painter: Args notes the first problem, the painter finishes with a fallback, and
 * Paint then returns a null image in place of the result.
 */
#include "Recipes.h"

#include "Glyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <functional>
#include <map>

namespace skin_painter {
namespace {

// Cell order of every state strip: normal, hover, pressed, disabled; cells 5-8 repeat the four
// for the checked or selected look.
enum State { Normal, Hover, Pressed, Disabled };

// Written without the # sign, like colours in the parameters, because Args::Color adds it.
constexpr const char* kAccent = "3d8ee8";

// Typed access to the parameters. It stores references only, so the parameters and the error text
// must outlive it, as they do within Paint.
class Args {
public:
    Args(const Params& params, QString& error) : m_params(params), m_error(error) {}

    // The word none gives full transparency, which painters test through alpha() to leave out a
    // face or border. It returns before the a parameter is applied, so a cannot make such a colour
    // visible again.
    QColor Color(const QString& key, const char* fallback) const {
        QString text = m_params.value(key, fallback);
        if (text == "none")
            return QColor(Qt::transparent);
        QColor color = QColor::fromString("#" + text);
        // Only the first error is kept, as later ones are less likely to show the cause.
        if (!color.isValid() && m_error.isEmpty())
            m_error = QString("bad colour %1=%2").arg(key, text);
        // One a value sets the opacity, 0 to 255, of the colours a recipe reads, defaults
        // included; border is exempt and keeps its own.
        if (m_params.contains("a") && key != "border")
            color.setAlpha(m_params.value("a").toInt());
        return color;
    }
    // A missing key quietly gives the fallback. A malformed number gives it too, but also records
    // an error, so the image will be dropped in the end.
    int Int(const QString& key, int fallback) const {
        if (!m_params.contains(key))
            return fallback;
        bool ok = false;
        int value = m_params.value(key).toInt(&ok);
        if (!ok && m_error.isEmpty())
            m_error = QString("bad number %1=%2").arg(key, m_params.value(key));
        return ok ? value : fallback;
    }
    QString Text(const QString& key, const char* fallback = "") const {
        return m_params.value(key, fallback);
    }
    bool Has(const QString& key) const { return m_params.contains(key); }
    void Fail(const QString& message) const {
        if (m_error.isEmpty())
            m_error = message;
    }

private:
    const Params& m_params;
    // A reference, so the const readers can still write the error into the caller's string.
    QString& m_error;
};

// The remainder by 4 gives cells 5 to 8 the same shading as 1 to 4; the checked look has to be in
// the colour passed in. Full transparency comes back unchanged.
QColor ForState(QColor color, int state) {
    if (color.alpha() == 0)
        return color;
    switch (state % 4) {
    case Hover:
        return color.lighter(118);
    case Pressed:
        return color.darker(125);
    case Disabled: {
        // Grey and faded: a disabled part recedes on light and dark skins alike.
        int gray = qGray(color.rgb());
        // Opacity is scaled and not replaced, so a part that was translucent gets fainter still:
        // 255 becomes 114, 100 becomes 45.
        return QColor(gray, gray, gray, color.alpha() * 45 / 100);
    }
    default:
        return color;
    }
}

// Blends the four channels, opacity included: t = 0 gives a, t = 1 gives b.
QColor Mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(
        a.redF() * (1 - t) + b.redF() * t, a.greenF() * (1 - t) + b.greenF() * t,
        a.blueF() * (1 - t) + b.blueF() * t, a.alphaF() * (1 - t) + b.alphaF() * t);
}

QImage Blank(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so the fill is needed before anything translucent is
    // painted on it.
    image.fill(Qt::transparent);
    return image;
}

// A rounded face with a soft vertical gradient and a 1-pixel border, inside `cell`.
void Face(QPainter& p, const QRectF& cell, const QColor& face, const QColor& border, int radius) {
    p.setRenderHint(QPainter::Antialiasing);
    // A pen 1 pixel wide is centred on its path. Moving the path in by half a pixel makes the
    // border cover whole pixels and stay inside the cell; otherwise it would blur and spill into
    // the neighbour.
    QRectF r = cell.adjusted(0.5, 0.5, -0.5, -0.5);
    if (face.alpha() > 0) {
        QLinearGradient gradient(r.topLeft(), r.bottomLeft());
        gradient.setColorAt(0, face.lighter(112));
        gradient.setColorAt(1, face.darker(106));
        p.setBrush(gradient);
    } else {
        // A transparent face leaves just the border, if there is one.
        p.setBrush(Qt::NoBrush);
    }
    p.setPen(border.alpha() > 0 ? QPen(border, 1) : Qt::NoPen);
    p.drawRoundedRect(r, radius, radius);
}

// The limits protect the callers, which divide by the result. Out of range returns 1 so that
// painting can go on, while the recorded error makes Paint drop the image.
int States(const Args& args, int fallback) {
    int states = args.Int("states", fallback);
    if (states < 1 || states > 16) {
        args.Fail("states must be 1-16");
        return 1;
    }
    return states;
}

QRectF Cell(QSize size, int states, int index) {
    // The division is not rounded: 90 pixels in 4 states give cells of 22.5, whose edges fall
    // between pixels. A width that is a multiple of the state count keeps them sharp.
    double w = double(size.width()) / states;
    return QRectF(index * w, 0, w, size.height());
}

// A centred square, sized as a percentage of the cell's shorter side: 56 in a cell of 24 by 24
// gives 13.44.
QRectF GlyphBox(const QRectF& cell, int percent) {
    double side = std::min(cell.width(), cell.height()) * percent / 100.0;
    return QRectF(cell.center().x() - side / 2, cell.center().y() - side / 2, side, side);
}

void Glyph(QPainter& p, const Args& args, const QString& name, const QRectF& box,
           const QColor& color) {
    // An empty name means no glyph and is no error, which is how a strip gets plain buttons. An
    // unknown name is reported.
    if (!name.isEmpty() && !DrawGlyph(p, name, box, color))
        args.Fail("unknown glyph " + name);
}

QImage Fill(QSize size, const Args& args) {
    QImage image = Blank(size);
    QPainter p(&image);
    int radius = args.Int("radius", 0);
    QColor border = args.Color("border", "none");
    // With neither rounding nor border the whole image takes the colour directly, up to its edges;
    // the path below would leave a softened edge from its half-pixel inset.
    if (radius == 0 && border.alpha() == 0) {
        image.fill(args.Color("color", "ffffff"));
        return image;
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(args.Color("color", "ffffff"));
    p.setPen(border.alpha() > 0 ? QPen(border, 1) : Qt::NoPen);
    p.drawRoundedRect(QRectF(image.rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    return image;
}

QImage Gradient(QSize size, const Args& args) {
    QImage image = Blank(size);
    QPainter p(&image);
    // Any dir other than horz gives a vertical gradient, without an error.
    bool horizontal = args.Text("dir", "vert") == "horz";
    QRectF r(image.rect());
    QLinearGradient gradient(r.topLeft(), horizontal ? r.topRight() : r.bottomLeft());
    gradient.setColorAt(0, args.Color("from", "ffffff"));
    gradient.setColorAt(1, args.Color("to", "000000"));
    p.fillRect(r, gradient);
    QColor border = args.Color("border", "none");
    if (border.alpha() > 0) {
        p.setPen(border);
        // Qt draws an outlined rectangle one pixel larger than its width and height, so the right
        // and bottom edges come in by one to stay in the image.
        p.drawRect(image.rect().adjusted(0, 0, -1, -1));
    }
    return image;
}

QImage Strip(QSize size, const Args& args) {
    int states = States(args, 4);
    QImage image = Blank(size);
    QPainter p(&image);
    QColor face = args.Color("face", "3a3f47");
    QColor border = args.Color("border", "none");
    QColor accent = args.Color("accent", kAccent);
    QColor glyphColor = args.Color("glyphcolor", "e8ecf1");
    int radius = args.Int("radius", 3);
    // Colours are read once before the loop and shaded per cell, so the states differ only through
    // ForState and the checked mix.
    for (int i = 0; i < states; ++i) {
        QRectF cell = Cell(size, states, i);
        // Cells from index 4 on are checked; a strip of four states has none.
        bool checked = i >= 4;
        // The accent goes in first and the state shading follows, so a checked cell still reacts
        // to hover, pressed and disabled.
        QColor cellFace = ForState(checked ? Mix(face, accent, 0.6) : face, i);
        // Without a face there is no colour to shade. Unchecked normal and disabled cells stay
        // empty, while hover gets a white veil of opacity 34 and pressed one of 60.
        if (face.alpha() == 0 && (i % 4 == Hover || i % 4 == Pressed || checked)) {
            // An icon button without a face shows a soft highlight under the pointer.
            cellFace = QColor(255, 255, 255, i % 4 == Pressed ? 60 : 34);
            // Replaces the veil for the checked cells, which all get the same accent at 60 percent
            // opacity.
            if (checked)
                cellFace = Mix(accent, QColor(Qt::transparent), 0.4);
        }
        Face(p, cell, cellFace, ForState(border, i), radius);
        // The size parameter is a percentage of the cell, not a pixel count.
        Glyph(p, args, args.Text("glyph"), GlyphBox(cell, args.Int("size", 56)),
              ForState(glyphColor, i));
    }
    return image;
}

QImage GlyphOnly(QSize size, const Args& args) {
    // One state by default, so the plain recipe gives a single icon in its normal colour; asking
    // for four adds the shaded variants.
    int states = States(args, 1);
    QImage image = Blank(size);
    QPainter p(&image);
    QColor color = args.Color("color", "e8ecf1");
    for (int i = 0; i < states; ++i) {
        QRectF cell = Cell(size, states, i);
        Glyph(p, args, args.Text("name"), GlyphBox(cell, args.Int("size", 80)), ForState(color, i));
    }
    return image;
}

QImage Frame(QSize size, const Args& args) {
    int states = States(args, 1);
    QImage image = Blank(size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = args.Color("fill", "2b2f36");
    QColor border = args.Color("border", "4a505a");
    int radius = args.Int("radius", 0);
    for (int i = 0; i < states; ++i) {
        // The half-pixel inset keeps the 1-pixel border sharp and within its own cell, as in Face.
        QRectF cell = Cell(size, states, i).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setBrush(ForState(fill, i));
        p.setPen(border.alpha() > 0 ? QPen(ForState(border, i), 1) : Qt::NoPen);
        p.drawRoundedRect(cell, radius, radius);
    }
    return image;
}

// Check and radio boxes: a 13-pixel mark centred in each cell.
QImage Mark(QSize size, const Args& args, bool round) {
    int states = States(args, 8);
    QImage image = Blank(size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QColor box = args.Color("box", "ffffff");
    QColor border = args.Color("border", "7a828e");
    QColor accent = args.Color("accent", kAccent);
    int side = std::min(args.Int("box", 13), std::min(size.height(), size.width() / states));
    for (int i = 0; i < states; ++i) {
        QRectF cell = Cell(size, states, i);
        // The outline adds half a pixel on either side, so a path of side - 1 gives a mark of
        // exactly side: 12 becomes 13.
        QRectF r(cell.center().x() - side / 2.0 + 0.5, cell.center().y() - side / 2.0 + 0.5,
                 side - 1, side - 1);
        bool checked = i >= 4;
        // Pressed darkens the box less than ForState would, by 112 instead of 125.
        p.setBrush(i % 4 == Pressed ? box.darker(112) : ForState(box, i));
        // Hover shows in the outline, which takes the accent colour in place of a lighter border.
        p.setPen(QPen(i % 4 == Hover ? accent : ForState(border, i), 1));
        if (round)
            p.drawEllipse(r);
        else
            p.drawRoundedRect(r, 2, 2);
        if (!checked)
            continue;
        QColor markColor = ForState(accent, i);
        // The radio dot has a radius of 0.22 of the side, about 2.9 pixels for 13. The check box
        // uses the glyph instead, moved in by a pixel to clear the outline.
        if (round) {
            p.setBrush(markColor);
            p.setPen(Qt::NoPen);
            p.drawEllipse(r.center(), side * 0.22, side * 0.22);
        } else {
            DrawGlyph(p, "check", r.adjusted(1, 1, -1, -1), markColor);
        }
    }
    return image;
}

// The scroll-bar sheet: nine square columns (up, down, thumb, track; the same four across for
// a horizontal bar; corner and grips) and one row per state (normal, hover, pressed).
QImage Scrollbar(QSize size, const Args& args) {
    QImage image = Blank(size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Whole pixels only, so the parts have sharp edges: a width of 160 gives cells of 17 and
    // leaves 7 columns transparent at the right. Multiples of 9 use the full width.
    int cell = size.width() / 9;
    if (cell <= 0 || size.height() < cell * 3) {
        args.Fail("a scroll-bar sheet is 9 cells wide and 3 high");
        return image;
    }
    QColor track = args.Color("track", "23262c");
    QColor thumb = args.Color("thumb", "5a616d");
    QColor arrow = args.Color("arrow", "aab2bf");
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 8; ++column) {
            // The track goes under the arrow and the thumb as well, so those parts need no
            // background of their own.
            QRectF r(column * cell, row * cell, cell, cell);
            p.fillRect(r, track);
            switch (column % 4) {
            case 0:
            case 1: {
                static const char* arrows[] = {"up", "down", "left", "right"};
                // Columns 0 and 1 give up and down, 4 and 5 give left and right: for column 5, 1 *
                // 2 + 1 = 3, which is right.
                const char* name = arrows[(column / 4) * 2 + column % 4];
                Glyph(p, args, name, r.adjusted(2, 2, -2, -2), ForState(arrow, row));
                break;
            }
            case 2: {
                // The thumb is narrowed by 22 percent on both long sides but only by 1 pixel at
                // its ends.
                bool vertical = column < 4;
                QRectF body = vertical ? r.adjusted(cell * 0.22, 1, -cell * 0.22, -1)
                                       : r.adjusted(1, cell * 0.22, -1, -cell * 0.22);
                p.setPen(Qt::NoPen);
                p.setBrush(ForState(thumb, row));
                // Half the shorter side as radius makes the ends fully round.
                double rad = std::min(body.width(), body.height()) / 2;
                p.drawRoundedRect(body, rad, rad);
                break;
            }
            default:
                break;
            }
        }
    }
    // Column 8: the corner (row 0) and the grips of a vertical (row 1) and horizontal (row 2)
    // thumb.
    p.fillRect(QRectF(8 * cell, 0, cell, cell), track);
    QColor grip = thumb.lighter(150);
    // Three short lines, 2.5 pixels apart around the middle: in a cell of 17 they are centred on
    // 6, 8.5 and 11. They lie across the thumb's direction of travel, and their two cells get no
    // track colour, so the thumb shows through.
    for (int i = -1; i <= 1; ++i) {
        double c = cell / 2.0 + i * 2.5;
        p.fillRect(QRectF(8 * cell + cell * 0.3, cell + c - 0.5, cell * 0.4, 1), grip);
        p.fillRect(QRectF(8 * cell + c - 0.5, 2 * cell + cell * 0.3, 1, cell * 0.4), grip);
    }
    return image;
}

// Slider parts: part=track (a thin bar centred across the cell, filled to `fill` on the left
// half when states=2) or part=thumb (a round knob per state).
QImage Slider(QSize size, const Args& args) {
    // The default count follows the part: four states for a thumb, one for a track.
    int states = States(args, args.Text("part") == "thumb" ? 4 : 1);
    QImage image = Blank(size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QColor color = args.Color("color", "5a616d");
    QColor accent = args.Color("accent", kAccent);
    for (int i = 0; i < states; ++i) {
        QRectF cell = Cell(size, states, i);
        if (args.Text("part") == "thumb") {
            // One pixel less than the half side leaves room for the smoothed edge.
            double r = std::min(cell.width(), cell.height()) / 2 - 1;
            // The knob has a fixed near-white colour; only the core, 45 percent of its radius,
            // follows the accent parameter.
            p.setBrush(ForState(QColor(0xf2, 0xf4, 0xf7), i));
            p.drawEllipse(cell.center(), r, r);
            p.setBrush(ForState(accent, i));
            p.drawEllipse(cell.center(), r * 0.45, r * 0.45);
        } else {
            double thickness = args.Int("thickness", 4);
            // The direction comes from the cell's shape: more than twice as high as wide is
            // vertical. A cell of 10 by 30 counts as vertical, one of 10 by 20 does not.
            bool vertical = cell.height() > cell.width() * 2;
            QRectF bar = vertical ? QRectF(cell.center().x() - thickness / 2, cell.top(), thickness,
                                           cell.height())
                                  : QRectF(cell.left(), cell.center().y() - thickness / 2,
                                           cell.width(), thickness);
            // The second cell is painted in the accent colour over its full length, the others in
            // the plain colour.
            p.setBrush(i == 1 ? accent : color);
            p.drawRoundedRect(bar, thickness / 2, thickness / 2);
        }
    }
    return image;
}

QImage Icon(QSize size, const Args& args) {
    QImage image = Blank(size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF r = QRectF(image.rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient gradient(r.topLeft(), r.bottomRight());
    QColor bg = args.Color("bg", "2f6fb8");
    gradient.setColorAt(0, bg.lighter(125));
    gradient.setColorAt(1, bg.darker(115));
    p.setBrush(gradient);
    p.setPen(Qt::NoPen);
    // Rounding grows with the icon: at 32 pixels the inset width of 31 gives 6.2.
    double radius = r.width() * 0.2;
    p.drawRoundedRect(r, radius, radius);
    Glyph(p, args, args.Text("glyph", "play"), GlyphBox(r, args.Int("size", 62)),
          args.Color("fg", "ffffff"));
    return image;
}

using Recipe = std::function<QImage(QSize, const Args&)>;

// Built once on first use. The functions share one signature, so a new recipe needs only an entry
// here; check and radio are the same painter with a flag fixed.
const std::map<QString, Recipe>& Recipes() {
    static const std::map<QString, Recipe> recipes = {
        {"fill", Fill},
        {"gradient", Gradient},
        {"strip", Strip},
        {"glyph", GlyphOnly},
        {"frame", Frame},
        {"check", [](QSize s, const Args& a) { return Mark(s, a, false); }},
        {"radio", [](QSize s, const Args& a) { return Mark(s, a, true); }},
        {"scrollbar", Scrollbar},
        {"slider", Slider},
        {"icon", Icon},
    };
    return recipes;
}

} // namespace

// The error text must be empty on entry, because at the end it alone decides whether the image is
// returned. A null image means failure, with the reason in error.
QImage Paint(const QString& recipe, QSize size, const Params& params, QString& error) {
    auto it = Recipes().find(recipe);
    if (it == Recipes().end()) {
        error = "unknown recipe " + recipe;
        return QImage();
    }
    // Runs before any painter, so they can rely on a size of at least 1 by 1, and the limit of
    // 4096 bounds the memory for an image to 64 MB.
    if (size.width() <= 0 || size.height() <= 0 || size.width() > 4096 || size.height() > 4096) {
        error = "size out of range";
        return QImage();
    }
    Args args(params, error);
    QImage image = it->second(size, args);
    // The recipe has run to its end by now, even after a bad parameter; its image is dropped so
    // that nobody uses one painted with fallbacks.
    return error.isEmpty() ? image : QImage();
}

} // namespace skin_painter
