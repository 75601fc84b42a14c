// Registration of a file type with the desktop: a shared-mime-info type for the extension and a
// desktop entry that opens such files with the program, in the user's own data folder
// ($XDG_DATA_HOME, or ~/.local/share), made the default opener in $XDG_CONFIG_HOME/mimeapps.list.
// The type is "application/x-<file type name>"; the entry is "<file type name>.desktop".
#pragma once

#include <platform/cstring.h>
#include <platform/types.h>

// True when the user's MIME database maps "*<extension>" to the type of `fileTypeName` (names
// compared ignoring case).
BOOL IsFileTypeRegistered(const CString& extension, const CString& fileTypeName);
// Writes the MIME type (with `description` as its comment), the desktop entry (running
// "<executable>" with the file, and showing `icon` when it names an existing picture; a trailing
// ", <index>" is dropped) and the default association, then refreshes the user's MIME and desktop
// databases when the tools for it are installed. Failures are not reported.
void RegisterFileType(const CString& extension, const CString& executable,
                      const CString& fileTypeName, const CString& icon, const CString& description);
