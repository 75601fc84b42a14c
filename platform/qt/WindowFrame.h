// The window manager's frame of a top-level window: minimise and maximise only where the window
// asks for them. Most window managers follow the Motif hints Qt derives from the window flags
// (the peers' flags follow WS_MINIMIZEBOX and WS_MAXIMIZEBOX), and none maximises a window whose
// size is fixed (the peers fix the size of a window without WS_THICKFRAME; Qt fixes a message
// box's). Openbox decides minimise by the window type alone and gives every dialog one, and it
// reads the type only when the window is mapped: so under openbox a dialog without a minimise
// button names the toolbar type first (openbox frames a toolbar without minimise and maximise),
// written as the dialog is shown, whatever made it (our dialogs, Qt's file dialogs, message
// boxes and the boxes these open).
#pragma once

#include <QObject>

namespace plat::qt {

// Marks every dialog of the application as it is shown, for as long as it lives.
class WindowFrames final : public QObject {
public:
    WindowFrames();
    ~WindowFrames() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace plat::qt
