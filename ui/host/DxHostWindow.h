// The real top-level window behind a window tree: it carries the tree's root frame, paints the
// tree through a 32-bpp back buffer (black, alpha 0 where nothing paints), shows an emulated
// caret, builds the tree from a layout file, runs itself as a modal dialog, and implements the
// container that every window of its tree talks to.
#pragma once

#include <ui/host/DxFrame.h>
#include <ui/host/DxRealWndHandler.h>
#include <ui/host/DxSimpleWnd.h>
#include <ui/host/DxTipCtrl.h>

#include <ui/core/resources/DxDC.h>
#include <ui/core/resources/DxMessageFilter.h>

#include <platform/cstring.h>

#include <pugixml.hpp>

#include <memory>
#include <vector>

#ifndef DLGC_WANTALLKEYS
#define DLGC_WANTALLKEYS 0x0004u
#endif

#ifndef WM_INITDIALOG
#define WM_INITDIALOG 0x0110
#endif

namespace ZeDiruvu {

class CDxHostWindow;

// The invisible layered popup that receives the paint requests of a translucent host.
class CDxTranslucentHostWnd : public CDxSimpleWnd {
public:
    explicit CDxTranslucentHostWnd(CDxHostWindow* host) : m_host(host) {}
    BOOL ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override;

private:
    CDxHostWindow* m_host;
};

class CDxHostWindow : public CDxSimpleWnd, public CDxFrame, public IDxRealWndHandler {
public:
    CDxHostWindow();
    ~CDxHostWindow() override;

    // ---- Creation and layout
    HWND Create(HWND parent, LPCWSTR name, DWORD style, DWORD exStyle, int left, int top, int right,
                int bottom, LPVOID param);
    HWND CreatePopup(HWND owner, int left, int top, int right, int bottom);
    BOOL LoadLayout();
    BOOL LoadLayoutFromMemory(const void* data, size_t size);
    BOOL ApplyLayout(pugi::xml_node window);
    void SetLayoutFile(LPCWSTR entryName) { m_layoutFile = entryName; }
    const CStringW& GetLayoutFile() const { return m_layoutFile; }
    virtual void OnLayoutLoaded() {}
    virtual void OnCreated() {}
    virtual BOOL PreTranslateMessage(MSG* msg);

    // ---- Modal run
    int DoModal(HWND owner = nullptr, const RECT* rect = nullptr);
    void EndModal(int result);
    virtual void OnOK() { EndModal(1); }
    virtual void OnCancel() { EndModal(2); }
    BOOL IsInModalLoop() const { return m_inModalLoop; }

    // ---- Layout values
    BOOL IsTranslucent() const { return m_translucent; }
    BOOL IsResizable() const { return m_resizable; }
    const RECT& GetSizingMargins() const { return m_ncRect; }
    SIZE GetMinTrackSize() const { return m_minSize; }
    HDC GetBackBuffer() const { return m_memDC ? m_memDC->GetDC() : nullptr; }
    HWND GetCompanionHwnd() const { return m_companion.m_hWnd; }
    size_t GetFilterCount() const { return m_filters.size(); }
    CDxTipCtrl* GetToolTip() const { return m_toolTip.get(); }

    // ---- Painting (back buffer, update region, presenting, caret)
    void InvalidateAll();
    void Render(HDC target, BOOL force);
    void Present(HDC target, const RECT* rect);
    void UpdateLayered(HDC source, BYTE alpha);
    BOOL DrawCaret(int x, int y, BOOL present);
    BOOL AnimateWindow(DWORD duration, DWORD flags);
    BOOL IsCaretDrawn() const { return m_caretDrawn; }
    BOOL IsCaretVisible() const { return m_caretVisible; }
    POINT GetCaretPos() const { return m_caretPos; }
    // The region invalidated since the last render (NULL: none, or everything after a resize).
    HRGN GetUpdateRegion() const { return m_updateRegion; }

    // ---- CDxContainer
    LRESULT SendNotify(DXNMHDR* notify) override;
    HWND GetHwnd() override { return m_hWnd; }
    BOOL IsLayered() override { return m_translucent; }
    void GetHostRect(RECT* rect) override { CDxWindow::GetWindowRect(rect); }
    HDC GetDC(const RECT* rect, DWORD flags) override;
    void ReleaseDC(HDC dc, const RECT* rect, DWORD flags) override;
    void InvalidateRect(const RECT* rect) override;
    int GetCapture() override;
    BOOL ReleaseCapture() override;
    int SetCapture(int windowId) override;
    void CreateCaret(HBITMAP bitmap, int width, int height) override;
    void ShowCaret(BOOL show) override;
    void SetCaretPos(int x, int y) override;
    void UpdateWindow() override;
    // Answers of the caret operations (the container's slots have none).
    BOOL CreateCaretEx(HBITMAP bitmap, int width, int height);
    BOOL SetCaretPosEx(int x, int y);

    // ---- IDxRealWndHandler: the defaults
    HWND CreateRealWnd(CDxRealWnd* node) override;
    int OnRealWndCreated(CDxRealWnd* node) override;
    int DestroyRealWnd(CDxRealWnd* node) override;
    int MoveRealWnd(CDxRealWnd* node) override;

    // ---- The real window's message map
    BOOL ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override;

    // The CDxWindow and CDxSimpleWnd names that the container hides.
    using CDxSimpleWnd::IsMsgHandled;
    using CDxSimpleWnd::SetMsgHandled;

protected:
    // Typed handlers of the real window's messages.
    LRESULT OnSize(UINT type, int width, int height);
    LRESULT OnPaint();
    LRESULT OnPrint(HDC dc, LPARAM flags);
    LRESULT OnCreate();
    LRESULT OnDestroy();
    LRESULT OnMouseLeave();
    LRESULT OnSysCommand(UINT command);
    LRESULT OnMouseMessage(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnMouseWheel(WPARAM wParam, int screenX, int screenY);
    LRESULT OnKeyMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // Enter and Esc that the focused window leaves: the click of the window with id 1 (Enter) or
    // 2 (Esc) when it is shown and enabled; Esc without one ends a modal run with 2.
    BOOL OnDialogKey(UINT key);
    // A context-menu request from the keyboard (the point -1, -1) goes to the focused window;
    // FALSE when no window took it, so the real window's default handling has it.
    BOOL OnContextMenu(WPARAM wParam, LPARAM lParam);
    LRESULT OnSetCursor(HWND hwnd, UINT hitCode);
    LRESULT OnTimer(UINT_PTR id);
    LRESULT OnNcCalcSize(BOOL calcRects, LPARAM lParam);
    LRESULT OnNcHitTest(int screenX, int screenY);
    LRESULT OnGetMinMaxInfo(MINMAXINFO* info);
    LRESULT OnMessageFilter(BOOL add, CDxMessageFilter* filter);
    LRESULT OnClose();
    LRESULT OnNotify(UINT_PTR id, DXNMHDR* notify);

    void RunModalLoop();
    void CreateBackBuffer(int width, int height);
    // Makes the back buffer of the client size when none exists yet.
    void EnsureBackBuffer();
    void InvertCaret();
    // One animation frame to the screen: layered with the constant alpha, or copied.
    void PushFrame(HDC source, BYTE alpha);

    std::vector<CDxMessageFilter*> m_filters;
    CDxTranslucentHostWnd m_companion;
    std::unique_ptr<CDxMemDC> m_memDC;
    HBITMAP m_backBuffer = nullptr;
    CStringW m_layoutFile;
    int m_modalResult = 0;
    BOOL m_endModal = FALSE;
    DWORD m_style = 0;
    DWORD m_exStyle = 0;
    BOOL m_translucent = FALSE;
    BOOL m_caretVisible = FALSE;
    HBITMAP m_caretBitmap = nullptr;
    SIZE m_caretSize = {0, 0};
    BOOL m_caretDrawn = FALSE;
    POINT m_caretPos = {0, 0};
    CStringA m_ownerName;
    RECT m_ncRect = {0, 0, 0, 0};
    SIZE m_minSize = {200, 200};
    BOOL m_resizable = FALSE;
    BOOL m_inModalLoop = FALSE;
    BOOL m_fullRepaint = TRUE;
    BOOL m_dirty = FALSE;
    HRGN m_updateRegion = nullptr;
    BOOL m_trackingLeave = FALSE;
    std::unique_ptr<CDxTipCtrl> m_toolTip;
    CDxHostDropBridge m_dropBridge{GetDropTarget()};
};

} // namespace ZeDiruvu
