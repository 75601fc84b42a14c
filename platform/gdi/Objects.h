// GDI objects and their handle table. A handle is a number from a counter that only grows, so a
// deleted handle never names another object; objects are shared, so a DC that still has a
// deleted brush selected keeps a valid one. Every call that touches objects or pixels holds
// DrawingLock().
#pragma once

#include "Region.h"
#include "Surface.h"

#include <platform/gdi.h>

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace plat::gdi {

enum class Kind { Dc, Bitmap, Brush, Pen, Font, Region, Icon };

struct Object {
    explicit Object(Kind k) : kind(k) {}
    virtual ~Object() = default;
    const Kind kind;
    void* handle = nullptr;
    bool stock = false;
};

struct BitmapObject : Object {
    BitmapObject() : Object(Kind::Bitmap) {}
    std::shared_ptr<Surface> surface;
    bool dibSection = false;
    int selectedIn = 0; // DCs that have it selected
};

struct BrushObject : Object {
    BrushObject() : Object(Kind::Brush) {}
    UINT style = BS_SOLID;
    COLORREF color = 0;
    bool dcBrush = false; // DC_BRUSH: the DC's brush colour
};

struct PenObject : Object {
    PenObject() : Object(Kind::Pen) {}
    DWORD style = PS_SOLID; // with PS_GEOMETRIC and end-cap bits for extended pens
    int width = 1;
    COLORREF color = 0;
    bool extended = false;
    bool dcPen = false;
    int Style() const { return int(style & PS_STYLE_MASK); }
};

struct FontObject : Object {
    FontObject() : Object(Kind::Font) {}
    LOGFONTW font{};
};

struct RegionObject : Object {
    RegionObject() : Object(Kind::Region) {}
    Region region;
};

// An icon: premultiplied BGRA pixels, rows from the top.
struct IconObject : Object {
    IconObject() : Object(Kind::Icon) {}
    std::shared_ptr<Surface> pixels;
};

struct DcState {
    std::shared_ptr<BitmapObject> bitmap;
    std::shared_ptr<BrushObject> brush;
    std::shared_ptr<PenObject> pen;
    std::shared_ptr<FontObject> font;
    COLORREF textColor = 0;
    COLORREF bkColor = 0x00FFFFFF;
    COLORREF dcBrushColor = 0x00FFFFFF;
    COLORREF dcPenColor = 0;
    int bkMode = OPAQUE;
    int stretchMode = BLACKONWHITE;
    UINT textAlign = 0;
    POINT origin{0, 0};
    POINT position{0, 0};
    POINT brushOrigin{0, 0};
    std::optional<Region> clip; // device coordinates
};

struct DcObject : Object {
    enum class Type { Memory, Window, Paint, Screen };
    DcObject() : Object(Kind::Dc) {}
    Type type = Type::Memory;
    HWND hwnd = nullptr;
    std::shared_ptr<Surface> windowSurface; // window, paint and screen DCs
    std::optional<Region> systemClip;       // the paint area of a paint DC
    DcState state;
    std::vector<DcState> saved;

    Surface* Target() const {
        if (windowSurface)
            return windowSurface.get();
        return state.bitmap ? state.bitmap->surface.get() : nullptr;
    }
    // What may be drawn: surface bounds, system clip and clip, in device coordinates.
    std::vector<RECT> ClipRects() const;
};

std::recursive_mutex& DrawingLock();
using Guard = std::lock_guard<std::recursive_mutex>;

// Gives the object its handle and makes it findable.
void* Insert(std::shared_ptr<Object> object);
void Erase(void* handle);
std::shared_ptr<Object> Find(const void* handle);

template <class T> std::shared_ptr<T> FindAs(const void* handle, Kind kind) {
    auto object = Find(handle);
    if (!object || object->kind != kind)
        return nullptr;
    return std::static_pointer_cast<T>(object);
}
inline std::shared_ptr<DcObject> FindDc(HDC dc) {
    return FindAs<DcObject>(dc, Kind::Dc);
}
inline std::shared_ptr<BitmapObject> FindBitmap(const void* h) {
    return FindAs<BitmapObject>(h, Kind::Bitmap);
}
inline std::shared_ptr<BrushObject> FindBrush(const void* h) {
    return FindAs<BrushObject>(h, Kind::Brush);
}
inline std::shared_ptr<PenObject> FindPen(const void* h) {
    return FindAs<PenObject>(h, Kind::Pen);
}
inline std::shared_ptr<FontObject> FindFont(const void* h) {
    return FindAs<FontObject>(h, Kind::Font);
}
inline std::shared_ptr<RegionObject> FindRegion(const void* h) {
    return FindAs<RegionObject>(h, Kind::Region);
}

// Stock objects (made on first use, never deleted).
std::shared_ptr<Object> Stock(int index);
// The LOGFONT of DEFAULT_GUI_FONT.
LOGFONTW DefaultGuiFont();
// A new 32-bpp (or monochrome) bitmap object, zero-filled, inserted in the table.
std::shared_ptr<BitmapObject> NewBitmap(int width, int height, bool mono, bool bottomUp,
                                        bool dibSection);

// Logical to device coordinates.
inline POINT ToDevice(const DcObject& dc, int x, int y) {
    return POINT{x + dc.state.origin.x, y + dc.state.origin.y};
}
inline RECT ToDevice(const DcObject& dc, const RECT& r) {
    const POINT o = dc.state.origin;
    return RECT{r.left + o.x, r.top + o.y, r.right + o.x, r.bottom + o.y};
}

// The pixel a colour gives on the DC's surface (mono surfaces get black or white).
uint32_t DevicePixel(const DcObject& dc, COLORREF color);
// The colour a brush paints with in this DC; false for a null brush.
bool BrushColor(const DcObject& dc, const BrushObject* brush, COLORREF* color);

} // namespace plat::gdi
