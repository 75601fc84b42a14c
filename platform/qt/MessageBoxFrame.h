// The frame of a message box as the window system gives it: a close button only (no minimise or
// maximise; under openbox through the window type, WindowFrame.h), and wide enough that its
// caption shows whole.
#pragma once

class QMessageBox;

namespace plat::qt {

// Before the box has its native window: the window flags of a captioned box with a close button
// only, and a width that takes the caption's text into account.
void PrepareMessageBoxFrame(QMessageBox& box);

} // namespace plat::qt
