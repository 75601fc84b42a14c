// Moving a finished file (a snapshot) to where the user chose: an existing file there is
// replaced unless it may not be written (read-only, protected: the save dialog returns such a file
// without asking, and it is not replaced, though its folder would allow the rename), and a move
// across file systems copies the file next to the target, puts it in place with a rename and then
// deletes the source. A failed move says why in the last error (winerror.h values), as MoveFileW
// does.
#pragma once

#include <platform/path_errors.h>
#include <platform/types.h>

// True when `to` holds the file and `from` is gone (or a copy could not delete it: still true,
// the file is in place). False leaves `to` as it was and sets the last error: ERROR_FILE_READ_ONLY
// for a file at `to` that may not be written, ERROR_DIRECTORY_NOT_SUPPORTED for a folder there,
// ERROR_PATH_NOT_FOUND for a folder of `to` that does not exist, ERROR_ACCESS_DENIED for a folder
// that may not be written (permissions, a read-only disk), ERROR_DISK_FULL,
// ERROR_FILENAME_EXCED_RANGE for a name in `to` longer than the file system takes,
// ERROR_FILE_NOT_FOUND for a missing `from`, ERROR_INVALID_PARAMETER for an empty path or another
// failure.
bool MoveReplacingFile(LPCWSTR from, LPCWSTR to);
