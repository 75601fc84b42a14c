// "realwnd": a place in the tree for a real child window of the host (a video pane, a browser
// host). The node asks its host, through notifications, to create, place and destroy the child,
// and keeps it in step with its own position and visibility.
#pragma once

#include <ui/core/DxWindow.h>

#include <pugixml.hpp>

namespace ZeDiruvu {

// The object behind a child window, owned by the node once attached.
class CDxRealWndObject {
public:
    virtual ~CDxRealWndObject() = default;
};

struct DXREALWNDPARAMS {
    CStringW wndClass;
    CStringW wndName;
    DWORD style = WS_CHILD;
    DWORD exStyle = 0;
    pugi::xml_document params;
};

class CDxRealWnd : public CDxWindow {
public:
    CDxRealWnd() = default;
    ~CDxRealWnd() override;

    static LPCSTR GetTagName() { return "realwnd"; }
    LPCSTR GetClassName() const override { return GetTagName(); }
    LPCSTR GetBaseClassName() const override { return CDxWindow::GetTagName(); }
    BOOL IsKindOf(LPCSTR tag) const override {
        return DxTagEquals(GetTagName(), tag) || CDxWindow::IsKindOf(tag);
    }
    BOOL LoadFromXml(pugi::xml_node node) override;
    int SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) override;
    BOOL HasStateVisuals() override { return FALSE; }
    BOOL ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    DXREALWNDPARAMS* GetCreateParams() { return &m_params; }
    void SetUserObject(CDxRealWndObject* object) { m_userObject = object; }
    CDxRealWndObject* GetUserObject() const { return m_userObject; }
    // Creates the child first when `create` is set, the node has no "init" and no live child.
    HWND GetHwnd(BOOL create);
    BOOL CreateRealWindow();
    BOOL IsCreatedAtLoad() const { return m_init != 0; }

private:
    LRESULT Notify(UINT code);
    void PlaceChild();

    DXREALWNDPARAMS m_params;
    int m_init = 0;
    HWND m_hwnd = nullptr;
    CDxRealWndObject* m_userObject = nullptr;
};

// Hexadecimal digits without prefix; any other character (a "0x" prefix too) gives 0.
DWORD DxParseHexStyle(LPCSTR text);

// Registers the hosting layer's layout tags ("realwnd", the split windows).
void DxRegisterHostWindowClasses();

} // namespace ZeDiruvu
