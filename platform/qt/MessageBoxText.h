// A message box's text laid out so that all of it shows. Qt wraps a word wider than the box can
// be (a long file or folder name) anywhere, but sizes the box for fewer lines than that gives: the
// lines after it (what the message says about the name) are cut off. Such a word is broken here
// into lines that fit, at character boundaries, before the box is sized.
#pragma once

class QFontMetrics;
class QMessageBox;
class QString;

namespace plat::qt {

// `text` with every run that cannot be wrapped and is wider than `width` pixels in `metrics`
// broken into lines no wider than that (a single character wider stays on its own line).
QString BreakOverwideWords(const QString& text, const QFontMetrics& metrics, int width);

// Breaks the box's plain text so that Qt never has to wrap it anywhere; rich text is left alone.
void FitMessageBoxText(QMessageBox& box);

} // namespace plat::qt
