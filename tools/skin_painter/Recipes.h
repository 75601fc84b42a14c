// The drawing recipes of the image table: one function per recipe, each making the whole image.
#pragma once

#include <QImage>
#include <QMap>
#include <QSize>
#include <QString>

namespace skin_painter {

using Params = QMap<QString, QString>;

// Draws `recipe` at `size`; a null image with `error` set for an unknown recipe or parameter.
QImage Paint(const QString& recipe, QSize size, const Params& params, QString& error);

} // namespace skin_painter
