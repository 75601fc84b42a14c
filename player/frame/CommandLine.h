// Command lines handed to the player: splitting one into arguments (the rules of the Windows
// argument splitter: blanks separate, double quotes group, backslashes escape only before a
// quote), the full form of the path an argument names, and reading the text a second instance
// sent with WM_COPYDATA.
#pragma once

#include <platform/cstring.h>

#include <cstddef>
#include <string>
#include <vector>

// The arguments of a command line; none for an empty or blank one.
std::vector<std::wstring> SplitCommandLine(const wchar_t* commandLine);

// The absolute, lexically normal form of a path named on a command line, as the scan writes the
// paths of the files it finds: a relative path is read against the current working folder, "."
// and ".." are resolved as text (links are not followed) and doubled separators collapse. A path
// that cannot be made full (empty, or the working folder cannot be read) is returned unchanged.
std::wstring FullCommandLinePath(const std::wstring& path);

// The UTF-16 text of a WM_COPYDATA block: at most `bytes` bytes are read, and at most
// maxUnits - 1 units, up to the first NUL. Empty for no data or a size that is no whole number of
// UTF-16 units.
CString CopyDataText(const void* data, size_t bytes, size_t maxUnits);
