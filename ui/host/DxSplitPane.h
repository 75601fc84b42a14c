// "splitpane": one pane of a split window, with its ideal size, minimum size and priority (the
// pane with the largest priority takes spare space and gives up space first).
#pragma once

#include <ui/core/DxPanel.h>

namespace ZeDiruvu {

class CDxSplitPane : public CDxPanel {
public:
    static LPCSTR GetTagName() { return "splitpane"; }
    LPCSTR GetClassName() const override { return GetTagName(); }
    LPCSTR GetBaseClassName() const override { return CDxPanel::GetTagName(); }
    BOOL IsKindOf(LPCSTR tag) const override {
        return DxTagEquals(GetTagName(), tag) || CDxPanel::IsKindOf(tag);
    }
    int SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) override;

    int m_idealSize = 20;
    int m_minSize = 0;
    int m_priority = 0;
};

} // namespace ZeDiruvu
