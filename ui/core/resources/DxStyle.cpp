/*
 * Turns XML attributes into the fields of a style, derives text drawing flags from them and keeps
 * the named style classes. SetAttribute first tries the names that need special handling, then
 * three tables that pair a name with a member, and passes on what is left. It also records which
 * text attributes were given, and GetTextFormat relies on that record to tell a chosen alignment
 * from a default one. The style manager runs the same attribute code on each "class" element, and
 * applying a class copies the finished result into a window's style.
 */
#include "ui/core/resources/DxStyle.h"

#include "ui/core/DxValues.h"
#include "ui/core/resources/DxFontManager.h"
#include "ui/core/resources/DxSystem.h"

#include <platform/text.h>

#include <cstring>
#include <string>

namespace ZeDiruvu {

namespace {

// A word of a closed set, or E_FAIL.
struct Word {
    const char* text;
    int value;
};
// The array length is deduced from the table. Without a match `out` keeps its value, so a misspelt
// word leaves the field as it was.
template <size_t N> bool MatchWord(const CStringA& value, const Word (&words)[N], int& out) {
    for (const Word& word : words)
        if (value == word.text) {
            out = word.value;
            return true;
        }
    return false;
}

// The numbers are the ones HorizontalFlags and VerticalFlags compare against, so a change here
// must be made there too.
constexpr Word kAlign[] = {{"left", 0}, {"center", 256}, {"right", 512}};
constexpr Word kValign[] = {{"top", 0}, {"middle", 4096}, {"bottom", 8192}};
constexpr Word kCursor[] = {{"hand", 32649}, {"arrow", 32512}};

} // namespace

HFONT DxParseFontSpec(const char* value) {
    std::string text = value ? value : "";
    // The last colon splits the text: "4:Tahoma" gives flags "4" and face "Tahoma". Without a
    // colon the whole text is read as flags and the face is empty.
    size_t colon = text.rfind(':');
    std::string flags = colon == std::string::npos ? text : text.substr(0, colon);
    std::wstring face =
        colon == std::string::npos ? std::wstring() : plat::Utf8ToWide(text.substr(colon + 1));
    DWORD bits = static_cast<DWORD>(ParseHexDigits(flags.c_str(), static_cast<int>(flags.size())));
    CDxFontManager* fonts = CDxSingleton<CDxFontManager>::GetInstance();
    // The mask drops higher bits, so flags "12345" ask for 0x2345.
    return fonts ? fonts->GetFont(bits & 0xFFFF, face.c_str()) : nullptr;
}

BOOL CDxStyle::IsKindOf(LPCSTR tag) const {
    return DxTagEquals("style", tag) || CDxObject::IsKindOf(tag);
}

int CDxStyle::SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) {
    // Colours, in the order they are asked.
    struct ColourField {
        const char* name;
        COLORREF CDxStyle::*field;
    };
    // Each entry pairs an attribute name with a pointer to member, so a new colour needs its field
    // and one line here.
    static constexpr ColourField kColours[] = {
        {"crbg", &CDxStyle::crBg},         {"crbghover", &CDxStyle::crBgHover},
        {"crtext", &CDxStyle::crText},     {"crhover", &CDxStyle::crHover},
        {"crpush", &CDxStyle::crPush},     {"crdisabled", &CDxStyle::crDisabled},
        {"crborder", &CDxStyle::crBorder},
    };
    struct FontField {
        const char* name;
        HFONT CDxStyle::*field;
    };
    static constexpr FontField kFonts[] = {{"font", &CDxStyle::font},
                                           {"hoverfont", &CDxStyle::hoverFont},
                                           {"pushfont", &CDxStyle::pushFont}};
    struct IntField {
        const char* name;
        int CDxStyle::*field;
    };
    static constexpr IntField kInts[] = {{"x-margin", &CDxStyle::xMargin},
                                         {"y-margin", &CDxStyle::yMargin},
                                         {"spacing", &CDxStyle::spacing},
                                         {"linespacing", &CDxStyle::lineSpacing}};

    LPCSTR v = value.GetString();
    int result = 0;
    bool taken = false;
    if (name == "skin") {
        skin = value;
        taken = true;
    } else if (name == "ncskin") {
        ncSkin = value;
        taken = true;
    } else if (name == "textmode") {
        textMode = ParseHexDigits(v, value.GetLength());
        // The given bit is set even for a value of 0, which makes GetTextFormat build its flags
        // from align, valign and dotted.
        textGiven |= DX_TEXT_GIVEN_MODE;
        taken = true;
    } else if (name == "align" || name == "valign") {
        const bool horizontal = name == "align";
        // Both conditionals yield references, so the match writes straight into align or valign.
        // This compiles because the two word tables have the same length; a word added to just one
        // of them breaks it.
        if (!MatchWord(value, horizontal ? kAlign : kValign, horizontal ? align : valign))
            return E_FAIL;
        textGiven |= horizontal ? DX_TEXT_GIVEN_ALIGN : DX_TEXT_GIVEN_VALIGN;
        taken = true;
    } else if (name == "margin") {
        xMargin = yMargin = DxParseInt(v);
        taken = true;
    } else if (name == "cursor") {
        if (!MatchWord(value, kCursor, cursor))
            return E_FAIL;
        // This 1 is both handed to OnAttributeChanged and returned to the caller; the other
        // accepted names give 0.
        result = 1;
        taken = true;
    } else if (name == "dotted") {
        dotted = DxParseInt(v);
        result = 1;
        taken = true;
    }
    // The three loops do nothing once `taken` is set, so each attribute is stored by one branch or
    // table entry at most.
    for (const ColourField& c : kColours)
        if (!taken && name == c.name) {
            this->*c.field = ParseHexColor(v);
            taken = true;
        }
    for (const FontField& f : kFonts)
        if (!taken && name == f.name) {
            this->*f.field = DxParseFontSpec(v);
            taken = true;
        }
    for (const IntField& i : kInts)
        if (!taken && name == i.name) {
            this->*i.field = DxParseInt(v);
            taken = true;
        }
    if (!taken)
        return OnUnknownAttribute(name, value, loading);
    OnAttributeChanged(name, loading, result);
    return result;
}

namespace {

UINT HorizontalFlags(int align) {
    return align == 256 ? DT_CENTER : align == 512 ? DT_RIGHT : 0;
}

UINT VerticalFlags(int valign) {
    // DrawText honours DT_VCENTER and DT_BOTTOM only together with DT_SINGLELINE, so middle and
    // bottom add it. Top gives 0 and leaves room for several lines.
    return valign == 4096   ? DT_VCENTER | DT_SINGLELINE
           : valign == 8192 ? DT_BOTTOM | DT_SINGLELINE
                            : 0;
}

} // namespace

UINT CDxStyle::GetTextFormat() const {
    // An explicit mode wins when it is not zero. A mode of 0 with the default alignment gives
    // DT_CENTER, DT_VCENTER and DT_SINGLELINE, 0x25 together, and `dotted` adds its ellipsis flag
    // in this branch alone.
    if ((textGiven & DX_TEXT_GIVEN_MODE) || textMode == 0) {
        if (textMode != 0)
            return static_cast<UINT>(textMode);
        return HorizontalFlags(align) | VerticalFlags(valign) | (dotted ? DT_END_ELLIPSIS : 0);
    }
    // The default text mode, with the alignment the style was given.
    UINT format = static_cast<UINT>(textMode);
    // The old horizontal bits are cleared first so that centre and right never mix. From the
    // default 0x24, a given "center" makes 0x25, while an align that is still at its default of
    // 256 changes nothing.
    if (textGiven & DX_TEXT_GIVEN_ALIGN)
        format = (format & ~static_cast<UINT>(DT_CENTER | DT_RIGHT)) | HorizontalFlags(align);
    // DT_SINGLELINE is cleared as well, since VerticalFlags puts it back where needed: from 0x24,
    // "bottom" gives 0x28 and "top" gives 0.
    if (textGiven & DX_TEXT_GIVEN_VALIGN)
        format = (format & ~static_cast<UINT>(DT_VCENTER | DT_BOTTOM | DT_SINGLELINE)) |
                 VerticalFlags(valign);
    return format;
}

BOOL CDxStyleManager::Load(LPCWSTR entryName) {
    CDxSystem* system = CDxSingleton<CDxSystem>::GetInstance();
    pugi::xml_document document;
    if (!system || !system->LoadXmlFromArchive(document, entryName))
        return FALSE;
    return LoadFromNode(document.first_child());
}

BOOL CDxStyleManager::LoadFromNode(pugi::xml_node node) {
    if (std::strcmp(node.name(), "style") != 0)
        return FALSE;
    for (pugi::xml_node c = node.child("class"); c; c = c.next_sibling("class"))
        GetStyle(CStringA(c.attribute("name").value())).LoadFromXml(c);
    return TRUE;
}

BOOL DxApplyStyleClass(LPCSTR className, CDxStyle* style) {
    CDxStyleManager* styles = CDxSingleton<CDxStyleManager>::GetInstance();
    if (!styles || !className || !style)
        return FALSE;
    // Find is used rather than GetStyle, which would insert a default style for every unknown
    // class name asked for.
    CDxStyle* found = styles->Find(CStringA(className));
    if (!found)
        return FALSE;
    // The copy replaces every field, including those the class left at their defaults, so
    // attributes meant to override the class must be set after this call.
    style->CopyFrom(*found);
    return TRUE;
}

} // namespace ZeDiruvu
