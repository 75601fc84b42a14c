/*
 * Cuts delimited text into pieces and reads two text formats, rectangles and degree-minute
 * coordinates, into numbers. ParseRect builds on SplitString, while DegMinToDegrees finds its own
 * cut by counting back from the dot.
 */
#include "foundations/TextParse.h"

#include <platform/numbers.h>

int SplitString(const std::string& text, const std::string& separator,
                std::vector<std::string>& pieces, bool keepEmpty) {
    if (text.empty() || separator.empty() || text.find(separator) == std::string::npos)
        return 0;
    int count = 0;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        const std::string piece =
            text.substr(start, at == std::string::npos ? std::string::npos : at - start);
        if (keepEmpty || !piece.empty())
            pieces.push_back(piece);
        if (at == std::string::npos)
            break;
        // Counts separators, not pieces: "a,,b" without keepEmpty appends two pieces and returns
        // 2.
        ++count;
        start = at + separator.size();
    }
    return count;
}

RECT ParseRect(const char* text) {
    RECT rect{0, 0, 0, 0};
    if (!text)
        return rect;
    std::vector<std::string> pieces;
    // Dropped empty pieces shift later ones forward: "1,,2,3,4" reads as 1, 2, 3, 4. Pieces after
    // the fourth are ignored.
    SplitString(text, ",", pieces, false);
    if (pieces.size() < 4)
        return rect;
    const LONG x = plat::AtoI(pieces[0].c_str());
    const LONG y = plat::AtoI(pieces[1].c_str());
    const LONG w = plat::AtoI(pieces[2].c_str());
    const LONG h = plat::AtoI(pieces[3].c_str());
    // Sums wrap as the 32-bit arithmetic they stand for; they never overflow into undefined land.
    rect.left = x;
    rect.top = y;
    rect.right = static_cast<LONG>(static_cast<uint32_t>(x) + static_cast<uint32_t>(w));
    rect.bottom = static_cast<LONG>(static_cast<uint32_t>(y) + static_cast<uint32_t>(h));
    return rect;
}

void DegMinToDegrees(const CString& text, CString& out, int decimals) {
    int dot = text.Find(L'.');
    if (dot < 0)
        dot = text.GetLength();
    // The two digits before the dot belong to the minutes. For "5230.5" the dot is at 4 and the
    // cut at 2, giving 52 + 30.5 / 60, or 52.5083 with four decimals.
    const int minutesStart = dot >= 2 ? dot - 2 : 0;
    const double degrees = plat::WtoF(text.Left(minutesStart));
    const double minutes = plat::WtoF(text.Mid(minutesStart));
    out = CString(plat::FormatDoubleW(degrees + minutes / 60.0, decimals));
}
