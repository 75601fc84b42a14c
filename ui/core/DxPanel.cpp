/*
 * Handles the panel's own attribute, which decides whether a point inside the panel is resolved to
 * the panel itself or to the inherited hit test.
 */
#include <ui/core/DxPanel.h>

#include <ui/core/DxValues.h>

namespace ZeDiruvu {

int CDxPanel::SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) {
    if (name == "onlydrawchild") {
        m_onlyDrawChild = DxParseInt(value) != 0;
        OnAttributeChanged(name, loading, 1);
        return 1;
    }
    return CDxWindow::SetAttribute(name, value, loading);
}

int CDxPanel::WindowFromPoint(int x, int y, UINT flags) {
    POINT pt{x, y};
    if (!PtInRect(&m_rect, pt))
        return 0;
    // Returned before HitTest runs, so children get no say.
    if (m_onlyDrawChild)
        return m_handle;
    return HitTest(x, y, flags);
}

} // namespace ZeDiruvu
