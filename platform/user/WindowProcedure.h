// Calls into window procedures and timer procedures. An exception thrown by a procedure stops at
// this boundary: it is reported (by message number only) and the call yields 0.
#pragma once

#include <platform/user.h>

namespace plat::user {

// `failed`, when given, is set when the procedure threw.
LRESULT CallGuarded(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                    bool* failed = nullptr);
void CallTimerProcGuarded(TIMERPROC proc, HWND hwnd, UINT_PTR id);
// Calls the current procedure of a live window of the calling thread; 0 with
// ERROR_INVALID_WINDOW_HANDLE for a dead window or one of another thread.
LRESULT CallWindowProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                            bool* failed = nullptr);

} // namespace plat::user
