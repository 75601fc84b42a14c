// Qt gives a box's text at most half the screen's width (and no more than 500 pixels) before it
// wraps words; a word wider than the box's hard limit makes it wrap anywhere, and the height it
// then gives the box is that of the text wrapped at words. Runs are broken well inside the soft
// limit, so the box wraps, if at all, at the line breaks and word boundaries only.

#include "MessageBoxText.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QStringList>
#include <QTextBoundaryFinder>
#include <QTextDocument>

#include <algorithm>

namespace plat::qt {
namespace {

// Room the box takes beside its text: the icon, the margins and the space between them.
constexpr int kBesideText = 120;
// Qt's limits for the width of a box's contents before it wraps the text.
constexpr int kSoftLimit = 500;
// Narrower than this no line is made, whatever the screen.
constexpr int kLeastWidth = 160;

// `run` (no break opportunity inside) in lines no wider than `width`, split between graphemes.
QString BrokenRun(const QString& run, const QFontMetrics& metrics, int width) {
    QString out;
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, run);
    qsizetype lineStart = 0, last = 0;
    for (qsizetype next = graphemes.toNextBoundary(); next != -1;
         next = graphemes.toNextBoundary()) {
        if (last > lineStart &&
            metrics.horizontalAdvance(run.mid(lineStart, next - lineStart)) > width) {
            out += run.mid(lineStart, last - lineStart);
            out += QLatin1Char('\n');
            lineStart = last;
        }
        last = next;
    }
    out += run.mid(lineStart);
    return out;
}

} // namespace

QString BreakOverwideWords(const QString& text, const QFontMetrics& metrics, int width) {
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        if (metrics.horizontalAdvance(line) <= width)
            continue;
        // Between two break opportunities lies a run that only a wrap anywhere could break.
        QString out;
        QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, line);
        qsizetype start = 0;
        for (qsizetype next = breaks.toNextBoundary(); next != -1; next = breaks.toNextBoundary()) {
            if (next == start)
                continue;
            const QString run = line.mid(start, next - start);
            out += metrics.horizontalAdvance(run.trimmed()) > width ? BrokenRun(run, metrics, width)
                                                                    : run;
            start = next;
        }
        out += line.mid(start);
        line = out;
    }
    return lines.join(QLatin1Char('\n'));
}

void FitMessageBoxText(QMessageBox& box) {
    const QString text = box.text();
    if (box.textFormat() == Qt::RichText ||
        (box.textFormat() == Qt::AutoText && Qt::mightBeRichText(text)))
        return;
    int screenWidth = 1024;
    if (const QScreen* screen = box.screen() ? box.screen() : QGuiApplication::primaryScreen())
        screenWidth = screen->availableGeometry().width();
    const int width = std::max(kLeastWidth, std::min(screenWidth / 2, kSoftLimit) - kBesideText);
    const QLabel* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    const QFontMetrics metrics(label ? label->font() : box.font());
    const QString fitted = BreakOverwideWords(text, metrics, width);
    if (fitted != text)
        box.setText(fitted);
}

} // namespace plat::qt
