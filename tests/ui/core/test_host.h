// A host stand-in for the framework tests: the managers a system object would create, a 32-bpp
// back buffer that tests read pixels from, a real (hidden) platform window for timers, and a
// record of what the windows asked of their container.
#pragma once

#include "platform/user_test_support.h"
#include "ui/core/resources/headless.h"

#include <ui/core/DxWindow.h>
#include <ui/core/DxWindowFactory.h>
#include <ui/core/DxWindowManager.h>
#include <ui/core/resources/DxCSS.h>
#include <ui/core/resources/DxSkinManager.h>
#include <ui/core/resources/DxStyle.h>

#include <platform/gdi.h>

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

namespace dxtest {

using namespace ZeDiruvu;

// The framework's process-wide managers for the lifetime of a test, as the system object would
// create them, with a skin table and a class sheet that tests fill.
class Managers {
public:
    Managers()
        : windows(new CDxWindowManager), timers(new CDxTimerEx),
          active(new CDxThreadActiveWndManager), factories(new CDxWindowFactoryManager),
          skins(new CDxSkinManager), sheet(new CDxCSS), styles(new CDxStyleManager) {}
    ~Managers() {
        delete styles;
        delete sheet;
        delete skins;
        delete factories;
        delete active;
        delete timers;
        delete windows;
    }
    Managers(const Managers&) = delete;
    Managers& operator=(const Managers&) = delete;

    // The table holds a reference until the managers go.
    void AddSkin(LPCSTR name, CDxSkinBase* skin) {
        if (skins->Add(CStringA(name), skin))
            skin->AddRef();
    }
    // Replaces the class sheet by the "objattr" element of `xml`.
    void SetClassSheet(const char* xml) {
        delete sheet;
        sheet = new CDxCSS;
        pugi::xml_document document;
        if (document.load_string(xml))
            sheet->LoadFromNode(document.first_child());
    }

    CDxWindowManager* windows;
    CDxTimerEx* timers;
    CDxThreadActiveWndManager* active;
    CDxWindowFactoryManager* factories;
    CDxSkinManager* skins;
    CDxCSS* sheet;
    CDxStyleManager* styles;
};

struct DcRequest {
    RECT rect;
    DWORD flags;
};

class TestHost : public CDxContainer {
public:
    explicit TestHost(int width = 400, int height = 300) : m_width(width), m_height(height) {
        m_dc = CreateCompatibleDC(nullptr);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = height; // bottom-up, as GDI's DIBs
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        m_bitmap = CreateDIBSection(m_dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        m_bits = static_cast<DWORD*>(bits);
        m_oldBitmap = SelectObject(m_dc, m_bitmap);
        m_window = std::make_unique<usertest::TestWindow>(
            [this](HWND hwnd, UINT message, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
                if (message != WM_TIMER)
                    return std::nullopt;
                DxTimerRoute route = DxDispatchWindowTimer(hwnd, wParam, m_rootFrame);
                if (route == DxTimerRoute::NotFramework)
                    return std::nullopt;
                return 0;
            });
    }
    ~TestHost() override {
        SelectObject(m_dc, m_oldBitmap);
        DeleteObject(m_bitmap);
        DeleteDC(m_dc);
    }

    // The root of the tree the host carries: it gets the container and the host's size.
    void Attach(CDxWindow* root) {
        root->SetContainer(this);
        root->MoveWindow(RECT{0, 0, m_width, m_height});
    }
    void SetRootFrame(CDxWindow* frame) { m_rootFrame = frame; }

    // Paints the tree into the back buffer, the whole of it or only `rect`.
    void Render(CDxWindow* root, const RECT* rect = nullptr) {
        HRGN region = rect ? CreateRectRgnIndirect(rect) : nullptr;
        int saved = SaveDC(m_dc);
        if (rect)
            IntersectClipRect(m_dc, rect->left, rect->top, rect->right, rect->bottom);
        root->Paint(m_dc, region);
        RestoreDC(m_dc, saved);
        if (region)
            DeleteObject(region);
    }

    // The colour at (x, y), as a COLORREF (alpha dropped).
    COLORREF Pixel(int x, int y) const {
        DWORD bgra = m_bits[static_cast<size_t>(m_height - 1 - y) * m_width + x];
        return RGB((bgra >> 16) & 0xFF, (bgra >> 8) & 0xFF, bgra & 0xFF);
    }
    void Clear(COLORREF color = RGB(0, 0, 0)) {
        RECT all{0, 0, m_width, m_height};
        HBRUSH brush = CreateSolidBrush(color);
        FillRect(m_dc, &all, brush);
        DeleteObject(brush);
    }
    HDC BackBuffer() const { return m_dc; }

    // ---- CDxContainer
    BOOL RegisterDropTarget(int, IDxDropTarget*) override { return FALSE; }
    BOOL RevokeDropTarget(int) override { return FALSE; }
    LRESULT SendNotify(DXNMHDR* notify) override {
        notifications.push_back(*notify);
        return onNotify ? onNotify(notify) : 0;
    }
    HWND GetHwnd() override { return m_window->hwnd(); }
    BOOL IsLayered() override { return FALSE; }
    void GetHostRect(RECT* rect) override { *rect = RECT{0, 0, m_width, m_height}; }
    HDC GetDC(const RECT* rect, DWORD flags) override {
        dcRequests.push_back(DcRequest{rect ? *rect : RECT{}, flags});
        ++dcOut;
        return m_dc;
    }
    void ReleaseDC(HDC, const RECT*, DWORD) override { --dcOut; }
    void InvalidateRect(const RECT* rect) override { invalidated.push_back(*rect); }
    int GetCapture() override { return capture; }
    BOOL ReleaseCapture() override {
        capture = 0;
        return TRUE;
    }
    int SetCapture(int id) override {
        CDxWindow* w = DxWindowFromId(id);
        if (!w || w->IsDisabled(TRUE))
            return 0;
        int previous = capture;
        capture = id;
        return previous;
    }
    void SetFocus(int id) override {
        int old = focus;
        focus = id;
        if (CDxWindow* w = DxWindowFromId(old))
            w->SendMessage(WM_KILLFOCUS);
        if (CDxWindow* w = DxWindowFromId(id))
            w->SendMessage(WM_SETFOCUS);
    }
    int GetHoverWindow() override { return hover; }
    int GetFocus() override { return focus; }
    void CreateCaret(HBITMAP, int, int) override {}
    void ShowCaret(BOOL) override {}
    void SetCaretPos(int, int) override {}
    void UpdateWindow() override { ++updates; }

    std::vector<DXNMHDR> notifications;
    std::function<LRESULT(DXNMHDR*)> onNotify;
    std::vector<RECT> invalidated;
    std::vector<DcRequest> dcRequests;
    int dcOut = 0;
    int capture = 0;
    int focus = 0;
    int hover = 0;
    int updates = 0;

private:
    int m_width;
    int m_height;
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_oldBitmap = nullptr;
    DWORD* m_bits = nullptr;
    std::unique_ptr<usertest::TestWindow> m_window;
    CDxWindow* m_rootFrame = nullptr;
};

// A skin that fills its rectangle with one colour per image index.
class ColorSkin : public CDxSkinBase {
public:
    explicit ColorSkin(int states) : m_states(states) {}
    void DeleteThis() override { delete this; }
    void Draw(HDC dc, const RECT& rect, UINT state, BYTE) override {
        drawn.push_back(state);
        drawnRects.push_back(rect);
        DxFillSolidRect(dc, rect, ColorOf(state));
    }
    SIZE GetSize() override { return size; }
    BOOL IsSingleState() override { return m_states == 1; }
    int GetStateCount() override { return m_states; }
    // A distinct colour per index.
    static COLORREF ColorOf(UINT state) {
        return RGB(static_cast<BYTE>(40 + (state & 0xFF) * 20),
                   static_cast<BYTE>(((state >> 16) & 0xFF) * 60 + 10),
                   static_cast<BYTE>((state >> 24) ? 200 : 100));
    }

    SIZE size{0, 0};
    std::vector<UINT> drawn;
    std::vector<RECT> drawnRects;

private:
    int m_states;
};

// A tree built from layout XML under a root panel attached to a host.
inline CDxWindow* BuildTree(TestHost& host, const char* xml) {
    CDxWindow* root = CDxWindowFactoryManager::GetInstance()->CreateWindow("div");
    host.Attach(root);
    root->AppendChildrenFromXml(xml);
    return root;
}

// Releases a root window at the end of a scope (with WM_DESTROY, as a host does).
class RootScope {
public:
    explicit RootScope(CDxWindow* root) : m_root(root) {}
    ~RootScope() {
        m_root->SendMessage(WM_DESTROY);
        m_root->Release();
    }
    RootScope(const RootScope&) = delete;
    RootScope& operator=(const RootScope&) = delete;
    CDxWindow* operator->() const { return m_root; }
    CDxWindow* get() const { return m_root; }

private:
    CDxWindow* m_root;
};

} // namespace dxtest

inline bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline std::ostream& operator<<(std::ostream& os, const RECT& r) {
    return os << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
}
