/*
 * Reads the three numbers that a split window uses to size a pane, and leaves every other
 * attribute to the panel base class.
 */
#include <ui/host/DxSplitPane.h>

#include <ui/core/DxValues.h>

namespace ZeDiruvu {

int CDxSplitPane::SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) {
    if (name == "idealsize")
        m_idealSize = DxParseInt(value.GetString());
    else if (name == "minsize")
        m_minSize = DxParseInt(value.GetString());
    else if (name == "priority")
        m_priority = DxParseInt(value.GetString());
    else
        return CDxPanel::SetAttribute(name, value, loading);
    OnAttributeChanged(name, loading, 0);
    return 0;
}

} // namespace ZeDiruvu
