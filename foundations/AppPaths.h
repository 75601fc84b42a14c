// The running program's own paths and the file a snapshot is first written to.
#pragma once

#include <platform/cstring.h>

// Folder of the running executable, with its trailing separator.
CString GetExeDirectory();
// The same as GetExeDirectory.
CString GetAppDirectory();
// Full path of the running executable when `full` is non-zero, else only its file name.
CString GetExeFileName(BOOL full);
// "capture.bmp" in the user's private temporary folder (closed to other users, so nobody can
// plant a link under that name).
CString GetCaptureFilePath();
