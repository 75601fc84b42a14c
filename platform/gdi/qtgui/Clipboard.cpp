// The clipboard over QClipboard (the CLIPBOARD selection).
#include "platform/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QString>
#include <cstring>
#include <mutex>
#include <string>

#include "GuiApp.h"

namespace {

// The open flag is shared by the whole process and does not record which window opened the
// clipboard. `lock` guards the other two fields.
struct ClipboardState {
    std::mutex lock;
    bool open = false;
    HGLOBAL lastRead = nullptr; // freed when the clipboard closes
};

ClipboardState& State() {
    static ClipboardState state;
    return state;
}

// The application object has to exist before Qt can hand out its clipboard, so each access goes
// through here.
QClipboard* Clipboard() {
    plat::gdi::EnsureGuiApplication();
    return QGuiApplication::clipboard();
}

// The size includes the terminator: "ab" needs 3 * sizeof(wchar_t) bytes. The caller owns the
// returned block.
HGLOBAL CopyToBlock(const std::wstring& text) {
    const SIZE_T bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
    if (block == nullptr) {
        return nullptr;
    }
    auto* target = static_cast<wchar_t*>(GlobalLock(block));
    std::memcpy(target, text.c_str(), bytes);
    GlobalUnlock(block);
    return block;
}

} // namespace

// A second open fails until CloseClipboard is called, even from the same window, as the handle is
// ignored.
BOOL OpenClipboard(HWND) {
    ClipboardState& state = State();
    std::lock_guard guard(state.lock);
    if (state.open) {
        return FALSE;
    }
    state.open = true;
    return TRUE;
}

// Handles returned by GetClipboardData end here; callers must copy the text before closing.
BOOL CloseClipboard() {
    ClipboardState& state = State();
    std::lock_guard guard(state.lock);
    if (!state.open) {
        return FALSE;
    }
    state.open = false;
    if (state.lastRead != nullptr) {
        GlobalFree(state.lastRead);
        state.lastRead = nullptr;
    }
    return TRUE;
}

BOOL EmptyClipboard() {
    ClipboardState& state = State();
    std::lock_guard guard(state.lock);
    if (!state.open) {
        return FALSE;
    }
    Clipboard()->clear(QClipboard::Clipboard);
    return TRUE;
}

// Success takes over the block: its text is copied into a QString and the block is freed, so the
// returned handle only signals success and must not be used again. On a null return the caller
// still owns the data.
HANDLE SetClipboardData(UINT format, HANDLE data) {
    ClipboardState& state = State();
    std::lock_guard guard(state.lock);
    if (!state.open || format != CF_UNICODETEXT || data == nullptr) {
        return nullptr;
    }
    const auto* text = static_cast<const wchar_t*>(GlobalLock(data));
    if (text == nullptr) {
        return nullptr;
    }
    // The block's size bounds the search, so text without a terminator is cut at the end of the
    // block.
    const SIZE_T capacity = GlobalSize(data) / sizeof(wchar_t);
    SIZE_T length = 0;
    while (length < capacity && text[length] != 0) {
        ++length;
    }
    Clipboard()->setText(QString::fromWCharArray(text, static_cast<qsizetype>(length)),
                         QClipboard::Clipboard);
    GlobalUnlock(data);
    GlobalFree(data);
    return data;
}

// The clipboard keeps ownership of the returned block. It lives until the next successful read or
// the close, so the caller must not free it.
HANDLE GetClipboardData(UINT format) {
    ClipboardState& state = State();
    std::lock_guard guard(state.lock);
    if (!state.open || format != CF_UNICODETEXT) {
        return nullptr;
    }
    const QString text = Clipboard()->text(QClipboard::Clipboard);
    if (text.isNull()) {
        return nullptr;
    }
    if (state.lastRead != nullptr) {
        GlobalFree(state.lastRead);
    }
    state.lastRead = CopyToBlock(text.toStdWString());
    return state.lastRead;
}

BOOL IsClipboardFormatAvailable(UINT format) {
    if (format != CF_UNICODETEXT && format != CF_TEXT) {
        return FALSE;
    }
    return Clipboard()->text(QClipboard::Clipboard).isEmpty() ? FALSE : TRUE;
}
