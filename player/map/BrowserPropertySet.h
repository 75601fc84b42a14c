// The two attributes a browser host takes from its layout: "NoScrollBar" (non-zero hides the
// page's scroll bars) and "NoContextMenu" (non-zero: no context menu, right-button presses are
// consumed). Values are integers in decimal or hexadecimal with a "0x" prefix; a text that does
// not parse counts as 0.
#pragma once

#include <ui/core/DxObject.h>

class CBrowserPropertySet : public ZeDiruvu::CDxObject {
public:
    LPCSTR GetClassName() const override { return "BrowserPropertySet"; }
    LPCSTR GetBaseClassName() const override { return ZeDiruvu::CDxObject::GetClassName(); }
    BOOL IsKindOf(LPCSTR tag) const override;
    int SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) override;

    int NoScrollBar() const { return m_noScrollBar; }
    int NoContextMenu() const { return m_noContextMenu; }

    // A value text as StrToIntEx reads it with hexadecimal allowed: optional blanks and sign,
    // decimal digits or "0x" and hex digits, up to the first other character; 0 without digits.
    static int ParseValue(const char* text);

private:
    int m_noScrollBar = 0;
    int m_noContextMenu = 1;
};
