// The frame of a message box as the window system gives it: a close button only (no minimise or
// maximise), and wide enough that its caption shows whole.
#pragma once

class QMessageBox;

namespace plat::qt {

// Before the box has its native window: the window flags of a captioned box with a close button
// only, and a width that takes the caption's text into account.
void PrepareMessageBoxFrame(QMessageBox& box);
// Once the native window exists, before it is shown: the window type that makes the running
// window manager give the frame a close button only.
void MarkMessageBoxFrame(QMessageBox& box);

} // namespace plat::qt
