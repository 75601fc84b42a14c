/*
 * Keeps one icon handle and draws it over the client rectangle. The icon attribute only stores an
 * id; LoadFromXml loads it once the attributes are in, and OnPaintIcon loads again whenever
 * nIconId and nLoadedId differ. The loaders and SetIcon set the two equal, which is what keeps a
 * file icon or a handed-over icon from being replaced at the next paint.
 */
#include <ui/controls/DxIconWnd.h>

#include <ui/core/DxValues.h>
#include <ui/core/resources/DxAlpha.h>

#include <platform/files.h>
#include <platform/user_display.h>

#include <string>

namespace ZeDiruvu {

namespace {

CStringW& IconFolder() {
    static CStringW folder;
    return folder;
}

CStringW DefaultIconFolder() {
    wchar_t path[4096] = {};
    // A path that fills the buffer was cut off and is treated as empty, like a failed call; the
    // folder then becomes ./res. Otherwise /opt/app/demo gives /opt/app/res.
    DWORD n = GetModuleFileNameW(nullptr, path, static_cast<DWORD>(std::size(path)));
    std::wstring program(path, n < std::size(path) ? n : 0);
    size_t slash = program.find_last_of(L"/\\");
    std::wstring folder = slash == std::wstring::npos ? L"." : program.substr(0, slash);
    return CStringW(folder + L"/res");
}

} // namespace

void DxSetIconResourceFolder(const CStringW& folder) {
    IconFolder() = folder;
}

CStringW DxGetIconResourcePath(int id) {
    CStringW folder = IconFolder().IsEmpty() ? DefaultIconFolder() : IconFolder();
    // Resource ids are 16-bit.
    return CStringW(folder.Str() + L"/icon_" + std::to_wstring(id & 0xFFFF) + L".ico");
}

CDxIconWnd::~CDxIconWnd() {
    ReplaceIcon(nullptr);
}

void CDxIconWnd::ReplaceIcon(HICON icon) {
    // Handing in the handle already held must not destroy it, since it is stored again below.
    if (hIcon && hIcon != icon)
        DestroyIcon(hIcon);
    hIcon = icon;
}

BOOL CDxIconWnd::LoadFromXml(pugi::xml_node node) {
    if (!CDxWindow::LoadFromXml(node))
        return FALSE;
    LoadIconById();
    return TRUE;
}

int CDxIconWnd::SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) {
    LPCSTR v = value.GetString();
    if (name == "icon") {
        nIconId = DxParseInt(v);
    } else if (name == "size") {
        int size = DxParseInt(v);
        if (size < 1)
            return E_FAIL;
        nIconSize = size;
    } else {
        return CDxWindow::SetAttribute(name, value, loading);
    }
    OnAttributeChanged(name, loading, DX_ATTR_TAKEN);
    return DX_ATTR_TAKEN;
}

void CDxIconWnd::CalcContentSize(SIZE* size, const RECT*) {
    *size = SIZE{nIconSize, nIconSize};
}

void CDxIconWnd::LoadIconById() {
    ReplaceIcon(nullptr);
    // Set ahead of the early return and the load, so the ids match whatever the outcome.
    nLoadedId = nIconId;
    if (nIconId < 0)
        return;
    // Resource icons are loaded at the system icon size, not at nIconSize; painting stretches them
    // to the window.
    int edge = GetSystemMetrics(SM_CXICON);
    if (edge < 1)
        edge = 32;
    CStringW path = DxGetIconResourcePath(nIconId);
    ReplaceIcon(static_cast<HICON>(
        LoadImageW(nullptr, path.GetString(), IMAGE_ICON, edge, edge, LR_LOADFROMFILE)));
}

void CDxIconWnd::LoadIconFromFile(const wchar_t* path) {
    ReplaceIcon(nullptr);
    nLoadedId = nIconId;
    if (!path)
        return;
    ReplaceIcon(static_cast<HICON>(
        LoadImageW(nullptr, path, IMAGE_ICON, nIconSize, nIconSize, LR_LOADFROMFILE)));
}

HICON CDxIconWnd::SetIcon(HICON icon) {
    // Bypasses ReplaceIcon, which would destroy the handle that is being returned.
    HICON previous = hIcon;
    hIcon = icon;
    nLoadedId = nIconId;
    return previous;
}

BOOL CDxIconWnd::ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    if (message == WM_PAINT) {
        OnPaintIcon(reinterpret_cast<HDC>(wParam));
        *result = 0;
        m_msgHandled = TRUE;
        return TRUE;
    }
    return CDxWindow::ProcessMessage(message, wParam, lParam, result);
}

void CDxIconWnd::OnPaintIcon(HDC dc) {
    if (nLoadedId != nIconId)
        LoadIconById();
    if (!hIcon)
        return;
    RECT client;
    GetClientRect(&client);
    if (IsRectEmpty(&client))
        return; // a width of 0 would mean the icon's own size
    const bool layered = m_container && m_container->IsLayered();
    CDxAlphaBackup alpha;
    // Drawing may disturb the alpha values a layered window depends on, so they are saved before
    // and put back after.
    if (layered)
        DxSaveAlpha(dc, client, alpha);
    DrawIconEx(dc, client.left, client.top, hIcon, client.right - client.left,
               client.bottom - client.top, 0, nullptr, DI_NORMAL);
    if (layered)
        DxRestoreAlpha(dc, alpha);
}

} // namespace ZeDiruvu
