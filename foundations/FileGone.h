// Telling a file that is no longer there from one that is there but cannot be used: a listed
// recording that cannot be opened says which of the two it is.
#pragma once

#include <platform/types.h>

// TRUE when nothing is at `path` any more (the file or one of its folders was moved away or
// deleted), or only a symbolic link whose target cannot be reached. FALSE for a file that is there,
// also when it cannot be read, for a path the system may not look into (no permission) and for
// null.
BOOL IsFileGone(LPCWSTR path);
