#include <ui/core/DxResourceLinks.h>

#include <ui/core/DxValues.h>

#include <map>
#include <string>

namespace ZeDiruvu {

int CDxStyle::SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) {
    LPCSTR v = value.GetString();
    int result = 0;
    if (name == "skin")
        skin = value;
    else if (name == "ncskin")
        ncSkin = value;
    else if (name == "textmode")
        textMode = ParseHexDigits(v, 8);
    else if (name == "align") {
        if (value == "left")
            align = 0;
        else if (value == "center")
            align = 256;
        else if (value == "right")
            align = 512;
        else
            return E_FAIL;
    } else if (name == "valign") {
        if (value == "top")
            valign = 0;
        else if (value == "middle")
            valign = 4096;
        else if (value == "bottom")
            valign = 8192;
        else
            return E_FAIL;
    } else if (name == "crbg")
        crBg = ParseHexColor(v);
    else if (name == "crbghover")
        crBgHover = ParseHexColor(v);
    else if (name == "crtext")
        crText = ParseHexColor(v);
    else if (name == "crhover")
        crHover = ParseHexColor(v);
    else if (name == "crpush")
        crPush = ParseHexColor(v);
    else if (name == "crdisabled")
        crDisabled = ParseHexColor(v);
    else if (name == "crborder")
        crBorder = ParseHexColor(v);
    else if (name == "x-margin")
        xMargin = DxParseInt(v);
    else if (name == "y-margin")
        yMargin = DxParseInt(v);
    else if (name == "margin")
        xMargin = yMargin = DxParseInt(v);
    else if (name == "spacing")
        spacing = DxParseInt(v);
    else if (name == "linespacing")
        lineSpacing = DxParseInt(v);
    else if (name == "cursor") {
        if (value == "hand")
            cursor = 32649;
        else if (value == "arrow")
            cursor = 32512;
        else
            return E_FAIL;
        result = 1;
    } else if (name == "dotted") {
        dotted = DxParseInt(v);
        result = 1;
    } else
        return OnUnknownAttribute(name, value, loading);
    OnAttributeChanged(name, loading, result);
    return result;
}

UINT CDxStyle::GetTextFormat() const {
    if (textMode != 0)
        return static_cast<UINT>(textMode);
    UINT format = 0;
    if (align == 256)
        format |= DT_CENTER;
    else if (align == 512)
        format |= DT_RIGHT;
    if (valign == 4096)
        format |= DT_VCENTER | DT_SINGLELINE;
    else if (valign == 8192)
        format |= DT_BOTTOM | DT_SINGLELINE;
    if (dotted)
        format |= DT_END_ELLIPSIS;
    return format;
}

namespace {

std::map<std::string, CDxSkinBase*>& Skins() {
    static std::map<std::string, CDxSkinBase*> skins;
    return skins;
}

pugi::xml_document& ClassSheet() {
    static pugi::xml_document sheet;
    return sheet;
}

} // namespace

pugi::xml_node DxClassSheetNode(LPCSTR tag) {
    if (!tag)
        return {};
    return ClassSheet().child("objattr").child(tag);
}

CDxSkinBase* DxGetSkin(LPCSTR name) {
    if (!name)
        return nullptr;
    auto it = Skins().find(name);
    return it == Skins().end() ? nullptr : it->second;
}

UINT DxLookupNameId(LPCSTR) { return 0; }

CStringW DxExpandStringRefs(const CStringW& text) { return text; }

BOOL DxApplyStyleClass(LPCSTR, CDxStyle*) { return FALSE; }

int DxFillSolidRect(HDC dc, const RECT& rect, COLORREF color) {
    HBRUSH brush = CreateSolidBrush(color);
    int result = FillRect(dc, &rect, brush);
    DeleteObject(brush);
    return result;
}

int DxDrawText(HDC dc, LPCWSTR text, int length, RECT* rect, UINT format) {
    if (!text || !*text || length == 0) {
        if (format & DT_CALCRECT)
            *rect = RECT{0, 0, 0, 0};
        return 0;
    }
    return DrawTextW(dc, text, length, rect, format);
}

void DxStandInAddSkin(LPCSTR name, CDxSkinBase* skin) { Skins()[name] = skin; }

void DxStandInClearSkins() { Skins().clear(); }

void DxStandInSetClassSheet(const char* xml) { ClassSheet().load_string(xml ? xml : ""); }

} // namespace ZeDiruvu
