// Random key, character, mouse, scroll, clipboard, undo and input-method sequences into a
// multi-line edit engine. After every step the engine's invariants must hold: the selection is
// inside the text and on character boundaries (never between CR and LF), every line break is
// CR LF, the reported length is the text's, and line numbers map back to their starts.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tests/platform/textservices/offscreen_env.h"
#include "tests/platform/textservices/scripted_host.h"

namespace {

constexpr wchar_t kChars[] = {L'a', L'Z', L' ', L'\t', L'\r',  L'\n',
                              0x08, 0x7F, L'1', L'.',  0x4E2D, 0x01};
constexpr UINT kKeys[] = {VK_LEFT,   VK_RIGHT,  VK_UP, VK_DOWN, VK_HOME, VK_END, VK_PRIOR, VK_NEXT,
                          VK_DELETE, VK_INSERT, 'A',   'C',     'V',     'X',    'Z',      'Y'};
// The lone CR and LF entries test line-break handling, since Check accepts a break only as a CR LF
// pair.
const wchar_t* const kStrings[] = {
    L"", L"x", L"ab\r\ncd", L"\n\n", L"\r", L"one two three four five six", L"\r\n"};

// The status of TxSendMessage is dropped and only the message's result is returned; it is 0 if the
// engine writes none.
LRESULT Send(ITextServices* services, UINT msg, WPARAM wparam = 0, LPARAM lparam = 0) {
    LRESULT result = 0;
    services->TxSendMessage(msg, wparam, lparam, &result);
    return result;
}

// Uses only the engine's public calls and compares their answers with the text from TxGetText, so
// it can run after any step. It aborts on the first mismatch.
void Check(ITextServices* services) {
    std::wstring text;
    services->TxGetText(&text);
    const auto length = static_cast<int>(text.size());
    if (Send(services, WM_GETTEXTLENGTH) != length) {
        std::abort();
    }
    for (int i = 0; i < length; ++i) {
        if (text[i] == L'\r' && (i + 1 >= length || text[i + 1] != L'\n')) {
            std::abort();
        }
        if (text[i] == L'\n' && (i == 0 || text[i - 1] != L'\r')) {
            std::abort();
        }
    }
    DWORD start = 0;
    DWORD end = 0;
    // The selection is taken through the two pointers because the packed return value has only 16
    // bits for each end.
    Send(services, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    if (start > end || static_cast<int>(end) > length) {
        std::abort();
    }
    for (DWORD pos : {start, end}) {
        // In "ab\r\ncd" position 3 follows the CR and aborts. The bounds skip position 0, which
        // has no character before it.
        if (pos > 0 && static_cast<int>(pos) < length && text[pos - 1] == L'\r') {
            std::abort(); // between CR and LF
        }
        const LRESULT line = Send(services, EM_LINEFROMCHAR, pos);
        const LRESULT lineStart = Send(services, EM_LINEINDEX, static_cast<WPARAM>(line));
        if (line < 0 || lineStart < 0 || lineStart > static_cast<LRESULT>(pos)) {
            std::abort();
        }
    }
    // Even an empty text has one line. The last line may start exactly at the text's end: "\r\n"
    // has two lines and the second starts at 2, its length.
    const LRESULT lines = Send(services, EM_GETLINECOUNT);
    if (lines < 1 || Send(services, EM_LINEINDEX, static_cast<WPARAM>(lines - 1)) > length) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ScriptedHost host;
    // The same 120 by 60 is used for the bitmap and the drawing bounds at the end; change them
    // together.
    host.client = {0, 0, 120, 60};
    ITextUnknown* unknown = nullptr;
    if (CreateTextServices(nullptr, &host, &unknown) != S_OK) {
        std::abort();
    }
    void* object = nullptr;
    // QueryInterface adds a reference of its own, so the first one can be released at once while
    // services keeps the engine alive.
    unknown->QueryInterface(TextInterface::TextServices, &object);
    unknown->Release();
    auto* services = static_cast<ITextServices*>(object);
    unknown = nullptr;
    // This is a second reference to the engine, given back separately at the end.
    services->QueryInterface(TextInterface::TextInputMethod, &object);
    auto* ime = static_cast<ITextInputMethod*>(object);
    Send(services, EM_SETEVENTMASK, 0, ENM_CHANGE | ENM_SELCHANGE);
    Send(services, WM_SETFOCUS);

    size_t i = 0;
    auto next = [&]() -> unsigned { return i < size ? data[i++] : 0u; };
    // Each turn takes three bytes, so the cap allows at most 1366 steps. It bounds the cost, as
    // Check goes through the whole text every time.
    while (i < size && i < 4096) {
        const unsigned op = next() % 16;
        // Both operands are read even when the operation ignores them, so each step stays three
        // bytes long and changing one operation does not shift the ones after it.
        const unsigned a = next();
        const unsigned b = next();
        switch (op) {
        case 0:
        case 1:
            Send(services, WM_CHAR, static_cast<WPARAM>(kChars[a % std::size(kChars)]));
            break;
        case 2:
            Send(services, WM_KEYDOWN, kKeys[a % std::size(kKeys)]);
            Send(services, WM_KEYUP, kKeys[a % std::size(kKeys)]);
            break;
        case 3:
            // Shift and Control go down and up in separate steps, so other keys and clicks can
            // come in between.
            Send(services, (b & 1) ? WM_KEYDOWN : WM_KEYUP, (a & 1) ? VK_SHIFT : VK_CONTROL);
            break;
        case 4:
            // Both ends run from -8 to 247, which covers negative, reversed and past-the-end
            // ranges.
            Send(services, EM_SETSEL, static_cast<WPARAM>(static_cast<int>(a) - 8),
                 static_cast<int>(b) - 8);
            break;
        case 5:
            Send(services, EM_REPLACESEL, b & 1,
                 reinterpret_cast<LPARAM>(kStrings[a % std::size(kStrings)]));
            break;
        case 6:
            Send(services, (a & 1) ? EM_UNDO : EM_REDO);
            break;
        case 7:
            Send(services, WM_SETTEXT, 0,
                 reinterpret_cast<LPARAM>(kStrings[a % std::size(kStrings)]));
            break;
        case 8: {
            const UINT messages[] = {WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP, WM_LBUTTONDBLCLK};
            // The high word is y, up to 89, and the low word is x, up to 149. With a at 130 and b
            // at 70 the point is (130, 70), outside the client area both ways.
            const LPARAM point = static_cast<LPARAM>(((b % 90) << 16) | (a % 150));
            Send(services, messages[(a ^ b) % 4], MK_LBUTTON, point);
            break;
        }
        case 9:
            Send(services, EM_LIMITTEXT, a % 40);
            break;
        case 10:
            // The composition may stay open over the following steps, so edits, undo and clicks
            // can arrive in the middle of it. The second argument runs from -2 to 5.
            ime->SetComposition(kStrings[a % std::size(kStrings)], static_cast<LONG>(b % 8) - 2);
            break;
        case 11:
            // Either call may also come when no composition was begun.
            if (a & 1) {
                ime->CommitComposition(kStrings[b % std::size(kStrings)]);
            } else {
                ime->CancelComposition();
            }
            break;
        case 12: {
            const UINT messages[] = {WM_COPY, WM_CUT, WM_PASTE, WM_CLEAR};
            Send(services, messages[a % 4]);
            break;
        }
        case 13:
            Send(services, (a & 1) ? WM_VSCROLL : WM_HSCROLL,
                 MAKEWPARAM(b % 9, static_cast<WORD>(a * 3)));
            break;
        case 14:
            Send(services, EM_SETPASSWORDCHAR, (a & 1) ? L'*' : 0);
            // A mask character changes only what is shown; Check goes on comparing the real text.
            break;
        case 15:
            // The host's bits are changed before the engine is notified, so that a query made
            // during the call sees the new value. The mask names only word wrap because multi-line
            // stays set in both cases.
            host.bits = (a & 1) ? (TXTBIT_MULTILINE | TXTBIT_WORDWRAP) : TXTBIT_MULTILINE;
            services->OnTxPropertyBitsChange(TXTBIT_WORDWRAP, host.bits);
            break;
        }
        Check(services);
    }
    // Draws once after the last step, so that whatever state the sequence left also goes through
    // layout and painting.
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 120, 60);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT bounds{0, 0, 120, 60};
    services->TxDraw(DVASPECT_CONTENT, 0, nullptr, nullptr, dc, nullptr, &bounds, nullptr, nullptr,
                     nullptr, 0, TXTVIEW_ACTIVE);
    // The old bitmap goes back first, because a bitmap still selected into a device context cannot
    // be deleted.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    // Both references are released while host is still in scope, since the engine was created with
    // a pointer to it.
    ime->Release();
    services->Release();
    return 0;
}
