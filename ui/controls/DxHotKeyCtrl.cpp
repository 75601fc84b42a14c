/*
 * Turns key messages into a stored accelerator and draws it as text. ProcessMessage routes presses
 * to OnHotKeyDown, which starts a capture, stores named keys and has UpdateModifiers read Shift,
 * Ctrl and Alt from the keyboard; OnHotKeyUp decides when the capture is over. m_capturing ties
 * the two together. The combination lives in the CDxAccelerator base, so painting and caret
 * placement both ask it for the text. CopyFont keeps a private font for measuring outside
 * WM_PAINT, renewed when WM_SETFONT arrives.
 */
#include <ui/controls/DxHotKeyCtrl.h>

#include <ui/core/DxValues.h>
#include <ui/core/resources/DxAlpha.h>

#include <platform/gdi.h>
#include <platform/user_display.h>

#include <optional>

namespace ZeDiruvu {

namespace {

#ifndef WM_SETFONT
constexpr UINT WM_SETFONT = 0x0030;
#endif

bool Held(int key) {
    return (GetKeyState(key) & 0x8000) != 0;
}

// The rule bit of a modifier set (Shift 1, Ctrl 2, Alt 4).
constexpr WORD kRuleBits[8] = {DXHKCOMB_NONE, DXHKCOMB_S,  DXHKCOMB_C,  DXHKCOMB_SC,
                               DXHKCOMB_A,    DXHKCOMB_SA, DXHKCOMB_CA, DXHKCOMB_SCA};

} // namespace

CDxHotKeyCtrl::CDxHotKeyCtrl() {
    m_tabStop = TRUE;
}

CDxHotKeyCtrl::~CDxHotKeyCtrl() {
    if (m_font)
        DeleteObject(m_font);
}

// The hotkey and combkey attributes each replace one half of the combination and keep the other,
// so they may come in either order. The number is cut to 16 bits.
int CDxHotKeyCtrl::SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) {
    WORD number = static_cast<WORD>(DxParseInt(value));
    if (name == "invalidcomb")
        m_invalidComb = number;
    else if (name == "defcombkey")
        m_defCombKey = number;
    else if (name == "combkey")
        SetCombination(GetKey(), number);
    else if (name == "hotkey")
        SetCombination(number, GetModifiers());
    else
        return CDxWindow::SetAttribute(name, value, loading);
    return DX_ATTR_TAKEN;
}

// Assigns only the accelerator part of the object. Neither the caret nor the picture follows, so a
// caller changing a visible field also needs UpdateCaretPos and Invalidate.
void CDxHotKeyCtrl::SetCombination(WORD key, WORD modifiers) {
    static_cast<CDxAccelerator&>(*this) =
        CDxAccelerator(key, (modifiers & DXACCEL_CTRL) != 0, (modifiers & DXACCEL_ALT) != 0,
                       (modifiers & DXACCEL_SHIFT) != 0);
}

void CDxHotKeyCtrl::SetRules(WORD invalidComb, WORD defCombKey) {
    m_invalidComb = invalidComb;
    m_defCombKey = defCombKey;
}

void CDxHotKeyCtrl::SetHotKey(WORD key, WORD modifiers) {
    SetCombination(key, modifiers);
    UpdateCaretPos();
    Invalidate();
}

void CDxHotKeyCtrl::GetHotKey(WORD* key, WORD* modifiers) const {
    if (key)
        *key = GetKey();
    if (modifiers)
        *modifiers = GetModifiers();
}

void CDxHotKeyCtrl::UpdateModifiers() {
    WORD modifiers = 0;
    if (Held(VK_SHIFT))
        modifiers |= DXACCEL_SHIFT;
    if (Held(VK_CONTROL))
        modifiers |= DXACCEL_CTRL;
    if (Held(VK_MENU))
        modifiers |= DXACCEL_ALT;
    // The set indexes the table: Shift+Ctrl is 1 + 2 = 3, which selects DXHKCOMB_SC. With the
    // initial rules an empty set gives index 0, matches DXHKCOMB_NONE and becomes Ctrl. The
    // replacement itself is not tested against the rules.
    if (m_invalidComb & kRuleBits[modifiers])
        modifiers = m_defCombKey;
    SetCombination(GetKey(), modifiers);
}

void CDxHotKeyCtrl::UpdateCaretPos() {
    if (!m_container)
        return;
    HWND hwnd = m_container->GetHwnd();
    HDC dc = ::GetDC(hwnd);
    if (!dc)
        return;
    HGDIOBJ previous = m_font ? SelectObject(dc, m_font) : nullptr;
    CStringW text = CDxAccelerator::GetText();
    SIZE extent{0, 0};
    GetTextExtentPoint32W(dc, text.GetString(), text.GetLength(), &extent);
    if (previous)
        SelectObject(dc, previous);
    ::ReleaseDC(hwnd, dc);
    RECT client;
    GetClientRect(&client);
    // The 2 matches the indent OnHotKeyPaint gives the text. With client.left 10 and a text 40
    // wide the caret stands at 52; a text 16 high in a client 20 high puts it 2 below the top.
    m_container->SetCaretPos(client.left + extent.cx + 2,
                             client.top + (client.bottom - client.top - extent.cy) / 2);
}

// Clones the font that is current once SetupDC has prepared the DC, so m_font stays valid after
// the DC is restored and released. If the font cannot be read, the earlier copy is kept.
void CDxHotKeyCtrl::CopyFont() {
    HDC dc = GetDC(nullptr, DXDC_NOCLIP, TRUE);
    if (!dc)
        return;
    CDxDCState state;
    SetupDC(dc, &state);
    LOGFONTW logFont{};
    if (GetObjectW(GetCurrentObject(dc, OBJ_FONT), sizeof logFont, &logFont)) {
        if (m_font)
            DeleteObject(m_font);
        m_font = CreateFontIndirectW(&logFont);
    }
    RestoreDCState(dc, state);
    ReleaseDC(dc);
}

BOOL CDxHotKeyCtrl::ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    std::optional<LRESULT> answer;
    switch (message) {
    case WM_CREATE:
        answer = OnHotKeyCreate();
        break;
    case WM_PAINT:
        answer = OnHotKeyPaint(reinterpret_cast<HDC>(wParam));
        break;
    case WM_LBUTTONDOWN:
        OnLButtonDown(wParam, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        if (m_container)
            m_container->SetFocus(m_handle);
        answer = 0;
        break;
    case WM_SETFOCUS:
        answer = OnHotKeySetFocus();
        break;
    case WM_KILLFOCUS:
        if (m_container)
            m_container->ShowCaret(FALSE);
        answer = 0;
        break;
    case WM_SETFONT:
        // The text is measured in the window's font: follow a later change of it.
        CopyFont();
        answer = 0;
        break;
    case WM_KEYDOWN:
        answer = OnHotKeyDown(static_cast<UINT>(wParam));
        break;
    case WM_KEYUP:
        answer = OnHotKeyUp(static_cast<UINT>(wParam));
        break;
    case WM_SYSKEYDOWN:
        // Without Alt held, as for F10 alone, the message stays unanswered and goes to the base
        // class.
        if (Held(VK_MENU))
            answer = OnHotKeyDown(static_cast<UINT>(wParam));
        break;
    case WM_SYSKEYUP:
        if (wParam == VK_MENU || Held(VK_MENU))
            answer = OnHotKeyUp(static_cast<UINT>(wParam));
        break;
    default:
        break;
    }
    if (answer) {
        m_msgHandled = TRUE;
        *result = *answer;
        return TRUE;
    }
    return CDxWindow::ProcessMessage(message, wParam, lParam, result);
}

LRESULT CDxHotKeyCtrl::OnHotKeyCreate() {
    LRESULT created = OnCreate();
    if (created != 0)
        return created;
    CopyFont();
    return 0;
}

LRESULT CDxHotKeyCtrl::OnHotKeyPaint(HDC dc) {
    if (!dc)
        return 0;
    CDxDCState state;
    SetupDC(dc, &state);
    RECT rect;
    GetClientRect(&rect);
    OffsetRect(&rect, 2, 0);
    std::optional<CDxAlphaGuard> alpha;
    if (m_container && m_container->IsLayered())
        alpha.emplace(dc, rect);
    CStringW text = CDxAccelerator::GetText();
    DrawTextW(dc, text.GetString(), text.GetLength(), &rect, DT_SINGLELINE | DT_VCENTER);
    alpha.reset();
    RestoreDCState(dc, state);
    return 0;
}

LRESULT CDxHotKeyCtrl::OnHotKeySetFocus() {
    if (!m_container)
        return 0;
    HWND hwnd = m_container->GetHwnd();
    int height = 16;
    if (HDC dc = ::GetDC(hwnd)) {
        HGDIOBJ previous = m_font ? SelectObject(dc, m_font) : nullptr;
        SIZE size{0, 0};
        if (GetTextExtentPoint32W(dc, L"A", 1, &size) && size.cy > 0)
            height = size.cy;
        if (previous)
            SelectObject(dc, previous);
        ::ReleaseDC(hwnd, dc);
    }
    m_container->CreateCaret(nullptr, 1, height);
    UpdateCaretPos();
    m_container->ShowCaret(TRUE);
    return 0;
}

LRESULT CDxHotKeyCtrl::OnHotKeyDown(UINT key) {
    if (!m_capturing) {
        m_capturing = TRUE;
        // Drops the key of the previous capture. The modifiers set here last only until
        // UpdateModifiers below reads the keyboard.
        SetCombination(0, m_defCombKey);
    }
    if (!CDxAccelerator::GetKeyName(key).IsEmpty())
        SetCombination(static_cast<WORD>(key), GetModifiers());
    UpdateModifiers();
    UpdateCaretPos();
    Invalidate();
    return 0;
}

LRESULT CDxHotKeyCtrl::OnHotKeyUp(UINT key) {
    if (!m_capturing)
        return 0;
    // Releasing the stored key ends the capture and freezes the modifiers. After Ctrl+Alt+S,
    // letting go of S first keeps the whole combination, because the later releases of Ctrl and
    // Alt return at the test above.
    if (key == GetKey()) {
        m_capturing = FALSE;
        return 0;
    }
    // The modifiers were let go before a key was stored: the capture ends, and UpdateModifiers
    // applies the rules to the now empty set.
    if (GetKey() == 0 && !Held(VK_SHIFT) && !Held(VK_MENU) && !Held(VK_CONTROL)) {
        m_capturing = FALSE;
        UpdateModifiers();
        UpdateCaretPos();
        Invalidate();
        return 0;
    }
    if (key == VK_SHIFT || key == VK_CONTROL || key == VK_MENU) {
        UpdateModifiers();
        UpdateCaretPos();
        Invalidate();
    }
    return 0;
}

} // namespace ZeDiruvu
