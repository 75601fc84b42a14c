// The text host of the rich edit: the ITextHost that the windowless text services call back. It
// answers every request from the framework: the edit's rectangle, insets and formats, the
// panel's scroll bars, the host window's caret, DC and invalidation, the framework's thread
// timers, capture, focus and the edit's notifications.
#pragma once

#include <platform/textserv.h>

namespace ZeDiruvu {

class CDxRichEdit;

// Pixels <-> HIMETRIC (0.01 mm) at the horizontal or vertical resolution of `dc` (a DC of the
// host's real window), rounded as MulDiv rounds.
int DxPixelToHimetricX(HDC dc, int pixels);
int DxPixelToHimetricY(HDC dc, int pixels);
int DxHimetricToPixelX(HDC dc, int himetric);
int DxHimetricToPixelY(HDC dc, int himetric);

// The entry that creates text services: the one registered with the system object, else the
// platform's own engine.
using PDxCreateTextServices = HRESULT (*)(void* outer, void* textHost, void** services);
PDxCreateTextServices DxTextServicesEntry();
// Replaces the entry for the process (tests make creation fail with it); NULL restores it.
void DxSetTextServicesEntry(PDxCreateTextServices entry);

class CDxTextHost final : public ITextHost {
public:
    CDxTextHost() = default;
    CDxTextHost(const CDxTextHost&) = delete;
    CDxTextHost& operator=(const CDxTextHost&) = delete;

    // Creates the text services for `owner`; false when they cannot be created.
    BOOL Init(CDxRichEdit* owner);
    ITextServices* GetTextServices() const { return m_services; }
    BOOL IsActive() const { return m_active; }
    void SetActive(BOOL active) { m_active = active; }

    // ---- ITextUnknown
    HRESULT QueryInterface(TextInterface id, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // ---- ITextHost
    HDC TxGetDC() override;
    INT TxReleaseDC(HDC dc) override;
    BOOL TxShowScrollBar(INT bar, BOOL show) override;
    BOOL TxEnableScrollBar(INT bars, INT arrows) override;
    BOOL TxSetScrollRange(INT bar, LONG minPos, INT maxPos, BOOL redraw) override;
    BOOL TxSetScrollPos(INT bar, INT pos, BOOL redraw) override;
    void TxInvalidateRect(LPCRECT rect, BOOL erase) override;
    void TxViewChange(BOOL update) override;
    BOOL TxCreateCaret(HBITMAP bitmap, INT width, INT height) override;
    BOOL TxShowCaret(BOOL show) override;
    BOOL TxSetCaretPos(INT x, INT y) override;
    BOOL TxSetTimer(UINT id, UINT timeout) override;
    void TxKillTimer(UINT id) override;
    void TxScrollWindowEx(INT dx, INT dy, LPCRECT scroll, LPCRECT clip, HRGN update,
                          LPRECT updateRect, UINT flags) override;
    void TxSetCapture(BOOL capture) override;
    void TxSetFocus() override;
    void TxSetCursor(HCURSOR cursor, BOOL text) override;
    BOOL TxScreenToClient(LPPOINT point) override;
    BOOL TxClientToScreen(LPPOINT point) override;
    HRESULT TxActivate(LONG* oldState) override;
    HRESULT TxDeactivate(LONG newState) override;
    HRESULT TxGetClientRect(LPRECT rect) override;
    HRESULT TxGetViewInset(LPRECT inset) override;
    HRESULT TxGetCharFormat(const CHARFORMAT2W** format) override;
    HRESULT TxGetParaFormat(const PARAFORMAT2** format) override;
    COLORREF TxGetSysColor(int index) override;
    HRESULT TxGetBackStyle(TXTBACKSTYLE* style) override;
    HRESULT TxGetMaxLength(DWORD* length) override;
    HRESULT TxGetScrollBars(DWORD* scrollBars) override;
    HRESULT TxGetPasswordChar(WCHAR* ch) override;
    HRESULT TxGetAcceleratorPos(LONG* pos) override;
    HRESULT TxGetExtent(SIZE* extent) override;
    HRESULT OnTxCharFormatChange(const CHARFORMAT2W* format) override;
    HRESULT OnTxParaFormatChange(const PARAFORMAT2* format) override;
    HRESULT TxGetPropertyBits(DWORD mask, DWORD* bits) override;
    HRESULT TxNotify(DWORD notify, void* data) override;
    HIMC TxImmGetContext() override;
    void TxImmReleaseContext(HIMC context) override;
    HRESULT TxGetSelectionBarWidth(LONG* width) override;

private:
    ~CDxTextHost() override;
    HWND HostHwnd() const;

    LONG m_refs = 0;
    BOOL m_active = FALSE;
    ITextServices* m_services = nullptr;
    CDxRichEdit* m_owner = nullptr;
};

} // namespace ZeDiruvu
