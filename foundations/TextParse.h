// Splitting texts, 'x,y,w,h' rectangles and degree-minute coordinates.
#pragma once

#include <platform/cstring.h>
#include <platform/types.h>

#include <string>
#include <vector>

// Appends the pieces of `text` between non-overlapping occurrences of `separator` (empty pieces
// only when `keepEmpty`) and returns the number of separators found. A text without the
// separator (or an empty text or separator) gives 0 and no piece at all.
int SplitString(const std::string& text, const std::string& separator,
                std::vector<std::string>& pieces, bool keepEmpty);
// 'x,y,w,h' as left x, top y, right x + w, bottom y + h; all 0 with fewer than four non-empty
// pieces.
RECT ParseRect(const char* text);
// 'DDMM.MMMM' (degrees, two minute digits, fraction of minutes) as decimal degrees with
// `decimals` digits ("%.4f" for the player, 6 for the management client). A text with fewer
// than two digits before its '.' is all minutes; a text without '.' is read as if it ended there.
void DegMinToDegrees(const CString& text, CString& out, int decimals = 4);
