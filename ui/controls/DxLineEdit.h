// "lineedit": the plain-text entry field, a rich edit without character formatting whose single
// line is centred vertically. Base of the combo box's edit part and of the masked edits.
#pragma once

#include <ui/controls/DxRichEdit.h>

namespace ZeDiruvu {

class CDxLineEdit : public CDxRichEdit {
public:
    CDxLineEdit() { m_flags &= ~DXRE_RICHTEXT; }

    static LPCSTR GetTagName() { return "lineedit"; }
    LPCSTR GetClassName() const override { return GetTagName(); }
    LPCSTR GetBaseClassName() const override { return CDxRichEdit::GetTagName(); }
    BOOL IsKindOf(LPCSTR tag) const override {
        return DxTagEquals(GetTagName(), tag) || CDxRichEdit::IsKindOf(tag);
    }
};

} // namespace ZeDiruvu
