/*
 * Builds GDI fonts on demand and caches them under (face, flags), so equal requests get the same
 * handle. The constructor adds the default font first. Other variants start as a copy of the
 * template that CreateDefaultFont fills in, with face, style and height changed. Setting a new
 * default rewrites that template and swaps the default entry alone, while the replaced handle is
 * kept aside for the destructor to delete.
 */
#include "ui/core/resources/DxFontManager.h"

#include <platform/text.h>

#include <cstdlib>
#include <cwchar>

namespace ZeDiruvu {

namespace {

constexpr size_t kMaxFace = LF_FACESIZE - 1;

// Cutting to the 31 characters a LOGFONTW face can hold makes names that differ only beyond that
// point share one key and one font. A null face becomes the empty one.
std::wstring CutFace(LPCWSTR face) {
    std::wstring text = face ? face : L"";
    if (text.size() > kMaxFace)
        text.resize(kMaxFace);
    return text;
}

void DeleteFont(HFONT* font) {
    if (*font)
        DeleteObject(*font);
}

} // namespace

bool CDxFontKey::operator==(const CDxFontKey& other) const {
    return flags == other.flags && plat::CompareNoCase(face, other.face) == 0;
}

size_t CDxFontKeyHash::operator()(const CDxFontKey& key) const {
    uint32_t h = 0;
    // Lower-casing lets "Tahoma" and "TAHOMA" hash alike, as the case-blind equality requires. For
    // "ab" with flags 1: 97 * 68 + 98 = 6694, then 66940002.
    for (wchar_t c : key.face)
        h = h * 68u + static_cast<uint32_t>(plat::ToLowerAscii(c));
    return static_cast<uint32_t>(h * 10000u + key.flags + 1u);
}

CDxFontManager::CDxFontManager() : CDxSingletonMap(&DeleteFont) {
    std::wcsncpy(m_defaultFace, L"Tahoma", kMaxFace);
    Add(CDxFontKey{}, CreateDefaultFont());
}

CDxFontManager::~CDxFontManager() {
    for (HFONT font : m_retired)
        if (font)
            DeleteObject(font);
}

HFONT CDxFontManager::CreateDefaultFont() {
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof(m_template), &m_template);
    m_template.lfHeight = m_defaultHeight;
    std::wmemset(m_template.lfFaceName, 0, LF_FACESIZE);
    std::wcsncpy(m_template.lfFaceName, m_defaultFace, kMaxFace);
    m_template.lfQuality = ANTIALIASED_QUALITY;
    return CreateFontIndirectW(&m_template);
}

HFONT CDxFontManager::GetFont(DWORD flags, LPCWSTR face) {
    CDxFontKey key{CutFace(face), static_cast<WORD>(flags & 0xFFFF)};
    if (HFONT* cached = Find(key))
        return *cached;
    LOGFONTW font = m_template;
    if (!key.face.empty()) {
        std::wmemset(font.lfFaceName, 0, LF_FACESIZE);
        std::wcsncpy(font.lfFaceName, key.face.c_str(), kMaxFace);
    }
    font.lfWeight = (key.flags & 0x04) ? 700 : 400;
    font.lfUnderline = (key.flags & 0x02) ? 1 : 0;
    font.lfItalic = (key.flags & 0x01) ? 1 : 0;
    int step = (key.flags >> 8) & 0xFF;
    // Heights are negative, so growing means subtracting: from -11, step 0x02 gives -13, while
    // 0x82 becomes -2 and gives -9.
    if (step & 0x80)
        step = -(step & 0x7F);
    font.lfHeight = m_template.lfHeight - step;
    font.lfQuality = CLEARTYPE_NATURAL_QUALITY;
    HFONT created = CreateFontIndirectW(&font);
    // A null handle from a failed creation is stored too, which is why DeleteFont tests before
    // deleting.
    Add(key, created);
    return created;
}

HFONT CDxFontManager::GetFont(BOOL bold, BOOL underline, BOOL italic, int sizeStep, LPCWSTR face) {
    DWORD flags = (italic ? 0x01 : 0) | (underline ? 0x02 : 0) | (bold ? 0x04 : 0);
    int magnitude = std::abs(sizeStep) & 0x7F;
    flags |= static_cast<DWORD>((sizeStep < 0 ? 0x80 : 0) | magnitude) << 8;
    return GetFont(flags, face);
}

void CDxFontManager::SetDefaultFont(LPCWSTR face, int size) {
    std::wmemset(m_defaultFace, 0, LF_FACESIZE);
    std::wcsncpy(m_defaultFace, face ? face : L"", kMaxFace);
    m_defaultHeight = -std::abs(size);
    // A reference into the cache: the old handle has to be saved before the assignment below
    // overwrites it. Face and height are already set because CreateDefaultFont reads both.
    HFONT& stored = Get(CDxFontKey{});
    // Styles and DCs may still hold the old default font: it is retired, not deleted.
    m_retired.push_back(stored);
    stored = CreateDefaultFont();
}

HFONT DxDefaultFont() {
    CDxFontManager* fonts = CDxFontManager::GetInstance();
    return fonts ? fonts->GetFont(0, L"") : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

} // namespace ZeDiruvu
