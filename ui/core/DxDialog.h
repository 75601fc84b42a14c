// "dlg" and "dlgfile": panels under tags of their own, so that a class sheet can address them.
#pragma once

#include <ui/core/DxPanel.h>

namespace ZeDiruvu {

class CDxDialog : public CDxPanel {
public:
    static LPCSTR GetTagName() { return "dlg"; }
    LPCSTR GetClassName() const override { return GetTagName(); }
    LPCSTR GetBaseClassName() const override { return CDxPanel::GetTagName(); }
    BOOL IsKindOf(LPCSTR tag) const override {
        return DxTagEquals(GetTagName(), tag) || CDxPanel::IsKindOf(tag);
    }
};

class CDxDialogFile : public CDxDialog {
public:
    static LPCSTR GetTagName() { return "dlgfile"; }
    LPCSTR GetClassName() const override { return GetTagName(); }
    LPCSTR GetBaseClassName() const override { return CDxDialog::GetTagName(); }
    BOOL IsKindOf(LPCSTR tag) const override {
        return DxTagEquals(GetTagName(), tag) || CDxDialog::IsKindOf(tag);
    }
};

} // namespace ZeDiruvu
