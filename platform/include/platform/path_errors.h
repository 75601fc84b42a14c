// Error codes (winerror.h values) that say what is at a path when that is why a file cannot be
// made or replaced there; the layer's own codes are in types.h.
#pragma once

#include <platform/types.h>

#define ERROR_BAD_FILE_TYPE 222L // neither a file nor a folder: a pipe, a device, a socket
#define ERROR_DIRECTORY_NOT_SUPPORTED 336L // a folder where a file is wanted
#define ERROR_CANT_RESOLVE_FILENAME 1921L  // a loop of symbolic links
#define ERROR_FILE_READ_ONLY 6009L         // a file that may not be written (read-only, protected)
