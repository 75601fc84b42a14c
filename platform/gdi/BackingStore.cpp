// Window backing stores, window DCs, paint DCs and the screen DC.

#include "Objects.h"
#include "WindowDc.h"

#include <platform/backing_store.h>
#include <platform/user.h>

#include <map>

namespace plat::gdi {
namespace {

// Allocated once and not deleted, so the map stays usable while other static objects are
// destroyed. Its users hold the drawing lock.
std::map<HWND, std::shared_ptr<Surface>>& Stores() {
    static auto* stores = new std::map<HWND, std::shared_ptr<Surface>>;
    return *stores;
}

std::mutex& ListenerLock() {
    static std::mutex lock;
    return lock;
}

BackingStoreListener& Listener() {
    static BackingStoreListener listener;
    return listener;
}

// The window's store at its client size. Call with the drawing lock held.
std::shared_ptr<Surface> StoreFor(HWND hwnd) {
    RECT client{};
    if (!hwnd || !GetClientRect(hwnd, &client))
        return nullptr;
    // The first use of a window inserts an empty slot. Later calls resize the same Surface object,
    // so DCs already open on that window share the change.
    auto& slot = Stores()[hwnd];
    if (!slot)
        slot = std::make_shared<Surface>(client.right, client.bottom, true, false);
    else
        slot->Resize(client.right, client.bottom);
    return slot;
}

// One 1x1 surface shared by the DCs made without a window.
std::shared_ptr<Surface> ScreenSurface() {
    static auto surface = std::make_shared<Surface>(1, 1, true, false);
    return surface;
}

void InitialiseDc(DcObject& dc) {
    dc.state.brush = std::static_pointer_cast<BrushObject>(Stock(WHITE_BRUSH));
    dc.state.pen = std::static_pointer_cast<PenObject>(Stock(BLACK_PEN));
    dc.state.font = std::static_pointer_cast<FontObject>(Stock(DEFAULT_GUI_FONT));
}

// A null hwnd selects the screen surface, while a window whose client rectangle can't be read
// fails with null. `paint` may be null; otherwise it becomes the DC's system clip.
HDC NewWindowDc(HWND hwnd, DcObject::Type type, const RECT* paint) {
    Guard guard(DrawingLock());
    auto dc = std::make_shared<DcObject>();
    dc->type = type;
    dc->hwnd = hwnd;
    if (hwnd) {
        dc->windowSurface = StoreFor(hwnd);
        if (!dc->windowSurface) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
    } else {
        dc->windowSurface = ScreenSurface();
    }
    if (paint)
        dc->systemClip = Region(*paint);
    InitialiseDc(*dc);
    return static_cast<HDC>(Insert(dc));
}

// The listener is copied under its lock and called after release, so it may replace itself through
// SetBackingStoreListener without deadlock.
void Notify(HWND hwnd, const RECT& changed) {
    BackingStoreListener listener;
    {
        std::lock_guard lock(ListenerLock());
        listener = Listener();
    }
    if (listener && !RectEmpty(changed))
        listener(hwnd, changed);
}

} // namespace

HDC CreatePaintDc(HWND hwnd, const RECT& paint) {
    return NewWindowDc(hwnd, DcObject::Type::Paint, &paint);
}

// The handle is erased only if it is a paint DC, but the change is announced either way.
void EndPaintDc(HWND hwnd, HDC dc, const RECT& paint) {
    if (auto object = FindDc(dc); object && object->type == DcObject::Type::Paint)
        Erase(dc);
    Notify(hwnd, paint);
}

// A DC still open keeps the old surface alive through its shared pointer; the next StoreFor call
// makes a new one.
void DropBackingStore(HWND hwnd) {
    Guard guard(DrawingLock());
    Stores().erase(hwnd);
}

} // namespace plat::gdi

using namespace plat::gdi;

HDC GetDC(HWND hwnd) {
    return NewWindowDc(hwnd, hwnd ? DcObject::Type::Window : DcObject::Type::Screen, nullptr);
}

// Gives the same DC as GetDC, covering the client area only.
HDC GetWindowDC(HWND hwnd) {
    return GetDC(hwnd);
}

int ReleaseDC(HWND hwnd, HDC dc) {
    auto object = FindDc(dc);
    // Paint DCs are refused here because EndPaintDc ends them.
    if (!object || object->type == DcObject::Type::Memory || object->type == DcObject::Type::Paint)
        return 0;
    // The window recorded in the DC counts, not the argument. The surface's full bounds are
    // reported as changed, as no smaller area is known here.
    const HWND window = object->hwnd;
    const RECT client = object->windowSurface ? object->windowSurface->Bounds() : RECT{};
    Erase(dc);
    (void)hwnd;
    if (window)
        Notify(window, client);
    return 1;
}

HWND WindowFromDC(HDC dc) {
    auto object = FindDc(dc);
    return object ? object->hwnd : nullptr;
}

namespace plat {

// The bits are borrowed: `read` runs under the drawing lock and must not keep the pointer.
// StoreFor creates or resizes the store first, so a window not yet drawn to can be read too.
bool ReadBackingStore(HWND hwnd, const std::function<void(const BackingStoreBits&)>& read) {
    Guard guard(DrawingLock());
    auto surface = StoreFor(hwnd);
    if (!surface)
        return false;
    BackingStoreBits bits;
    bits.Width = surface->Width();
    bits.Height = surface->Height();
    bits.Stride = surface->Stride();
    bits.Bits = reinterpret_cast<const uint8_t*>(surface->Bits());
    if (read)
        read(bits);
    return true;
}

// An empty listener turns the notices off.
void SetBackingStoreListener(BackingStoreListener listener) {
    std::lock_guard lock(ListenerLock());
    Listener() = std::move(listener);
}

void NotifyBackingStoreChanged(HWND hwnd, const RECT& changed) {
    Notify(hwnd, changed);
}

} // namespace plat
