// Moving a finished file (a snapshot) to where the user chose: an existing file there is
// replaced unless it may not be written (read-only, protected: the save dialog returns such a file
// without asking, and it is not replaced, though its folder would allow the rename), and a move
// across file systems copies the file next to the target, puts it in place with a rename and then
// deletes the source.
#pragma once

#include <platform/types.h>

// True when `to` holds the file and `from` is gone (or a copy could not delete it: still true,
// the file is in place). False leaves `to` as it was.
bool MoveReplacingFile(LPCWSTR from, LPCWSTR to);
