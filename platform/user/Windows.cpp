// Window life cycle and window data: CreateWindowEx, DestroyWindow, GetWindowLongPtr and friends.

#include "../gdi/WindowDc.h"
#include "Names.h"
#include "ThreadQueue.h"
#include "WindowClass.h"
#include "WindowProcedure.h"
#include "WindowTable.h"

#include <platform/display_backend.h>

#include <algorithm>
#include <cstring>
#include <unistd.h>

#ifndef ERROR_TLW_WITH_WSCHILD
#define ERROR_TLW_WITH_WSCHILD 1406L
#endif

namespace plat::user {
namespace {

// The program's instance handle: any fixed non-null value serves, nothing reads through it.
const HINSTANCE kProgramInstance = reinterpret_cast<HINSTANCE>(static_cast<uintptr_t>(0x400000));

// The arguments of either CreateWindowEx form. Both titles are filled whichever form was called,
// because the class's character set, not the caller's, picks the CREATESTRUCT. hasTitle keeps a
// null title apart from an empty one.
struct CreateRequest {
    DWORD exStyle = 0;
    std::shared_ptr<const WindowClass> cls;
    std::wstring titleW;
    std::string titleA;
    bool hasTitle = false;
    DWORD style = 0;
    int x = 0, y = 0, width = 0, height = 0;
    HWND parent = nullptr;
    HMENU menu = nullptr;
    HINSTANCE instance = nullptr;
    LPVOID param = nullptr;
};

// CW_USEDEFAULT in x also discards y, and in width also discards height; negative sizes become 0.
// For x = CW_USEDEFAULT, y = 50, width = 300 and height = -5 the result is (0,0)-(300,0).
RECT InitialRect(const CreateRequest& r) {
    int x = r.x == CW_USEDEFAULT ? 0 : r.x;
    int y = r.x == CW_USEDEFAULT ? 0 : r.y;
    int w = r.width == CW_USEDEFAULT ? 0 : std::max(r.width, 0);
    int h = r.width == CW_USEDEFAULT ? 0 : std::max(r.height, 0);
    return RECT{x, y, x + w, y + h};
}

// WM_NCCREATE and WM_CREATE carry a CREATESTRUCT in the form of the procedure's character set.
LRESULT SendCreateMessage(HWND hwnd, UINT message, const CreateRequest& r, bool unicode,
                          bool* failed) {
    // The same calculation that filled window->rect, so the procedure is told the rect that was
    // stored at creation.
    RECT rc = InitialRect(r);
    int cx = rc.right - rc.left, cy = rc.bottom - rc.top;
    LONG style = static_cast<LONG>(r.style);
    if (unicode) {
        // The values follow the member order of CREATESTRUCT, which has height before width and
        // top before left. The structure and the strings it points to are only good during the
        // call.
        CREATESTRUCTW cs{r.param,
                         r.instance,
                         r.menu,
                         r.parent,
                         cy,
                         cx,
                         rc.top,
                         rc.left,
                         style,
                         r.hasTitle ? r.titleW.c_str() : nullptr,
                         r.cls->name.c_str(),
                         r.exStyle};
        return CallWindowProcedure(hwnd, message, 0, reinterpret_cast<LPARAM>(&cs), failed);
    }
    CREATESTRUCTA cs{r.param,
                     r.instance,
                     r.menu,
                     r.parent,
                     cy,
                     cx,
                     rc.top,
                     rc.left,
                     style,
                     r.hasTitle ? r.titleA.c_str() : nullptr,
                     r.cls->nameA.c_str(),
                     r.exStyle};
    return CallWindowProcedure(hwnd, message, 0, reinterpret_cast<LPARAM>(&cs), failed);
}

// Takes the window out of the table and out of its parent's child list, on the owning thread.
// Posts that raced with the destruction are dropped after the handle stopped being findable.
void RemoveWindow(const std::shared_ptr<Window>& window) {
    {
        // This scope must end before EraseWindow, which takes the same lock itself. A window
        // without a parent finds nothing here, as no window has a null handle.
        std::unique_lock lock(WindowLock());
        if (Window* parent = FindWindowLocked(window->parent))
            std::erase(parent->children, window->hwnd);
    }
    EraseWindow(window->hwnd);
    plat::gdi::DropBackingStore(window->hwnd);
    window->queue->ForgetWindow(window->hwnd);
    window->queue->RemoveOwnWindow(window->hwnd);
}

// The caller must have set `destroying` and be on the owning thread. The window gets WM_DESTROY
// before its children are destroyed and WM_NCDESTROY after them, and stays findable until
// RemoveWindow.
void DestroyTree(const std::shared_ptr<Window>& window) {
    HWND hwnd = window->hwnd;
    // Its posted messages stay until the window is gone (RemoveWindow): a WM_DESTROY handler may
    // drain payloads posted to it, which would otherwise be dropped and leak.
    window->queue->ForgetWindowTimers(hwnd);
    CallWindowProcedure(hwnd, WM_DESTROY, 0, 0);

    std::vector<HWND> children;
    {
        std::shared_lock lock(WindowLock());
        // A copy, because each destroyed child takes itself out of the parent's list during the
        // loop.
        children = window->children;
    }
    DWORD self = CurrentThreadId();
    for (HWND child : children) {
        auto c = FindWindowByHandle(child);
        // A WM_DESTROY handler may already have destroyed the child. Procedures can be called only
        // for windows of this thread, so another thread's children are passed over.
        if (!c || c->threadId != self)
            continue;
        {
            std::unique_lock lock(WindowLock());
            // Tested and set in one hold of the lock, so a child whose destruction has already
            // begun is not destroyed a second time.
            if (c->destroying)
                continue;
            c->destroying = true;
        }
        DestroyTree(c);
    }

    if (auto* backend = plat::DisplayBackend())
        backend->WindowDestroyed(hwnd);
    CallWindowProcedure(hwnd, WM_NCDESTROY, 0, 0);
    RemoveWindow(window);
}

// Checks the request, publishes the window, then lets its procedure accept or refuse it through
// WM_NCCREATE and WM_CREATE. `r` is adjusted on the way, so the CREATESTRUCT shows the adjusted
// parent and instance.
HWND CreateWindowFrom(CreateRequest& r) {
    if (!r.cls) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    bool messageOnly = r.parent == HWND_MESSAGE;
    // HWND_MESSAGE is a marker and not a window, so it becomes a flag and the parent is cleared
    // before anything looks it up.
    if (messageOnly) {
        r.parent = nullptr;
    } else if (r.parent && !FindWindowByHandle(r.parent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    // A child needs a parent to be placed in; a message-only window is let through without one.
    if ((r.style & WS_CHILD) && !r.parent && !messageOnly) {
        SetLastError(ERROR_TLW_WITH_WSCHILD);
        return nullptr;
    }
    if (!r.instance)
        r.instance = kProgramInstance;

    // The fields are filled before InsertWindow, while no other thread can find the window, so
    // they need no lock.
    auto window = std::make_shared<Window>();
    window->threadId = CurrentThreadId();
    window->queue = CurrentQueueShared();
    window->cls = r.cls;
    window->messageOnly = messageOnly;
    window->proc = r.cls->proc;
    window->unicode = r.cls->unicode;
    window->style = r.style;
    window->exStyle = r.exStyle;
    window->parent = r.parent;
    // The menu argument doubles as the child's identifier, which GWLP_ID reads back.
    window->id = reinterpret_cast<LONG_PTR>(r.menu);
    window->instance = r.instance;
    window->rect = InitialRect(r);
    window->title = r.titleW;
    // The extra bytes start as zeros, so an unset slot reads as 0.
    window->extra.assign(static_cast<size_t>(r.cls->windowExtra), 0);

    HWND hwnd = InsertWindow(window);
    // Must come before WM_NCCREATE, because CallWindowProcedure finds windows through the thread's
    // own list. The list gets a raw pointer, which RemoveWindow takes out again.
    window->queue->AddOwnWindow(hwnd, window.get());
    if (r.parent) {
        // The parent's child list and this window's parent field are settled under one lock, so
        // they agree.
        std::unique_lock lock(WindowLock());
        Window* parent = FindWindowLocked(r.parent);
        if (parent)
            parent->children.push_back(hwnd);
        else
            window->parent = nullptr; // the parent went while we were not looking
    }

    bool failed = false;
    // A result of 0 or an exception refuses the window. It then gets WM_NCDESTROY but no
    // WM_DESTROY, since WM_CREATE was never sent.
    if (!SendCreateMessage(hwnd, WM_NCCREATE, r, window->unicode, &failed) || failed) {
        {
            std::unique_lock lock(WindowLock());
            // Makes a DestroyWindow call from the WM_NCDESTROY handler return at once and not
            // start a second teardown.
            window->destroying = true;
        }
        CallWindowProcedure(hwnd, WM_NCDESTROY, 0, 0);
        RemoveWindow(window);
        return nullptr;
    }
    failed = false;
    LRESULT created = SendCreateMessage(hwnd, WM_CREATE, r, window->unicode, &failed);
    // Handles are not used twice, so this cannot be fooled by a newer window.
    if (!IsWindow(hwnd))
        return nullptr; // destroyed by its own WM_CREATE handler
    // WM_CREATE has run, so the refusal takes the full DestroyWindow path and the procedure can
    // release in WM_DESTROY what it had set up.
    if (created == -1 || failed) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    if (r.style & WS_VISIBLE)
        ShowCreatedWindow(hwnd);
    return hwnd;
}

// Screen position of a window's client origin (client area = window area here).
POINT ClientOrigin(const Window& w) {
    // Adds up corners while the window is a child and stops at the first top-level one, whose rect
    // is in screen coordinates. A child at (10,20) inside a child at (5,5) of a window at
    // (100,100) starts at (115,125). The caller must hold WindowLock(), as parents are looked up
    // on the way.
    POINT p{w.rect.left, w.rect.top};
    if (w.style & WS_CHILD) {
        if (const Window* parent = FindWindowLocked(w.parent)) {
            POINT o = ClientOrigin(*parent);
            p.x += o.x;
            p.y += o.y;
        }
    }
    return p;
}

bool GetExtra(const Window& w, int index, LONG_PTR* value) {
    // `index` is a byte offset and the whole LONG_PTR must fit. With 16 extra bytes and an 8-byte
    // LONG_PTR, 8 is the last valid index and 9 is refused.
    if (index < 0 || static_cast<size_t>(index) + sizeof(LONG_PTR) > w.extra.size())
        return false;
    // Copied bytewise because the offset need not be aligned.
    std::memcpy(value, w.extra.data() + index, sizeof(LONG_PTR));
    return true;
}

// A result of 0 may be a stored value or a failure; on failure the last error is set.
LONG_PTR GetLong(HWND hwnd, int index) {
    std::shared_lock lock(WindowLock());
    const Window* w = FindWindowLocked(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    switch (index) {
    case GWLP_WNDPROC:
        return reinterpret_cast<LONG_PTR>(w->proc.load());
    case GWLP_HINSTANCE:
        return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT:
        return reinterpret_cast<LONG_PTR>(w->parent);
    case GWLP_ID:
        return w->id;
    case GWL_STYLE:
        return static_cast<LONG_PTR>(w->style);
    case GWL_EXSTYLE:
        return static_cast<LONG_PTR>(w->exStyle);
    case GWLP_USERDATA:
        return w->userData;
    default: {
        LONG_PTR value = 0;
        // `value` stays 0 when the index is refused.
        if (!GetExtra(*w, index, &value))
            SetLastError(ERROR_INVALID_INDEX);
        return value;
    }
    }
}

// Holds the lock exclusively from reading the old value to storing the new one, so two callers
// cannot both get the same old value back for one change.
LONG_PTR SetLong(HWND hwnd, int index, LONG_PTR value) {
    std::unique_lock lock(WindowLock());
    Window* w = FindWindowLocked(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    LONG_PTR old = 0;
    switch (index) {
    case GWLP_WNDPROC:
        // A null procedure is refused and the current one stays in place.
        if (!value) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        old = reinterpret_cast<LONG_PTR>(w->proc.load());
        // The release store lets the owning thread, which reads the procedure without the lock,
        // see what was written before the change.
        w->proc.store(reinterpret_cast<WNDPROC>(value), std::memory_order_release);
        return old;
    case GWLP_HINSTANCE:
        old = reinterpret_cast<LONG_PTR>(w->instance);
        w->instance = reinterpret_cast<HINSTANCE>(value);
        return old;
    case GWLP_ID:
        old = w->id;
        w->id = value;
        return old;
    case GWL_STYLE:
        old = static_cast<LONG_PTR>(w->style);
        w->style = static_cast<DWORD>(value);
        return old;
    case GWL_EXSTYLE:
        old = static_cast<LONG_PTR>(w->exStyle);
        w->exStyle = static_cast<DWORD>(value);
        return old;
    case GWLP_USERDATA:
        old = w->userData;
        w->userData = value;
        return old;
    default:
        // This check of the index also covers the write below, which touches the same bytes.
        if (!GetExtra(*w, index, &old)) {
            SetLastError(ERROR_INVALID_INDEX);
            return 0;
        }
        std::memcpy(w->extra.data() + index, &value, sizeof(LONG_PTR));
        return old;
    }
}

LRESULT DefaultProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Each helper returns false for a message it does not handle, and `result` is read only after
    // true. The switch below therefore sees only what all four passed on.
    if (LRESULT result; DefaultContextMenuProcedure(hwnd, message, wParam, lParam, &result))
        return result;
    if (LRESULT result; DefaultDisplayProcedure(hwnd, message, wParam, lParam, &result))
        return result;
    if (LRESULT result; DefaultTextProcedure(hwnd, message, wParam, lParam, &result))
        return result;
    if (LRESULT result; DefaultIconProcedure(hwnd, message, wParam, lParam, &result))
        return result;
    switch (message) {
    case WM_NCCREATE:
        // CreateWindowFrom takes 0 as a refusal, so the default must be TRUE for a window to come
        // into being.
        return TRUE;
    case WM_CLOSE:
        // Closing destroys by default; a procedure that wants to keep the window handles WM_CLOSE
        // and does not pass it on.
        DestroyWindow(hwnd);
        return 0;
    case WM_ERASEBKGND: {
        // The class brush fills the area being painted (the DC is clipped to it); a class without
        // one leaves it to the window: not erased.
        HBRUSH brush = nullptr;
        {
            // Only the brush is fetched under the lock, because GetClientRect takes the lock
            // itself.
            std::shared_lock lock(WindowLock());
            if (const Window* w = FindWindowLocked(hwnd); w && w->cls)
                brush = w->cls->background;
        }
        if (!brush || !wParam)
            return 0;
        RECT client{};
        GetClientRect(hwnd, &client);
        // A non-zero result tells the sender that the background has been erased.
        return FillRect(reinterpret_cast<HDC>(wParam), &client, brush) ? 1 : 0;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // The empty pair validates the update region; without it WM_PAINT would keep coming back.
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    default:
        return 0;
    }
}

} // namespace

void DropThreadWindows(DWORD threadId) {
    // The thread is gone, so no procedure of its windows can run: they leave without messages.
    for (HWND hwnd : WindowsOfThread(threadId)) {
        // The handles are a copy, so removing windows does not disturb the loop. The shared
        // pointer keeps the window alive until RemoveWindow has finished with its queue.
        if (auto w = FindWindowByHandle(hwnd))
            RemoveWindow(w);
    }
}

} // namespace plat::user

using namespace plat::user;

HMODULE GetModuleHandleW(LPCWSTR moduleName) {
    // Null asks for the program itself. Any name fails, as no other module is known here.
    if (!moduleName)
        return kProgramInstance;
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

HMODULE GetModuleHandleA(LPCSTR moduleName) {
    if (!moduleName)
        return kProgramInstance;
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param) {
    CreateRequest r;
    // A class is named by a string or by an atom carried in the pointer value, which must not be
    // read as text. A null name leaves cls empty, and CreateWindowFrom reports the missing class.
    if (className)
        r.cls = IsAtomName(className)
                    ? FindWindowClass(static_cast<ATOM>(reinterpret_cast<uintptr_t>(className)))
                    : FindWindowClass(std::wstring(className));
    r.exStyle = exStyle;
    r.hasTitle = windowName != nullptr;
    if (windowName) {
        r.titleW = windowName;
        r.titleA = NarrowName(r.titleW);
    }
    r.style = style;
    r.x = x, r.y = y, r.width = width, r.height = height;
    r.parent = parent;
    r.menu = menu;
    r.instance = instance;
    r.param = param;
    return CreateWindowFrom(r);
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param) {
    CreateRequest r;
    if (className)
        r.cls = IsAtomName(className)
                    ? FindWindowClass(static_cast<ATOM>(reinterpret_cast<uintptr_t>(className)))
                    : FindWindowClass(WidenName(className));
    r.exStyle = exStyle;
    r.hasTitle = windowName != nullptr;
    if (windowName) {
        // The narrow title is kept as given and the wide one derived from it, the reverse of
        // CreateWindowExW.
        r.titleA = windowName;
        r.titleW = WidenName(windowName);
    }
    r.style = style;
    r.x = x, r.y = y, r.width = width, r.height = height;
    r.parent = parent;
    r.menu = menu;
    r.instance = instance;
    r.param = param;
    return CreateWindowFrom(r);
}

BOOL DestroyWindow(HWND hwnd) {
    // This shared pointer keeps the window alive through the teardown, after the table has let go
    // of it.
    auto window = FindWindowByHandle(hwnd);
    if (!window) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // The teardown calls the window's procedure directly, which only the owning thread may do.
    if (window->threadId != CurrentThreadId()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    {
        std::unique_lock lock(WindowLock());
        // Test and set share one hold of the lock, so only one call goes on to DestroyTree.
        if (window->destroying)
            return TRUE; // already on its way out (called again from WM_DESTROY)
        window->destroying = true;
    }
    DestroyTree(window);
    return TRUE;
}

BOOL IsWindow(HWND hwnd) {
    return FindWindowByHandle(hwnd) ? TRUE : FALSE;
}

HWND FindWindowExW(HWND parent, HWND childAfter, LPCWSTR className, LPCWSTR windowName) {
    // The search runs over a copy of the handles: the parent's children, or the top-level windows
    // for a null parent. A dead parent gives an empty list.
    const std::vector<HWND> candidates = [&] {
        if (!parent)
            return TopLevelWindows();
        std::shared_lock lock(WindowLock());
        const Window* w = FindWindowLocked(parent);
        return w ? w->children : std::vector<HWND>{};
    }();
    auto it = candidates.begin();
    if (childAfter) {
        it = std::find(candidates.begin(), candidates.end(), childAfter);
        if (it == candidates.end())
            return nullptr;
        // The search goes on behind childAfter, so passing each result back in walks through the
        // matches one after another.
        ++it;
    }
    const bool anyClass = !className || !className[0];
    const auto cls = anyClass ? nullptr : FindWindowClass(className);
    if (!anyClass && !cls)
        return nullptr; // no window has a class that does not exist
    for (; it != candidates.end(); ++it) {
        auto window = FindWindowByHandle(*it);
        // A window may have died since the handles were copied. Classes are compared by identity,
        // not by name.
        if (!window || (cls && window->cls != cls))
            continue;
        std::shared_lock lock(WindowLock());
        // A null name matches each title, an empty one only an empty title.
        if (!windowName || window->title == windowName)
            return *it;
    }
    return nullptr;
}

BOOL IsWindowVisible(HWND hwnd) {
    std::shared_lock lock(WindowLock());
    const Window* w = FindWindowLocked(hwnd);
    if (!w)
        return FALSE;
    // A child is visible only if its whole chain of parents is. The walk ends at the first
    // top-level window, so an owner's visibility does not count.
    for (; w; w = (w->style & WS_CHILD) ? FindWindowLocked(w->parent) : nullptr)
        if (!(w->style & WS_VISIBLE))
            return FALSE;
    return TRUE;
}

// The client area is the whole window moved to 0,0: a rect of (30,20)-(130,80) gives
// (0,0)-(100,60).
BOOL GetClientRect(HWND hwnd, LPRECT rect) {
    std::shared_lock lock(WindowLock());
    const Window* w = FindWindowLocked(hwnd);
    if (!w || !rect) {
        SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    *rect = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    return TRUE;
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
    std::shared_lock lock(WindowLock());
    const Window* w = FindWindowLocked(hwnd);
    if (!w || !rect) {
        SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // ClientOrigin needs the lock that is held here, and the rect must come from the same moment
    // as the origin.
    POINT origin = ClientOrigin(*w);
    *rect = RECT{origin.x, origin.y, origin.x + (w->rect.right - w->rect.left),
                 origin.y + (w->rect.bottom - w->rect.top)};
    return TRUE;
}

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
    auto window = FindWindowByHandle(hwnd);
    if (!window) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // The table holds windows of this process only, so the process id is our own. On failure
    // *processId is left as it was.
    if (processId)
        *processId = static_cast<DWORD>(getpid());
    return window->threadId;
}

LONG_PTR GetWindowLongPtrW(HWND hwnd, int index) {
    return GetLong(hwnd, index);
}
LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) {
    return GetLong(hwnd, index);
}
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
    return SetLong(hwnd, index, value);
}
LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
    return SetLong(hwnd, index, value);
}

LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefaultProcedure(hwnd, message, wParam, lParam);
}
LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefaultProcedure(hwnd, message, wParam, lParam);
}

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Calls the procedure directly, with no guard: an exception passes through to whoever called.
    return proc ? proc(hwnd, message, wParam, lParam) : 0;
}
LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return proc ? proc(hwnd, message, wParam, lParam) : 0;
}

namespace plat {

void* GetWindowPeer(HWND hwnd) {
    std::shared_lock lock(user::WindowLock());
    const user::Window* w = user::FindWindowLocked(hwnd);
    return w ? w->peer : nullptr;
}

BOOL SetWindowPeer(HWND hwnd, void* peer) {
    std::unique_lock lock(user::WindowLock());
    user::Window* w = user::FindWindowLocked(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Only the pointer is stored; whatever it replaces is not freed here.
    w->peer = peer;
    return TRUE;
}

} // namespace plat
