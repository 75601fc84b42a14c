// LOGFONTW to QFont, and the text metrics GDI reports for it.
#pragma once

#include <platform/gdi.h>

#include <QFont>
#include <QString>

namespace plat::gdi {

QFont QFontFor(const LOGFONTW& font);
TEXTMETRICW MetricsFor(const LOGFONTW& font, const QFont& qfont);
QString ToQString(LPCWSTR text, int count);

} // namespace plat::gdi
