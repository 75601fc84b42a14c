/*
 * Turns the four Win32 registration structures into one common record and keeps it in a
 * process-wide table. The RegisterClass functions check their pointer, convert the structure and
 * hand over to RegisterWindowClass, which validates, assigns an atom and files the record under
 * both name and atom. Both lookups take the same lock and return shared ownership of a record that
 * is constant once stored. Entries are never removed, so a name stays taken until the process
 * ends.
 */
#include "WindowClass.h"

#include "Names.h"

#include <mutex>
#include <unordered_map>

namespace plat::user {
namespace {

// The lock guards both maps and the counter. Each class is in both maps, which share one record.
struct ClassTable {
    std::mutex lock;
    std::unordered_map<std::wstring, std::shared_ptr<const WindowClass>> byName;
    std::unordered_map<ATOM, std::shared_ptr<const WindowClass>> byAtom;
    ATOM lastAtom = 0xC000; // class atoms live in the string-atom range
};

// Allocated once and deliberately not deleted, so the table still works while static objects are
// being destroyed at exit.
ClassTable& Classes() {
    static ClassTable* table = new ClassTable;
    return *table;
}

template <typename WC> WindowClass FromStruct(const WC& wc) {
    WindowClass cls;
    cls.style = wc.style;
    cls.proc = wc.lpfnWndProc;
    cls.classExtra = wc.cbClsExtra;
    cls.windowExtra = wc.cbWndExtra;
    cls.instance = wc.hInstance;
    cls.icon = wc.hIcon;
    cls.cursor = wc.hCursor;
    cls.background = wc.hbrBackground;
    return cls;
}

WindowClass FromStructW(const WNDCLASSW& wc) {
    WindowClass cls = FromStruct(wc);
    // A null or atom name leaves the name empty, which RegisterWindowClass then rejects.
    if (wc.lpszClassName && !IsAtomName(wc.lpszClassName))
        cls.name = wc.lpszClassName;
    cls.nameA = NarrowName(cls.name);
    cls.unicode = true;
    return cls;
}

WindowClass FromStructA(const WNDCLASSA& wc) {
    WindowClass cls = FromStruct(wc);
    if (wc.lpszClassName && !IsAtomName(wc.lpszClassName)) {
        cls.nameA = wc.lpszClassName;
        // The table is keyed by the wide name, so ANSI and wide registrations of one name collide.
        cls.name = WidenName(wc.lpszClassName);
    }
    cls.unicode = false;
    return cls;
}

} // namespace

ATOM RegisterWindowClass(WindowClass cls) {
    if (cls.name.empty() || !cls.proc || cls.windowExtra < 0 || cls.classExtra < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    ClassTable& t = Classes();
    std::lock_guard lock(t.lock);
    // Must be folded just as in FindWindowClass, or the lookup would miss the entry.
    std::wstring key = FoldName(cls.name);
    if (t.byName.count(key)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    // Checked before the increment: a 16-bit ATOM would wrap from 0xFFFF to 0, the failure value.
    // Atoms run from 0xC001 to 0xFFFF, which leaves room for 16383 classes.
    if (t.lastAtom == 0xFFFF) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    // The atom has to be set before the record becomes const.
    cls.atom = ++t.lastAtom;
    auto shared = std::make_shared<const WindowClass>(std::move(cls));
    t.byName[key] = shared;
    t.byAtom[shared->atom] = shared;
    return shared->atom;
}

std::shared_ptr<const WindowClass> FindWindowClass(const std::wstring& name) {
    ClassTable& t = Classes();
    std::lock_guard lock(t.lock);
    auto it = t.byName.find(FoldName(name));
    return it != t.byName.end() ? it->second : nullptr;
}

std::shared_ptr<const WindowClass> FindWindowClass(ATOM atom) {
    ClassTable& t = Classes();
    std::lock_guard lock(t.lock);
    auto it = t.byAtom.find(atom);
    return it != t.byAtom.end() ? it->second : nullptr;
}

} // namespace plat::user

using namespace plat::user;

ATOM RegisterClassW(const WNDCLASSW* wc) {
    if (!wc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return RegisterWindowClass(FromStructW(*wc));
}

ATOM RegisterClassA(const WNDCLASSA* wc) {
    if (!wc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return RegisterWindowClass(FromStructA(*wc));
}

ATOM RegisterClassExW(const WNDCLASSEXW* wc) {
    // The size must match exactly; a smaller or larger cbSize is refused.
    if (!wc || wc->cbSize != sizeof(WNDCLASSEXW)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Filled by position, so the order must follow the fields of WNDCLASSW. It only borrows the
    // strings; FromStructW copies the name.
    WNDCLASSW plain{wc->style,        wc->lpfnWndProc,  wc->cbClsExtra, wc->cbWndExtra,
                    wc->hInstance,    wc->hIcon,        wc->hCursor,    wc->hbrBackground,
                    wc->lpszMenuName, wc->lpszClassName};
    WindowClass cls = FromStructW(plain);
    // The plain structure has no small icon, so it is added afterwards.
    cls.smallIcon = wc->hIconSm;
    return RegisterWindowClass(std::move(cls));
}

ATOM RegisterClassExA(const WNDCLASSEXA* wc) {
    if (!wc || wc->cbSize != sizeof(WNDCLASSEXA)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    WNDCLASSA plain{wc->style,        wc->lpfnWndProc,  wc->cbClsExtra, wc->cbWndExtra,
                    wc->hInstance,    wc->hIcon,        wc->hCursor,    wc->hbrBackground,
                    wc->lpszMenuName, wc->lpszClassName};
    WindowClass cls = FromStructA(plain);
    cls.smallIcon = wc->hIconSm;
    return RegisterWindowClass(std::move(cls));
}
