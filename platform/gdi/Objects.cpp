/*
 * Keeps the table that maps handle numbers to shared objects, makes the stock objects and answers
 * what a DC may draw on and in which pixel value. Insert files an object under a fresh number,
 * Find hands out a shared pointer and Erase drops only the table's reference. The table and the
 * stock array are shared state under DrawingLock(), which is recursive because Stock calls Insert,
 * and drawing calls use Find, with the lock already held.
 */
#include "Objects.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace plat::gdi {
namespace {

struct Table {
    std::unordered_map<uintptr_t, std::shared_ptr<Object>> objects;
    // Starting above zero keeps handles apart from null and from the small system colour numbers
    // that ResolveBrush accepts in place of a brush.
    uintptr_t next = 0x10000;
};

Table& Objects() {
    static Table* table = new Table; // outlives static destructors that release DCs
    return *table;
}

// Builds the object without a handle; Stock marks and inserts it. An index with no case gives
// null.
std::shared_ptr<Object> MakeStock(int index) {
    auto brush = [](COLORREF c, UINT style = BS_SOLID) {
        auto b = std::make_shared<BrushObject>();
        b->color = c;
        b->style = style;
        return std::shared_ptr<Object>(b);
    };
    auto pen = [](COLORREF c, DWORD style = PS_SOLID) {
        auto p = std::make_shared<PenObject>();
        p->color = c;
        p->style = style;
        return std::shared_ptr<Object>(p);
    };
    auto font = []() {
        auto f = std::make_shared<FontObject>();
        f->font = DefaultGuiFont();
        return std::shared_ptr<Object>(f);
    };
    switch (index) {
    case WHITE_BRUSH:
        return brush(RGB(255, 255, 255));
    case LTGRAY_BRUSH:
        return brush(RGB(192, 192, 192));
    case GRAY_BRUSH:
        return brush(RGB(128, 128, 128));
    case DKGRAY_BRUSH:
        return brush(RGB(64, 64, 64));
    case BLACK_BRUSH:
        return brush(RGB(0, 0, 0));
    case NULL_BRUSH:
        return brush(0, BS_NULL);
    case WHITE_PEN:
        return pen(RGB(255, 255, 255));
    case BLACK_PEN:
        return pen(RGB(0, 0, 0));
    case NULL_PEN:
        return pen(0, PS_NULL);
    // These indices give separate objects with the same description, that of DefaultGuiFont.
    case OEM_FIXED_FONT:
    case ANSI_FIXED_FONT:
    case ANSI_VAR_FONT:
    case SYSTEM_FONT:
    case DEVICE_DEFAULT_FONT:
    case SYSTEM_FIXED_FONT:
    case DEFAULT_GUI_FONT:
        return font();
    case DC_BRUSH: {
        auto b = std::make_shared<BrushObject>();
        // Only a flag is set: BrushColor reads the actual colour from the DC each time, so one
        // shared object serves DCs with different colours.
        b->dcBrush = true;
        return b;
    }
    case DC_PEN: {
        auto p = std::make_shared<PenObject>();
        p->dcPen = true;
        return p;
    }
    default:
        return nullptr;
    }
}

} // namespace

std::recursive_mutex& DrawingLock() {
    static auto* lock = new std::recursive_mutex;
    return *lock;
}

void* Insert(std::shared_ptr<Object> object) {
    Guard guard(DrawingLock());
    Table& t = Objects();
    const uintptr_t value = t.next;
    t.next += 4;
    // Must come before the pointer is moved into the table on the next line, since object is empty
    // afterwards.
    object->handle = reinterpret_cast<void*>(value);
    t.objects.emplace(value, std::move(object));
    return reinterpret_cast<void*>(value);
}

void Erase(void* handle) {
    Guard guard(DrawingLock());
    Objects().objects.erase(reinterpret_cast<uintptr_t>(handle));
}

std::shared_ptr<Object> Find(const void* handle) {
    Guard guard(DrawingLock());
    auto& objects = Objects().objects;
    auto it = objects.find(reinterpret_cast<uintptr_t>(handle));
    // The returned pointer holds its own reference, so the object outlives an Erase that happens
    // after the lock is released.
    return it == objects.end() ? nullptr : it->second;
}

std::shared_ptr<Object> Stock(int index) {
    static std::shared_ptr<Object> stock[DC_PEN + 1];
    if (index < 0 || index > DC_PEN)
        return nullptr;
    Guard guard(DrawingLock());
    // An index that yields no object is not remembered and gives null again next time. The array
    // holds a reference besides the table's, so an object is made once and keeps its handle.
    if (!stock[index]) {
        auto object = MakeStock(index);
        if (!object)
            return nullptr;
        object->stock = true;
        Insert(object);
        stock[index] = object;
    }
    return stock[index];
}

LOGFONTW DefaultGuiFont() {
    LOGFONTW f{};
    // A negative height asks for the character height, without internal leading, rather than the
    // cell height.
    f.lfHeight = -11;
    f.lfWeight = FW_NORMAL;
    f.lfCharSet = DEFAULT_CHARSET;
    f.lfQuality = DEFAULT_QUALITY;
    const wchar_t face[] = L"Tahoma";
    // The end of the array lies past its terminator, so the zero is copied too.
    std::copy(std::begin(face), std::end(face), f.lfFaceName);
    return f;
}

std::shared_ptr<BitmapObject> NewBitmap(int width, int height, bool mono, bool bottomUp,
                                        bool dibSection) {
    auto surface = std::make_shared<Surface>(width, height, bottomUp, mono);
    // A surface that did not take the requested size counts as a failure, and nothing is inserted.
    // Negative sizes are expected to come out as 0.
    if (surface->Width() != std::max(width, 0) || surface->Height() != std::max(height, 0))
        return nullptr;
    auto bitmap = std::make_shared<BitmapObject>();
    bitmap->surface = std::move(surface);
    bitmap->dibSection = dibSection;
    Insert(bitmap);
    return bitmap;
}

std::vector<RECT> DcObject::ClipRects() const {
    const Surface* surface = Target();
    if (!surface)
        return {};
    // Starts with the whole surface and narrows it by each clip that is set. An absent clip sets
    // no limit, whereas one that is present but empty leaves nothing to draw on.
    Region area(surface->Bounds());
    if (systemClip)
        area = Region::Combine(area, *systemClip, Region::Op::And);
    if (state.clip)
        area = Region::Combine(area, *state.clip, Region::Op::And);
    return area.Rects();
}

uint32_t DevicePixel(const DcObject& dc, COLORREF color) {
    const Surface* surface = dc.Target();
    if (surface && surface->Mono())
        return MonoPixelOf(color);
    return PixelOf(color);
}

bool BrushColor(const DcObject& dc, const BrushObject* brush, COLORREF* color) {
    // On false the caller's colour is left unwritten, so the result must be checked first.
    if (!brush || brush->style == BS_NULL)
        return false;
    *color = brush->dcBrush ? dc.state.dcBrushColor : brush->color;
    return true;
}

} // namespace plat::gdi
