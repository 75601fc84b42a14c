// Key and button state, mouse tracking, cursors, the system caret, and the text of typed keys
// that TranslateMessage turns into WM_CHAR.

#include "ThreadQueue.h"

#include <platform/display_backend.h>

#include <array>
#include <atomic>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

// Bit 0x80: down; bit 0x01: toggled (flips on each press).
std::array<std::atomic<uint8_t>, 256> g_keys{};

// Pending mouse tracking requests: flags holds the TME_HOVER and TME_LEAVE bits of a window,
// hoverTime the delay of its hover request. Both maps are guarded by lock and have to be updated
// together.
struct Tracking {
    std::mutex lock;
    std::unordered_map<HWND, DWORD> flags;
    std::unordered_map<HWND, DWORD> hoverTime;
};

// The object is never deleted, so it stays usable while the process shuts down.
Tracking& TheTracking() {
    static Tracking* tracking = new Tracking;
    return *tracking;
}

// The one caret of the process. A null hwnd means there is none, and pos and size then carry no
// meaning.
struct Caret {
    std::mutex lock;
    HWND hwnd = nullptr;
    POINT pos{};
    SIZE size{};
};

Caret& TheCaret() {
    static Caret* caret = new Caret;
    return *caret;
}

// CursorId accepts just these ids, which also limits what LoadCursorW can return.
const UINT kCursorIds[] = {32512, 32513, 32514, 32515, 32516, 32642, 32643,
                           32644, 32645, 32646, 32648, 32649, 32650, 32651};

std::atomic<HCURSOR> g_cursor{nullptr};

constexpr UINT kDefaultDoubleClickTime = 500;
std::atomic<UINT> g_doubleClickTime{kDefaultDoubleClickTime};

// Texts of the last key presses, per thread: TranslateMessage finds the one of its message
// (same window, message and parameters).
struct KeyText {
    MSG message;
    std::wstring text;
};
// Being thread-local, the records need no lock, but a text is found only if it was recorded on the
// thread that translates the message.
thread_local std::deque<KeyText> t_keyTexts;
// Bounds the queue when recorded keys are never translated: the oldest record makes room for the
// 65th.
constexpr size_t kKeptKeyTexts = 64;

// The time and cursor position of the messages are left out of the comparison.
bool SameKey(const MSG& a, const MSG& b) {
    return a.hwnd == b.hwnd && a.message == b.message && a.wParam == b.wParam &&
           a.lParam == b.lParam;
}

// Without a recorded text: the US layout's character, lower case unless Shift is down.
std::wstring FallbackText(const MSG& msg) {
    const auto* key = plat::FindVirtualKey(static_cast<UINT>(msg.wParam));
    // A key without a character, or one pressed with Control down, yields no text and so no
    // WM_CHAR.
    if (!key || !key->character || (GetKeyState(VK_CONTROL) & 0x8000))
        return {};
    wchar_t c = key->character;
    if (c >= L'A' && c <= L'Z' && !(GetKeyState(VK_SHIFT) & 0x8000))
        c = static_cast<wchar_t>(c - L'A' + L'a');
    return std::wstring(1, c);
}

} // namespace

namespace plat {

void SetKeyDown(int vk, bool down) {
    if (vk < 0 || vk > 255)
        return;
    uint8_t old = g_keys[vk].load();
    // The toggle bit flips only when the key was up, so auto-repeat does not disturb it. From 0x00
    // a press gives 0x81, a repeat keeps 0x81 and the release leaves 0x01; the next press gives
    // 0x80 and its release 0x00.
    uint8_t value = down ? static_cast<uint8_t>(0x80 | ((old & 0x80) ? old & 1 : (old ^ 1) & 1))
                         : static_cast<uint8_t>(old & 1);
    g_keys[vk].store(value);
}

// A leave request is good for one use: taking it removes the window's whole entry, including a
// pending hover request.
bool TakeMouseLeaveTracking(HWND hwnd) {
    Tracking& t = TheTracking();
    std::lock_guard lock(t.lock);
    auto it = t.flags.find(hwnd);
    if (it == t.flags.end() || !(it->second & TME_LEAVE))
        return false;
    t.flags.erase(it);
    t.hoverTime.erase(hwnd);
    return true;
}

DWORD HoverTrackingTime(HWND hwnd) {
    Tracking& t = TheTracking();
    std::lock_guard lock(t.lock);
    auto it = t.hoverTime.find(hwnd);
    // Zero tells the caller that no hover request is recorded for the window.
    return it == t.hoverTime.end() ? 0 : it->second;
}

void EndHoverTracking(HWND hwnd) {
    Tracking& t = TheTracking();
    std::lock_guard lock(t.lock);
    t.hoverTime.erase(hwnd);
    auto it = t.flags.find(hwnd);
    // Clears the hover bit and drops the entry only if nothing is left, so a leave request made
    // with it survives.
    if (it != t.flags.end() && !(it->second &= ~static_cast<DWORD>(TME_HOVER)))
        t.flags.erase(it);
}

// Either output may be null. The rectangle spans the size from the position: a 2x16 caret at (10,
// 20) gives (10, 20, 12, 36). A caret whose window is gone counts as none.
bool GetCaretRect(HWND* hwnd, RECT* rect) {
    Caret& c = TheCaret();
    std::lock_guard lock(c.lock);
    if (!c.hwnd || !IsWindow(c.hwnd))
        return false;
    if (hwnd)
        *hwnd = c.hwnd;
    if (rect)
        *rect = RECT{c.pos.x, c.pos.y, c.pos.x + c.size.cx, c.pos.y + c.size.cy};
    return true;
}

// A cursor handle is its numeric id cast to a pointer, so recognising one is a lookup in the
// table; 0 means it is not a known cursor.
UINT CursorId(HCURSOR cursor) {
    auto id = static_cast<UINT>(reinterpret_cast<uintptr_t>(cursor));
    for (UINT known : kCursorIds)
        if (known == id)
            return id;
    return 0;
}

void RecordKeyText(const MSG& keyMessage, const std::wstring& text) {
    if (t_keyTexts.size() >= kKeptKeyTexts)
        t_keyTexts.pop_front();
    t_keyTexts.push_back(KeyText{keyMessage, text});
}

} // namespace plat

SHORT GetKeyState(int vk) {
    if (vk < 0 || vk > 255)
        return 0;
    uint8_t v = g_keys[vk].load();
    // Bit 0x8000 is the sign bit of SHORT, so a key that is down reads as negative; down and
    // toggled together give 0x8001.
    return static_cast<SHORT>(((v & 0x80) ? 0x8000 : 0) | (v & 1));
}

SHORT GetAsyncKeyState(int vk) {
    // Reads the same table as GetKeyState but drops the toggle bit.
    return static_cast<SHORT>(GetKeyState(vk) & 0x8000);
}

UINT GetDoubleClickTime() {
    return g_doubleClickTime.load();
}

BOOL SetDoubleClickTime(UINT ms) {
    // Zero restores the default of 500 ms.
    g_doubleClickTime.store(ms ? ms : kDefaultDoubleClickTime);
    return TRUE;
}

BOOL TrackMouseEvent(LPTRACKMOUSEEVENT track) {
    if (!track || track->cbSize != sizeof(TRACKMOUSEEVENT)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Tracking& t = TheTracking();
    std::lock_guard lock(t.lock);
    // A query overwrites the caller's structure and changes no tracking; with nothing tracked it
    // reports a null window, no flags and no hover time.
    if (track->dwFlags & TME_QUERY) {
        HWND found = nullptr;
        DWORD flags = 0;
        for (auto& [hwnd, f] : t.flags) {
            found = hwnd;
            flags = f;
        }
        track->hwndTrack = found;
        track->dwFlags = flags;
        track->dwHoverTime = found && t.hoverTime.count(found) ? t.hoverTime[found] : 0;
        return TRUE;
    }
    if (!IsWindow(track->hwndTrack)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    DWORD wanted = track->dwFlags & (TME_HOVER | TME_LEAVE);
    HWND hwnd = track->hwndTrack;
    if (track->dwFlags & TME_CANCEL) {
        auto it = t.flags.find(hwnd);
        // Cancelling clears only the named bits, so cancelling TME_HOVER keeps a TME_LEAVE request
        // alive.
        if (it != t.flags.end() && !(it->second &= ~wanted))
            t.flags.erase(it);
        if (wanted & TME_HOVER)
            t.hoverTime.erase(hwnd);
        return TRUE;
    }
    // One window is tracked at a time: a new window replaces the old one.
    for (auto it = t.flags.begin(); it != t.flags.end();)
        it = it->first == hwnd ? std::next(it) : t.flags.erase(it);
    // Requests for the same window add up: TME_LEAVE followed by TME_HOVER leaves both pending.
    t.flags[hwnd] |= wanted;
    if (wanted & TME_HOVER)
        t.hoverTime[hwnd] = track->dwHoverTime == HOVER_DEFAULT ? 400 : track->dwHoverTime;
    return TRUE;
}

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
    // Only the built-in cursors exist here, so an instance handle is refused. The name is taken as
    // an id and nothing is loaded.
    if (instance)
        return nullptr;
    auto cursor = reinterpret_cast<HCURSOR>(const_cast<wchar_t*>(name));
    return plat::CursorId(cursor) ? cursor : nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
    HCURSOR old = g_cursor.exchange(cursor);
    // The backend hears only of real changes, so setting the same cursor repeatedly costs no
    // backend call.
    if (old != cursor)
        if (auto* backend = plat::DisplayBackend())
            backend->CursorChanged(cursor);
    return old;
}

HCURSOR GetCursor() {
    return g_cursor.load();
}

BOOL GetCursorPos(POINT* point) {
    if (!point)
        return FALSE;
    auto* backend = plat::DisplayBackend();
    // Without a backend, or when it has no position to give, the call still succeeds and reports
    // (0, 0).
    if (!backend || !backend->CursorPos(point))
        *point = POINT{0, 0};
    return TRUE;
}

BOOL SetCursorPos(int, int) {
    return FALSE; // programs do not move the user's mouse here
}

BOOL MessageBeep(UINT) {
    if (auto* backend = plat::DisplayBackend())
        backend->Beep();
    return TRUE;
}

BOOL CreateCaret(HWND hwnd, void*, int width, int height) {
    if (!IsWindow(hwnd))
        return FALSE;
    Caret& c = TheCaret();
    std::lock_guard lock(c.lock);
    // A new caret replaces the previous one, whichever window had it, and starts at (0, 0). A
    // width or height of zero or less becomes 1, so the caret rectangle is never empty.
    c.hwnd = hwnd;
    c.pos = POINT{0, 0};
    c.size = SIZE{width > 0 ? width : 1, height > 0 ? height : 1};
    return TRUE;
}

BOOL DestroyCaret() {
    Caret& c = TheCaret();
    std::lock_guard lock(c.lock);
    bool had = c.hwnd != nullptr;
    c.hwnd = nullptr;
    return had ? TRUE : FALSE;
}

BOOL SetCaretPos(int x, int y) {
    Caret& c = TheCaret();
    std::lock_guard lock(c.lock);
    if (!c.hwnd)
        return FALSE;
    c.pos = POINT{x, y};
    return TRUE;
}

BOOL GetCaretPos(POINT* point) {
    Caret& c = TheCaret();
    std::lock_guard lock(c.lock);
    if (!point || !c.hwnd)
        return FALSE;
    *point = c.pos;
    return TRUE;
}

BOOL ShowCaret(HWND) {
    return TRUE;
}

BOOL HideCaret(HWND) {
    return TRUE;
}

UINT GetCaretBlinkTime() {
    return 530;
}

// Returns TRUE for each key-down message, even when the key produces no characters.
BOOL TranslateMessage(const MSG* msg) {
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN))
        return FALSE;
    std::wstring text;
    bool found = false;
    // The oldest record of the same key: auto-repeated presses look alike and come in order.
    for (auto it = t_keyTexts.begin(); it != t_keyTexts.end(); ++it) {
        if (SameKey(it->message, *msg)) {
            text = it->text;
            found = true;
            // Using up the record lets the next identical press find its own text. The loop must
            // stop here, since erasing invalidates the iterator.
            t_keyTexts.erase(it);
            break;
        }
    }
    // The test is on found and not on an empty text: a key recorded with no text must stay silent
    // instead of getting the fallback character.
    if (!found)
        text = FallbackText(*msg);
    UINT charMessage = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    // The characters come next, before the keys typed after this one that wait in the queue
    // already: a Tab typed ahead must not move the focus before the text typed ahead of it.
    plat::user::ThreadQueue& queue = plat::user::CurrentQueue();
    // Only a window of this thread can have its characters put ahead in this queue; for others
    // they are posted the ordinary way below.
    if (msg->hwnd && queue.FindOwnWindow(msg->hwnd)) {
        std::vector<MSG> chars;
        for (wchar_t c : text)
            chars.push_back(MSG{msg->hwnd, charMessage, static_cast<WPARAM>(c), msg->lParam,
                                plat::user::MessageTime(), POINT{0, 0}});
        // The characters are handed over as one batch in typing order; putting them in front one
        // by one would reverse them.
        queue.PostFirst(chars);
        return TRUE;
    }
    for (wchar_t c : text)
        PostMessageW(msg->hwnd, charMessage, static_cast<WPARAM>(c), msg->lParam);
    return TRUE;
}
