// Drop-target registrations per window, HDROP blocks and the medium release.
#include <platform/dragdrop.h>
#include <platform/user.h>

#include <cstring>
#include <map>
#include <mutex>

namespace {

// Keeps the map from windows to drop targets and packs and unpacks lists of file names in HDROP
// blocks. Registration, revocation and lookup share one map under g_lock. MakeHDrop writes a
// DROPFILES header followed by null-terminated wide names and a closing null, the layout that
// DragQueryFileW walks.
std::mutex g_lock;
// Callers hold g_lock for as long as they use the returned reference.
std::map<HWND, IDropTarget*>& Targets() {
    static std::map<HWND, IDropTarget*> targets;
    return targets;
}

} // namespace

HRESULT RegisterDragDrop(HWND hwnd, IDropTarget* target) {
    if (!target)
        return E_INVALIDARG;
    if (!IsWindow(hwnd))
        return DRAGDROP_E_INVALIDHWND;
    std::lock_guard<std::mutex> guard(g_lock);
    auto& targets = Targets();
    // Handles are never reused: entries of destroyed windows are only dropped here.
    for (auto it = targets.begin(); it != targets.end();)
        it = IsWindow(it->first) ? std::next(it) : targets.erase(it);
    // emplace leaves an existing entry alone, so a refused second registration keeps the first
    // target.
    if (!targets.emplace(hwnd, target).second)
        return DRAGDROP_E_ALREADYREGISTERED;
    return S_OK;
}

HRESULT RevokeDragDrop(HWND hwnd) {
    std::lock_guard<std::mutex> guard(g_lock);
    return Targets().erase(hwnd) ? S_OK : DRAGDROP_E_NOTREGISTERED;
}

void ReleaseStgMedium(STGMEDIUM* medium) {
    if (!medium)
        return;
    if (medium->tymed == TYMED_HGLOBAL && medium->hGlobal)
        GlobalFree(medium->hGlobal);
    *medium = STGMEDIUM{};
}

UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR file, UINT size) {
    if (!drop)
        return 0;
    const SIZE_T bytes = GlobalSize(drop);
    auto* base = static_cast<const BYTE*>(GlobalLock(drop));
    if (!base || bytes < sizeof(DROPFILES))
        return 0;
    DROPFILES header;
    std::memcpy(&header, base, sizeof header);
    // Blocks without wide names read as empty. The offset must lie past the header and inside the
    // block, which also keeps the subtraction below from wrapping.
    if (!header.fWide || header.pFiles < sizeof(DROPFILES) || header.pFiles >= bytes) {
        GlobalUnlock(drop);
        return 0;
    }
    // Walk the names without reading past the block, whatever it holds.
    const auto* names = reinterpret_cast<const wchar_t*>(base + header.pFiles);
    const size_t chars = (bytes - header.pFiles) / sizeof(wchar_t);
    UINT count = 0;
    size_t at = 0;
    UINT answer = 0;
    // An empty name marks the end of the list.
    while (at < chars && names[at] != L'\0') {
        size_t end = at;
        while (end < chars && names[end] != L'\0')
            ++end;
        if (end == chars)
            break; // an unterminated last name is not counted
        const UINT length = static_cast<UINT>(end - at);
        if (count == index) {
            answer = length;
            if (file && size > 0) {
                // The size includes the terminator: a 5-character name with size 4 copies 3
                // characters and returns 3, while a null buffer returns the full 5.
                const UINT copied = length < size ? length : size - 1;
                std::memcpy(file, names + at, copied * sizeof(wchar_t));
                file[copied] = L'\0';
                answer = copied;
            }
        }
        ++count;
        at = end + 1;
    }
    GlobalUnlock(drop);
    // The all-ones index asks for the number of names; an index past the end leaves the answer at
    // 0.
    return index == 0xFFFFFFFFu ? count : answer;
}

namespace plat {

IDropTarget* DropTargetOf(HWND hwnd) {
    std::lock_guard<std::mutex> guard(g_lock);
    auto found = Targets().find(hwnd);
    // Entries of destroyed windows stay until the next registration, so the window is checked here
    // too.
    return found != Targets().end() && IsWindow(hwnd) ? found->second : nullptr;
}

// The caller owns the returned block.
HGLOBAL MakeHDrop(const wchar_t* const* names, size_t count) {
    // Starts at 1 for the null that closes the list: "a" and "bc" need 1 + 2 + 3 = 6 characters.
    size_t chars = 1;
    for (size_t i = 0; i < count; ++i)
        chars += wcslen(names[i]) + 1;
    HGLOBAL block = GlobalAlloc(GHND, sizeof(DROPFILES) + chars * sizeof(wchar_t));
    auto* base = static_cast<BYTE*>(GlobalLock(block));
    if (!base)
        return nullptr;
    DROPFILES header{};
    header.pFiles = sizeof(DROPFILES);
    header.fWide = TRUE;
    std::memcpy(base, &header, sizeof header);
    auto* out = reinterpret_cast<wchar_t*>(base + sizeof(DROPFILES));
    for (size_t i = 0; i < count; ++i) {
        const size_t length = wcslen(names[i]);
        std::memcpy(out, names[i], length * sizeof(wchar_t));
        out += length;
        *out++ = L'\0';
    }
    *out = L'\0';
    GlobalUnlock(block);
    return block;
}

} // namespace plat
