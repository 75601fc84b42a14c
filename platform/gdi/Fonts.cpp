// Font objects: a font is its LOGFONTW; the text calls turn it into a real font when drawing.

#include "Objects.h"

#include <algorithm>
#include <cwchar>

HFONT CreateFontIndirectW(const LOGFONTW* font) {
    if (!font) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto f = std::make_shared<plat::gdi::FontObject>();
    f->font = *font;
    // A face name that fills all LF_FACESIZE characters has no terminator, so the last slot of the
    // copy is forced to zero; the caller's structure stays untouched.
    f->font.lfFaceName[LF_FACESIZE - 1] = L'\0';
    return static_cast<HFONT>(plat::gdi::Insert(f));
}

// Packs the arguments into a LOGFONTW and leaves creation to CreateFontIndirectW. The BYTE casts
// keep the low eight bits, so 256 becomes 0.
HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                  DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCWSTR face) {
    LOGFONTW f{};
    f.lfHeight = height;
    f.lfWidth = width;
    f.lfEscapement = escapement;
    f.lfOrientation = orientation;
    f.lfWeight = weight;
    f.lfItalic = BYTE(italic);
    f.lfUnderline = BYTE(underline);
    f.lfStrikeOut = BYTE(strikeOut);
    f.lfCharSet = BYTE(charSet);
    f.lfOutPrecision = BYTE(outPrecision);
    f.lfClipPrecision = BYTE(clipPrecision);
    f.lfQuality = BYTE(quality);
    f.lfPitchAndFamily = BYTE(pitchAndFamily);
    // A null face leaves the name empty. The copy stops one short of the array, so the zero from
    // f{} still ends a long name.
    if (face)
        std::wcsncpy(f.lfFaceName, face, LF_FACESIZE - 1);
    return CreateFontIndirectW(&f);
}
