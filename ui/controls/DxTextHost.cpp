/*
 * Connects the rich edit to a windowless text engine. Init obtains the engine's services object
 * through a replaceable creation entry, and the engine then calls back through the Tx methods.
 * These forward to the owning edit, or to the container it sits in, and refuse or do nothing while
 * a link they need is missing. Formats, limits and flags are read from the edit's own fields at
 * the time of the call, so no copy here can go stale. The host is reference counted and gives up
 * the services when it is destroyed.
 */
#include <ui/controls/DxTextHost.h>

#include <ui/controls/DxRichEdit.h>

#include <ui/core/resources/DxSystem.h>

#include <platform/gdi.h>
#include <platform/user_display.h>

namespace ZeDiruvu {

namespace {

// Falls back to 96 dpi for a null DC or a reading of zero or less, so the pixel to HIMETRIC
// conversions keep a positive divisor.
int Resolution(HDC dc, int index) {
    int dpi = dc ? GetDeviceCaps(dc, index) : 0;
    return dpi > 0 ? dpi : 96;
}

HRESULT CreatePlatformTextServices(void* outer, void* textHost, void** services) {
    if (!services)
        return E_POINTER;
    // Starts as null so that a failed creation hands back null rather than an undefined pointer.
    ITextUnknown* unknown = nullptr;
    HRESULT hr = CreateTextServices(static_cast<ITextUnknown*>(outer),
                                    static_cast<ITextHost*>(textHost), &unknown);
    *services = unknown;
    return hr;
}

PDxCreateTextServices g_entry = nullptr;

// The bar masks of the panel for an SB_ bar code.
DWORD PanelBars(INT bar) {
    // An unknown code gives an empty mask, so the panel is asked to change no bar.
    switch (bar) {
    case SB_HORZ:
        return DXSB_HORZ;
    case SB_VERT:
        return DXSB_VERT;
    case 3: // SB_BOTH
        return DXSB_HORZ | DXSB_VERT;
    default:
        return 0;
    }
}

} // namespace

// At 96 dpi, 10 pixels are 10 * 2540 / 96 = 264.6, rounded to 265 HIMETRIC; converting 265 back
// gives 10.02, rounded to 10.
int DxPixelToHimetricX(HDC dc, int pixels) {
    return MulDiv(pixels, 2540, Resolution(dc, LOGPIXELSX));
}
int DxPixelToHimetricY(HDC dc, int pixels) {
    return MulDiv(pixels, 2540, Resolution(dc, LOGPIXELSY));
}
int DxHimetricToPixelX(HDC dc, int himetric) {
    return MulDiv(himetric, Resolution(dc, LOGPIXELSX), 2540);
}
int DxHimetricToPixelY(HDC dc, int himetric) {
    return MulDiv(himetric, Resolution(dc, LOGPIXELSY), 2540);
}

PDxCreateTextServices DxTextServicesEntry() {
    if (g_entry)
        return g_entry;
    // The entry is looked up on each call, so a change of override or system entry affects only
    // hosts initialised afterwards.
    if (CDxSystem* system = CDxSystem::GetInstance(); system && system->GetTextServicesEntry())
        return reinterpret_cast<PDxCreateTextServices>(system->GetTextServicesEntry());
    return &CreatePlatformTextServices;
}

void DxSetTextServicesEntry(PDxCreateTextServices entry) {
    g_entry = entry;
}

CDxTextHost::~CDxTextHost() {
    // This is the reference that QueryInterface added in Init.
    if (m_services)
        m_services->Release();
}

BOOL CDxTextHost::Init(CDxRichEdit* owner) {
    // Set before creation, so a callback made while the services are being created already finds
    // its owner.
    m_owner = owner;
    void* created = nullptr;
    PDxCreateTextServices entry = DxTextServicesEntry();
    if (!entry || entry(nullptr, static_cast<ITextHost*>(this), &created) < 0 || !created)
        return FALSE;
    auto* unknown = static_cast<ITextUnknown*>(created);
    void* services = nullptr;
    // The typed interface must be obtained before the first reference is dropped; otherwise the
    // Release below could destroy the object. Afterwards m_services holds the one reference left
    // to this class.
    HRESULT hr = unknown->QueryInterface(TextInterface::TextServices, &services);
    unknown->Release();
    m_services = hr == S_OK ? static_cast<ITextServices*>(services) : nullptr;
    return m_services != nullptr;
}

HWND CDxTextHost::HostHwnd() const {
    CDxContainer* container = m_owner ? m_owner->GetContainer() : nullptr;
    return container ? container->GetHwnd() : nullptr;
}

// ---- ITextUnknown

HRESULT CDxTextHost::QueryInterface(TextInterface id, void** object) {
    if (!object)
        return E_POINTER;
    if (id == TextInterface::Unknown || id == TextInterface::TextHost) {
        // The caller receives its own reference and has to release it.
        AddRef();
        *object = static_cast<ITextHost*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG CDxTextHost::AddRef() {
    return static_cast<ULONG>(++m_refs);
}

// The count starts at 0, so the creator must call AddRef before anything can take and drop a
// reference; a temporary pair would otherwise bring it back to 0 and delete the host.
ULONG CDxTextHost::Release() {
    // Kept in a local because the member no longer exists after the delete.
    LONG count = --m_refs;
    if (count == 0)
        delete this;
    return static_cast<ULONG>(count);
}

// ---- Device contexts, scroll bars, invalidation

HDC CDxTextHost::TxGetDC() {
    // This DC belongs to the whole screen, not to the host window, which is why TxReleaseDC also
    // passes a null window.
    return ::GetDC(nullptr);
}

INT CDxTextHost::TxReleaseDC(HDC dc) {
    return ::ReleaseDC(nullptr, dc);
}

BOOL CDxTextHost::TxShowScrollBar(INT bar, BOOL show) {
    if (!m_owner)
        return FALSE;
    // The repaint timer is started with an interval of 40 whether the bar is being shown or
    // hidden.
    m_owner->SetTimer(CDxRichEdit::kScrollRepaintTimer, 40);
    return m_owner->ShowScrollBar(PanelBars(bar), show);
}

BOOL CDxTextHost::TxEnableScrollBar(INT bars, INT arrows) {
    if (!m_owner)
        return FALSE;
    // The panel has one enabled state per bar, so disabling even a single arrow disables the whole
    // bar.
    return m_owner->EnableScrollBar(PanelBars(bars), arrows == ESB_ENABLE_BOTH);
}

BOOL CDxTextHost::TxSetScrollRange(INT bar, LONG minPos, INT maxPos, BOOL redraw) {
    if (!m_owner)
        return FALSE;
    // Any code other than SB_HORZ selects the vertical bar.
    return m_owner->SetScrollRange(bar != SB_HORZ, static_cast<int>(minPos), maxPos, redraw);
}

BOOL CDxTextHost::TxSetScrollPos(INT bar, INT pos, BOOL redraw) {
    if (!m_owner)
        return FALSE;
    // Moving the bar can lead back into this method. The flag makes such a nested call report
    // success without moving anything, which ends the loop.
    if (m_owner->m_flags & DXRE_SCROLLSYNC)
        return TRUE;
    m_owner->m_flags |= DXRE_SCROLLSYNC;
    BOOL done = m_owner->SetScrollPos(bar != SB_HORZ, pos, redraw);
    m_owner->m_flags &= ~DXRE_SCROLLSYNC;
    return done;
}

void CDxTextHost::TxInvalidateRect(LPCRECT rect, BOOL) {
    if (!m_owner)
        return;
    // A null rectangle stands for the whole edit. The erase argument is ignored.
    if (rect)
        m_owner->InvalidateRect(rect);
    else
        m_owner->Invalidate();
}

void CDxTextHost::TxViewChange(BOOL update) {
    if (!update || !m_owner)
        return;
    if (CDxContainer* container = m_owner->GetContainer())
        container->UpdateWindow();
}

// No pixels are moved: the whole edit is repainted instead, and the update region and rectangle
// are left untouched.
void CDxTextHost::TxScrollWindowEx(INT, INT, LPCRECT, LPCRECT, HRGN, LPRECT, UINT) {
    if (m_owner)
        m_owner->Invalidate();
}

// ---- Caret, timers, capture, focus, cursor

BOOL CDxTextHost::TxCreateCaret(HBITMAP bitmap, INT width, INT height) {
    CDxContainer* container = m_owner ? m_owner->GetContainer() : nullptr;
    if (!container)
        return FALSE;
    container->CreateCaret(bitmap, width, height);
    return TRUE;
}

BOOL CDxTextHost::TxShowCaret(BOOL show) {
    CDxContainer* container = m_owner ? m_owner->GetContainer() : nullptr;
    // An inactive host may still hide the caret, but it may show it only between activation and
    // deactivation.
    if ((show && !m_active) || !container)
        return FALSE;
    container->ShowCaret(show);
    return TRUE;
}

BOOL CDxTextHost::TxSetCaretPos(INT x, INT y) {
    CDxContainer* container = m_owner ? m_owner->GetContainer() : nullptr;
    if (!container)
        return FALSE;
    container->SetCaretPos(x, y);
    return TRUE;
}

BOOL CDxTextHost::TxSetTimer(UINT id, UINT timeout) {
    return m_owner ? m_owner->SetTimerEx(id, timeout) : FALSE;
}

void CDxTextHost::TxKillTimer(UINT id) {
    if (m_owner)
        m_owner->KillTimerEx(id);
}

void CDxTextHost::TxSetCapture(BOOL capture) {
    if (!m_owner)
        return;
    if (capture)
        m_owner->SetCapture();
    else
        m_owner->ReleaseCapture();
}

void CDxTextHost::TxSetFocus() {
    if (m_owner)
        m_owner->SetFocus();
}

void CDxTextHost::TxSetCursor(HCURSOR cursor, BOOL text) {
    // The engine asks for "the text cursor" with no handle: the I-beam.
    if (!cursor && text)
        cursor = LoadCursorW(nullptr, IDC_IBEAM);
    ::SetCursor(cursor);
}

BOOL CDxTextHost::TxScreenToClient(LPPOINT point) {
    HWND hwnd = HostHwnd();
    return hwnd && point ? ::ScreenToClient(hwnd, point) : FALSE;
}

BOOL CDxTextHost::TxClientToScreen(LPPOINT point) {
    HWND hwnd = HostHwnd();
    return hwnd && point ? ::ClientToScreen(hwnd, point) : FALSE;
}

HRESULT CDxTextHost::TxActivate(LONG* oldState) {
    // The previous state is reported before it is overwritten.
    if (oldState)
        *oldState = m_active;
    m_active = TRUE;
    return S_OK;
}

HRESULT CDxTextHost::TxDeactivate(LONG) {
    m_active = FALSE;
    return S_OK;
}

// ---- What the edit holds

HRESULT CDxTextHost::TxGetClientRect(LPRECT rect) {
    if (!rect || !m_owner)
        return E_INVALIDARG;
    m_owner->GetClientRect(rect);
    return S_OK;
}

HRESULT CDxTextHost::TxGetViewInset(LPRECT inset) {
    if (!inset || !m_owner)
        return E_INVALIDARG;
    *inset = m_owner->m_viewInset;
    return S_OK;
}

HRESULT CDxTextHost::TxGetCharFormat(const CHARFORMAT2W** format) {
    // The engine gets a pointer to the edit's own structure, not a copy. It is valid only while
    // the edit lives, and later changes to the format show through it. TxGetParaFormat works the
    // same way.
    if (!format || !m_owner)
        return E_INVALIDARG;
    *format = &m_owner->m_charFormat;
    return S_OK;
}

HRESULT CDxTextHost::TxGetParaFormat(const PARAFORMAT2** format) {
    if (!format || !m_owner)
        return E_INVALIDARG;
    *format = &m_owner->m_paraFormat;
    return S_OK;
}

COLORREF CDxTextHost::TxGetSysColor(int index) {
    return GetSysColor(index);
}

HRESULT CDxTextHost::TxGetBackStyle(TXTBACKSTYLE* style) {
    if (!style || !m_owner)
        return E_INVALIDARG;
    *style = (m_owner->m_flags & DXRE_TRANSPARENT) ? TXTBACK_TRANSPARENT : TXTBACK_OPAQUE;
    return S_OK;
}

HRESULT CDxTextHost::TxGetMaxLength(DWORD* length) {
    if (!length || !m_owner)
        return E_INVALIDARG;
    *length = m_owner->m_limit;
    return S_OK;
}

// Only the scrolling bits of the edit style are passed on; other style bits are masked out.
HRESULT CDxTextHost::TxGetScrollBars(DWORD* scrollBars) {
    if (!scrollBars || !m_owner)
        return E_INVALIDARG;
    *scrollBars = m_owner->m_editStyle &
                  (WS_VSCROLL | WS_HSCROLL | ES_AUTOVSCROLL | ES_AUTOHSCROLL | ES_DISABLENOSCROLL);
    return S_OK;
}

HRESULT CDxTextHost::TxGetPasswordChar(WCHAR* ch) {
    if (!ch || !m_owner)
        return E_INVALIDARG;
    *ch = m_owner->m_passwordChar;
    return S_OK;
}

HRESULT CDxTextHost::TxGetAcceleratorPos(LONG* pos) {
    if (!pos || !m_owner)
        return E_INVALIDARG;
    *pos = m_owner->m_acceleratorPos;
    return S_OK;
}

HRESULT CDxTextHost::TxGetExtent(SIZE* extent) {
    if (!extent || !m_owner)
        return E_INVALIDARG;
    *extent = m_owner->m_extent;
    return S_OK;
}

// S_FALSE reports that the change was not applied: the edit's stored format stays as it is. The
// paragraph version below does the same.
HRESULT CDxTextHost::OnTxCharFormatChange(const CHARFORMAT2W*) {
    return S_FALSE;
}

HRESULT CDxTextHost::OnTxParaFormatChange(const PARAFORMAT2*) {
    return S_FALSE;
}

// Bits outside the mask come back as 0, which says nothing about their real state.
HRESULT CDxTextHost::TxGetPropertyBits(DWORD mask, DWORD* bits) {
    if (!bits || !m_owner)
        return E_INVALIDARG;
    *bits = m_owner->BuildPropertyBits() & mask;
    return S_OK;
}

HRESULT CDxTextHost::TxNotify(DWORD notify, void* data) {
    // Resize requests are answered with success but never reach the edit.
    if (notify == EN_REQUESTRESIZE || !m_owner)
        return S_OK;
    return static_cast<HRESULT>(m_owner->OnTxNotify(notify, data));
}

// Input methods reach the edit as typed characters from the display backend, which places the
// candidate window at the container's caret: there is no input context to hand out.
HIMC CDxTextHost::TxImmGetContext() {
    return nullptr;
}

void CDxTextHost::TxImmReleaseContext(HIMC) {}

// A width of 0 means no selection bar, and the answer needs no owner.
HRESULT CDxTextHost::TxGetSelectionBarWidth(LONG* width) {
    if (!width)
        return E_INVALIDARG;
    *width = 0;
    return S_OK;
}

} // namespace ZeDiruvu
