// The message box's frame. Its window flags ask for a title and a close button only; window
// managers that honour the Motif hints Qt derives from them show just that (openbox: see
// WindowFrame.h). Win32 makes a box wide enough for its caption; here the caption's text width,
// in the bold face title bars use, plus room for the frame's icon and close button, is the least
// width of the box's button row.

#include "MessageBoxFrame.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QLayout>
#include <QMessageBox>
#include <QScreen>

#include <algorithm>

namespace plat::qt {
namespace {

// Room beside the caption's text in a title bar: the frame's icon and close button, each about
// as wide as the bar is high, and the space around them.
int CaptionWidth(const QString& caption) {
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    const QFontMetrics metrics(font);
    return metrics.horizontalAdvance(caption) + 4 * metrics.height();
}

} // namespace

void PrepareMessageBoxFrame(QMessageBox& box) {
    box.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                       Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    auto* buttons = box.findChild<QDialogButtonBox*>();
    QLayout* layout = box.layout();
    if (!buttons || !layout)
        return;
    int width = CaptionWidth(box.windowTitle());
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        width = std::min(width, screen->availableGeometry().width());
    const QMargins margins = layout->contentsMargins();
    buttons->setMinimumWidth(std::max(0, width - margins.left() - margins.right()));
}

} // namespace plat::qt
