// The shared fonts of the framework: one cache of GDI fonts keyed by (face, flags). Equal requests
// share one HFONT, which lives until the manager is destroyed; callers never delete it.
//
// Flags (16 bits): bit 0 italic, bit 1 underline, bit 2 bold, bits 3-7 part of the key only,
// bits 8-15 a size step in sign-magnitude form (bit 15 shrinks, bits 8-14 count pixels).
// (flags 0, empty face) is the default font: "Tahoma" at -11 until the application sets another.
#pragma once

#include "ui/core/resources/DxSingleton.h"

#include <platform/gdi.h>
#include <platform/types.h>

#include <string>
#include <vector>

namespace ZeDiruvu {

struct CDxFontKey {
    std::wstring face; // at most 31 characters; empty for the default face
    WORD flags = 0;

    // Faces compare without regard to case.
    bool operator==(const CDxFontKey& other) const;
};

struct CDxFontKeyHash {
    // h = h * 68 + c over the lower-cased face (32-bit), then h * 10000 + flags + 1.
    size_t operator()(const CDxFontKey& key) const;
};

class CDxFontManager : public CDxSingletonMap<CDxFontManager, HFONT, CDxFontKey, CDxFontKeyHash> {
public:
    CDxFontManager();
    ~CDxFontManager() override;

    // A shared font for the low 16 bits of `flags` and the face (NULL or empty: the default).
    HFONT GetFont(DWORD flags, LPCWSTR face = nullptr);
    // Packs bold, underline, italic and a size step (-127..127) into the flags.
    HFONT GetFont(BOOL bold, BOOL underline, BOOL italic, int sizeStep, LPCWSTR face);
    // Replaces the default font with `face` at height -|size|. Fonts cached under other keys keep
    // the old metrics; later requests use the new ones. The old default font stays valid (windows
    // and DCs may still hold it) until the manager is destroyed.
    void SetDefaultFont(LPCWSTR face, int size);

    int GetDefaultHeight() const { return m_defaultHeight; }
    const WCHAR* GetDefaultFace() const { return m_defaultFace; }

private:
    HFONT CreateDefaultFont();

    LOGFONTW m_template = {};
    WCHAR m_defaultFace[LF_FACESIZE] = {};
    int m_defaultHeight = -11;
    std::vector<HFONT> m_retired;
};

// The font every host DC starts with: the manager's default font, or the stock GUI font when no
// manager exists.
HFONT DxDefaultFont();

} // namespace ZeDiruvu
