// An ITextHost for tests: a fixed client rectangle and properties, recording the callbacks the
// engine makes (notifications, scroll bars, caret, capture).
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "platform/textserv.h"

// Stands in for the window around a text engine: it answers the engine's questions from plain
// public fields and writes down what the engine tells it. Most callbacks with a visible effect go
// through Record into one list in call order, which tests search with Count and Last; notification
// codes and selection ranges have lists of their own. Tests change the settings directly and call
// Clear after their setup, so that only the calls under test remain. In each entry a and b hold
// the two arguments the callback chose to keep.
struct HostCall {
    std::string name;
    int a = 0;
    int b = 0;
};

class ScriptedHost : public ITextHost {
public:
    ScriptedHost() {
        charFormat.cbSize = sizeof(CHARFORMAT2W);
        charFormat.dwMask = CFM_SIZE | CFM_FACE | CFM_COLOR;
        charFormat.dwEffects = CFE_AUTOCOLOR;
        // Heights are in twips, 20 to a point, so 180 is 9 points.
        charFormat.yHeight = 180;
        std::wcscpy(charFormat.szFaceName, L"Tahoma");
        paraFormat.cbSize = sizeof(PARAFORMAT2);
        paraFormat.wAlignment = PFA_LEFT;
    }

    // Settings the engine reads.
    RECT client{0, 0, 200, 100};
    // Multiline and wrapping by default. Tests for a single line set this to 0 and then make a new
    // engine.
    DWORD bits = TXTBIT_MULTILINE | TXTBIT_WORDWRAP;
    DWORD maxLength = 32767;
    DWORD scrollBars = WS_VSCROLL | WS_HSCROLL | ES_AUTOVSCROLL | ES_AUTOHSCROLL;
    WCHAR passwordChar = L'*';
    CHARFORMAT2W charFormat{};
    PARAFORMAT2 paraFormat{};

    // What it was told.
    std::vector<HostCall> calls;
    std::vector<DWORD> notifications;
    // The ranges from EN_SELCHANGE only, while notifications holds the codes of all kinds. A range
    // is copied out, because the engine's structure need not outlive the callback.
    std::vector<CHARRANGE> selChanges;

    // Empties the three records but leaves the settings and the invalidations counter as they are.
    void Clear() {
        calls.clear();
        notifications.clear();
        selChanges.clear();
    }
    int Count(const std::string& name) const {
        int n = 0;
        for (const HostCall& call : calls) {
            n += call.name == name ? 1 : 0;
        }
        return n;
    }
    // Searches from the end, so the newest call of that name wins. The pointer goes into calls:
    // the next recorded call or Clear can make it dangle, so read it before sending more messages.
    // Null means there was no such call.
    const HostCall* Last(const std::string& name) const {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
            if (it->name == name) {
                return &*it;
            }
        }
        return nullptr;
    }

    HRESULT QueryInterface(TextInterface id, void** object) override {
        if (id == TextInterface::TextHost || id == TextInterface::Unknown) {
            *object = this;
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The host is a plain member of the fixture, so references are not counted and Release never
    // deletes it.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }

    HDC TxGetDC() override { return GetDC(nullptr); }
    INT TxReleaseDC(HDC dc) override { return ReleaseDC(nullptr, dc); }
    BOOL TxShowScrollBar(INT bar, BOOL show) override { return Record("ShowScrollBar", bar, show); }
    BOOL TxEnableScrollBar(INT bar, INT arrows) override {
        return Record("EnableScrollBar", bar, arrows);
    }
    // Keeps the bar and the upper end of the range; the lower end and the redraw flag are dropped.
    BOOL TxSetScrollRange(INT bar, LONG, INT maxPos, BOOL) override {
        return Record("SetScrollRange", bar, maxPos);
    }
    BOOL TxSetScrollPos(INT bar, INT pos, BOOL) override {
        return Record("SetScrollPos", bar, pos);
    }
    void TxInvalidateRect(LPCRECT, BOOL) override { ++invalidations; }
    void TxViewChange(BOOL) override {}
    BOOL TxCreateCaret(HBITMAP, INT width, INT height) override {
        return Record("CreateCaret", width, height);
    }
    BOOL TxShowCaret(BOOL show) override { return Record("ShowCaret", show, 0); }
    BOOL TxSetCaretPos(INT x, INT y) override { return Record("SetCaretPos", x, y); }
    BOOL TxSetTimer(UINT id, UINT timeout) override {
        return Record("SetTimer", static_cast<int>(id), static_cast<int>(timeout));
    }
    void TxKillTimer(UINT id) override { Record("KillTimer", static_cast<int>(id), 0); }
    void TxScrollWindowEx(INT, INT, LPCRECT, LPCRECT, HRGN, LPRECT, UINT) override {}
    void TxSetCapture(BOOL capture) override { Record("SetCapture", capture, 0); }
    void TxSetFocus() override { Record("SetFocus", 0, 0); }
    void TxSetCursor(HCURSOR, BOOL) override {}
    // Leaves the point unchanged and reports success, so client and screen coordinates coincide
    // for the engine.
    BOOL TxScreenToClient(LPPOINT) override { return TRUE; }
    BOOL TxClientToScreen(LPPOINT) override { return TRUE; }
    HRESULT TxActivate(LONG*) override { return S_OK; }
    HRESULT TxDeactivate(LONG) override { return S_OK; }
    HRESULT TxGetClientRect(LPRECT rect) override {
        *rect = client;
        return S_OK;
    }
    HRESULT TxGetViewInset(LPRECT inset) override {
        *inset = {0, 0, 0, 0};
        return S_OK;
    }
    // Hands out the address of the host's own field, not a copy, so the format stays valid as long
    // as the host does, and a change to the field shows through a pointer the engine kept.
    HRESULT TxGetCharFormat(const CHARFORMAT2W** format) override {
        *format = &charFormat;
        return S_OK;
    }
    HRESULT TxGetParaFormat(const PARAFORMAT2** format) override {
        *format = &paraFormat;
        return S_OK;
    }
    COLORREF TxGetSysColor(int index) override { return GetSysColor(index); }
    HRESULT TxGetBackStyle(TXTBACKSTYLE* style) override {
        *style = TXTBACK_OPAQUE;
        return S_OK;
    }
    HRESULT TxGetMaxLength(DWORD* length) override {
        *length = maxLength;
        return S_OK;
    }
    HRESULT TxGetScrollBars(DWORD* bars) override {
        *bars = scrollBars;
        return S_OK;
    }
    HRESULT TxGetPasswordChar(WCHAR* ch) override {
        *ch = passwordChar;
        return S_OK;
    }
    // -1 says that there is no accelerator character to underline.
    HRESULT TxGetAcceleratorPos(LONG* pos) override {
        *pos = -1;
        return S_OK;
    }
    HRESULT TxGetExtent(SIZE*) override { return E_NOTIMPL; }
    HRESULT OnTxCharFormatChange(const CHARFORMAT2W*) override { return S_OK; }
    HRESULT OnTxParaFormatChange(const PARAFORMAT2*) override { return S_OK; }
    // Only the bits asked for are answered. With the default bits, a mask of TXTBIT_MULTILINE
    // alone gives that bit and leaves TXTBIT_WORDWRAP out.
    HRESULT TxGetPropertyBits(DWORD mask, DWORD* out) override {
        *out = bits & mask;
        return S_OK;
    }
    // The code is stored whether or not data comes with it; a range needs both the EN_SELCHANGE
    // code and a structure to read it from.
    HRESULT TxNotify(DWORD code, void* data) override {
        notifications.push_back(code);
        if (code == EN_SELCHANGE && data != nullptr) {
            selChanges.push_back(static_cast<SELCHANGE*>(data)->chrg);
        }
        return S_OK;
    }
    HIMC TxImmGetContext() override { return nullptr; }
    void TxImmReleaseContext(HIMC) override {}
    HRESULT TxGetSelectionBarWidth(LONG* width) override {
        *width = 0;
        return S_OK;
    }

    int invalidations = 0;

private:
    // Returns TRUE so that a callback can record and report success in one statement; the engine
    // never sees a scroll bar, caret or timer call fail.
    BOOL Record(const char* name, int a, int b) {
        calls.push_back({name, a, b});
        return TRUE;
    }
};
