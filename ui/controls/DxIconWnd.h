// "icon": an icon of the program's resources (by id) or from an .ico file, drawn stretched over
// the client rectangle. The window owns the one icon handle it holds.
//
// Resource icons are files named icon_<id>.ico in the program's icon folder: "res" beside the
// program unless DxSetIconResourceFolder names another.
#pragma once

#include <ui/core/DxWindow.h>

#include <climits>

namespace ZeDiruvu {

// The folder of the resource icons; an empty path restores the default.
void DxSetIconResourceFolder(const CStringW& folder);
CStringW DxGetIconResourcePath(int id);

class CDxIconWnd : public CDxWindow {
public:
    ~CDxIconWnd() override;

    static LPCSTR GetTagName() { return "icon"; }
    LPCSTR GetClassName() const override { return GetTagName(); }
    LPCSTR GetBaseClassName() const override { return CDxWindow::GetTagName(); }
    BOOL IsKindOf(LPCSTR tag) const override {
        return DxTagEquals(GetTagName(), tag) || CDxWindow::IsKindOf(tag);
    }
    BOOL LoadFromXml(pugi::xml_node node) override;
    int SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) override;
    void CalcContentSize(SIZE* size, const RECT* layoutRect) override;
    BOOL ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    // Replaces the icon by the resource icon `nIconId`. A failed load leaves no icon and is not
    // tried again until the id changes.
    void LoadIconById();
    // Replaces the icon by the file's, at the window's size; it stays until the id changes.
    void LoadIconFromFile(const wchar_t* path);
    // Hands the window `icon` (it owns and destroys it); the previous icon goes to the caller.
    HICON SetIcon(HICON icon);
    HICON GetIcon() const { return hIcon; }

private:
    void OnPaintIcon(HDC dc);
    void ReplaceIcon(HICON icon);

    HICON hIcon = nullptr;
    int nIconId = -1;
    int nLoadedId = INT_MIN; // matches no id
    int nIconSize = 32;
};

} // namespace ZeDiruvu
