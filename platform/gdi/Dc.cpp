// Memory DCs, DC state, object selection and the object calls.

#include "Objects.h"

#include <algorithm>
#include <cstring>

using namespace plat::gdi;

namespace {

// Creates memory DCs, keeps their drawing state and serves the generic object calls. A DC's state
// holds shared pointers to its bitmap, brush, pen and font plus plain values such as colours,
// modes and origins; SaveDC stacks copies of it and RestoreDC brings one back. Selected bitmaps
// are also counted in selectedIn, which SelectObject and DeleteObject consult, so a change of the
// current bitmap has to go through SetBitmap. Work on a DC runs under the drawing lock, which must
// be re-entrant because some calls nest. The 1x1 bitmap made here is shared by new memory DCs.
std::shared_ptr<BitmapObject> DefaultBitmap() {
    static std::shared_ptr<BitmapObject> bitmap = [] {
        auto b = NewBitmap(1, 1, true, false, false);
        b->stock = true;
        return b;
    }();
    return bitmap;
}

// Releases the old bitmap's count and takes one on the new. Either may be null, and selecting the
// same bitmap again leaves its count unchanged.
void SetBitmap(DcState& state, std::shared_ptr<BitmapObject> bitmap) {
    if (state.bitmap)
        --state.bitmap->selectedIn;
    state.bitmap = std::move(bitmap);
    if (state.bitmap)
        ++state.bitmap->selectedIn;
}

// The failure value takes its type from what the callback returns, so both exits agree and callers
// can pass a plain 0 or FALSE.
template <class F> auto WithDc(HDC dc, F f, decltype(f(std::declval<DcObject&>())) failed) {
    Guard guard(DrawingLock());
    auto object = FindDc(dc);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return failed;
    }
    return f(*object);
}

} // namespace

// A new DC starts with a full set of objects, so the first SelectObject of each kind has an old
// handle to return. The DC passed in has no influence.
HDC CreateCompatibleDC(HDC) {
    Guard guard(DrawingLock());
    auto dc = std::make_shared<DcObject>();
    dc->type = DcObject::Type::Memory;
    SetBitmap(dc->state, DefaultBitmap());
    dc->state.brush = std::static_pointer_cast<BrushObject>(Stock(WHITE_BRUSH));
    dc->state.pen = std::static_pointer_cast<PenObject>(Stock(BLACK_PEN));
    dc->state.font = std::static_pointer_cast<FontObject>(Stock(DEFAULT_GUI_FONT));
    return static_cast<HDC>(Insert(dc));
}

BOOL DeleteDC(HDC dc) {
    Guard guard(DrawingLock());
    auto object = FindDc(dc);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Gives up the bitmap's count before the DC goes; otherwise DeleteObject would refuse that
    // bitmap for good.
    SetBitmap(object->state, nullptr);
    Erase(dc);
    return TRUE;
}

int SaveDC(HDC dc) {
    return WithDc(
        dc,
        [](DcObject& d) {
            // The copy shares the bitmap pointer but does not raise selectedIn, which counts
            // current selections only. The returned depth is the number RestoreDC accepts,
            // starting at 1.
            d.saved.push_back(d.state);
            return int(d.saved.size());
        },
        0);
}

BOOL RestoreDC(HDC dc, int savedDc) {
    return WithDc(
        dc,
        [savedDc](DcObject& d) {
            const int depth = int(d.saved.size());
            // A positive number names a saved level and a negative one counts back from the
            // newest. With three levels saved, -1 gives index 2 and 1 gives index 0; 0 gives -1
            // and fails.
            const int index = savedDc < 0 ? depth + savedDc : savedDc - 1;
            if (index < 0 || index >= depth)
                return FALSE;
            // Copied out first, because the resize below destroys this entry together with the
            // newer ones.
            DcState state = d.saved[size_t(index)];
            d.saved.resize(size_t(index));
            // The saved bitmap is set aside and the current one put in its place, so the plain
            // assignment of the state changes no selection. SetBitmap then makes the switch and
            // adjusts both counts.
            auto bitmap = state.bitmap;
            state.bitmap = d.state.bitmap; // keep the count right
            d.state = std::move(state);
            SetBitmap(d.state, std::move(bitmap));
            return TRUE;
        },
        FALSE);
}

int GetDeviceCaps(HDC dc, int index) {
    return WithDc(
        dc,
        [index](DcObject& d) {
            const Surface* s = d.Target();
            switch (index) {
            case LOGPIXELSX:
            case LOGPIXELSY:
                return 96;
            // Surfaces are either one bit or 32 bits per pixel, and a DC without a target reports
            // 32.
            case BITSPIXEL:
                return s && s->Mono() ? 1 : 32;
            case PLANES:
                return 1;
            case HORZRES:
                // A screen DC reports a fixed 1920 by 1080, others the size of their target, or 0
                // without one.
                return d.type == DcObject::Type::Screen ? 1920 : s ? s->Width() : 0;
            case VERTRES:
                return d.type == DcObject::Type::Screen ? 1080 : s ? s->Height() : 0;
            default:
                return 0;
            }
        },
        0);
}

// ---- Colours and modes ----
namespace {

// Shared body of the setters: get picks the field of the state, value replaces it and the former
// value is returned. T is named by the callers because constants such as CLR_INVALID need not have
// the field's type.
template <class T, class Get> T Exchange(HDC dc, Get get, T value, T failed) {
    return WithDc(
        dc,
        [&](DcObject& d) {
            T& field = get(d.state);
            T old = field;
            field = value;
            return old;
        },
        failed);
}

} // namespace

COLORREF SetTextColor(HDC dc, COLORREF color) {
    return Exchange<COLORREF>(
        dc, [](DcState& s) -> COLORREF& { return s.textColor; }, color, CLR_INVALID);
}
COLORREF GetTextColor(HDC dc) {
    return WithDc(
        dc, [](DcObject& d) { return d.state.textColor; }, CLR_INVALID);
}
COLORREF SetBkColor(HDC dc, COLORREF color) {
    return Exchange<COLORREF>(
        dc, [](DcState& s) -> COLORREF& { return s.bkColor; }, color, CLR_INVALID);
}
COLORREF GetBkColor(HDC dc) {
    return WithDc(
        dc, [](DcObject& d) { return d.state.bkColor; }, CLR_INVALID);
}
int SetBkMode(HDC dc, int mode) {
    // A bad mode is refused before the DC is looked up; 0 is no valid mode, so it can stand for
    // failure.
    if (mode != TRANSPARENT && mode != OPAQUE)
        return 0;
    return Exchange<int>(
        dc, [](DcState& s) -> int& { return s.bkMode; }, mode, 0);
}
int GetBkMode(HDC dc) {
    return WithDc(
        dc, [](DcObject& d) { return d.state.bkMode; }, 0);
}
int SetStretchBltMode(HDC dc, int mode) {
    if (mode < BLACKONWHITE || mode > HALFTONE)
        return 0;
    return Exchange<int>(
        dc, [](DcState& s) -> int& { return s.stretchMode; }, mode, 0);
}
int GetStretchBltMode(HDC dc) {
    return WithDc(
        dc, [](DcObject& d) { return d.state.stretchMode; }, 0);
}
UINT SetTextAlign(HDC dc, UINT align) {
    return Exchange<UINT>(
        dc, [](DcState& s) -> UINT& { return s.textAlign; }, align, GDI_ERROR);
}
UINT GetTextAlign(HDC dc) {
    return WithDc(
        dc, [](DcObject& d) { return d.state.textAlign; }, UINT(GDI_ERROR));
}
COLORREF SetDCBrushColor(HDC dc, COLORREF color) {
    return Exchange<COLORREF>(
        dc, [](DcState& s) -> COLORREF& { return s.dcBrushColor; }, color, CLR_INVALID);
}
COLORREF SetDCPenColor(HDC dc, COLORREF color) {
    return Exchange<COLORREF>(
        dc, [](DcState& s) -> COLORREF& { return s.dcPenColor; }, color, CLR_INVALID);
}
BOOL SetBrushOrgEx(HDC dc, int x, int y, LPPOINT previous) {
    return WithDc(
        dc,
        [&](DcObject& d) {
            // Stored before the new origin is written, or the caller would get back the value just
            // set.
            if (previous)
                *previous = d.state.brushOrigin;
            d.state.brushOrigin = POINT{x, y};
            return TRUE;
        },
        FALSE);
}

// ---- Viewport origin ----
BOOL SetViewportOrgEx(HDC dc, int x, int y, LPPOINT previous) {
    return WithDc(
        dc,
        [&](DcObject& d) {
            if (previous)
                *previous = d.state.origin;
            d.state.origin = POINT{x, y};
            return TRUE;
        },
        FALSE);
}
BOOL GetViewportOrgEx(HDC dc, LPPOINT origin) {
    return WithDc(
        dc,
        [&](DcObject& d) {
            if (!origin)
                return FALSE;
            *origin = d.state.origin;
            return TRUE;
        },
        FALSE);
}
BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, LPPOINT previous) {
    return WithDc(
        dc,
        [&](DcObject& d) {
            if (previous)
                *previous = d.state.origin;
            d.state.origin.x += dx;
            d.state.origin.y += dy;
            return TRUE;
        },
        FALSE);
}

// ---- Objects ----
HGDIOBJ GetStockObject(int object) {
    auto stock = Stock(object);
    return stock ? stock->handle : nullptr;
}

// The old object's handle is returned so that the caller can put it back later. Since the state
// shares ownership, a brush, pen or font deleted while selected lives on until it is replaced here
// and in the saved states.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ handle) {
    Guard guard(DrawingLock());
    auto d = FindDc(dc);
    auto object = Find(handle);
    if (!d || !object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    DcState& s = d->state;
    switch (object->kind) {
    case Kind::Brush: {
        void* old = s.brush ? s.brush->handle : nullptr;
        s.brush = std::static_pointer_cast<BrushObject>(object);
        return old;
    }
    case Kind::Pen: {
        void* old = s.pen ? s.pen->handle : nullptr;
        s.pen = std::static_pointer_cast<PenObject>(object);
        return old;
    }
    case Kind::Font: {
        void* old = s.font ? s.font->handle : nullptr;
        s.font = std::static_pointer_cast<FontObject>(object);
        return old;
    }
    case Kind::Bitmap: {
        auto bitmap = std::static_pointer_cast<BitmapObject>(object);
        // Only memory DCs can change their bitmap; other types draw on a fixed target.
        if (d->type != DcObject::Type::Memory)
            return nullptr;
        // Must come before the selectedIn test, which would otherwise refuse a bitmap because this
        // very DC holds it.
        if (bitmap == s.bitmap)
            return bitmap->handle;
        // A bitmap is selected into one DC at a time (the stock 1x1 one excepted).
        if (bitmap->selectedIn > 0 && !bitmap->stock)
            return nullptr;
        void* old = s.bitmap ? s.bitmap->handle : nullptr;
        SetBitmap(s, std::move(bitmap));
        return old;
    }
    // A region is copied into the clip, so there is no old handle to return: the result is the
    // complexity code cast to a handle. The call takes the drawing lock a second time.
    case Kind::Region:
        return reinterpret_cast<HGDIOBJ>(
            static_cast<intptr_t>(SelectClipRgn(dc, static_cast<HRGN>(handle))));
    default:
        return nullptr;
    }
}

HGDIOBJ GetCurrentObject(HDC dc, UINT type) {
    Guard guard(DrawingLock());
    auto d = FindDc(dc);
    if (!d)
        return nullptr;
    const DcState& s = d->state;
    switch (type) {
    case OBJ_BRUSH:
        return s.brush ? s.brush->handle : nullptr;
    case OBJ_PEN:
    case OBJ_EXTPEN:
        return s.pen ? s.pen->handle : nullptr;
    case OBJ_FONT:
        return s.font ? s.font->handle : nullptr;
    case OBJ_BITMAP:
        return s.bitmap ? s.bitmap->handle : nullptr;
    default:
        return nullptr;
    }
}

BOOL DeleteObject(HGDIOBJ handle) {
    Guard guard(DrawingLock());
    auto object = Find(handle);
    // DCs have their own call, DeleteDC, which also releases the selected bitmap; here they are
    // refused, as are icons.
    if (!object || object->kind == Kind::Dc || object->kind == Kind::Icon) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Tested before the selection count, since the shared 1x1 bitmap is usually selected somewhere
    // and must still report success.
    if (object->stock)
        return TRUE; // as on Windows: ignored, reported as done
    if (object->kind == Kind::Bitmap &&
        std::static_pointer_cast<BitmapObject>(object)->selectedIn > 0)
        return FALSE;
    Erase(handle);
    return TRUE;
}

DWORD GetObjectType(HGDIOBJ handle) {
    auto object = Find(handle);
    if (!object)
        return 0;
    switch (object->kind) {
    case Kind::Dc:
        return std::static_pointer_cast<DcObject>(object)->type == DcObject::Type::Memory
                   ? OBJ_MEMDC
                   : OBJ_DC;
    case Kind::Bitmap:
        return OBJ_BITMAP;
    case Kind::Brush:
        return OBJ_BRUSH;
    case Kind::Pen:
        return std::static_pointer_cast<PenObject>(object)->extended ? OBJ_EXTPEN : OBJ_PEN;
    case Kind::Font:
        return OBJ_FONT;
    case Kind::Region:
        return OBJ_REGION;
    default:
        return 0;
    }
}

namespace {

// Follows the GetObject convention: a null buffer asks for the size needed, a short one receives
// the leading bytes, and the return value is the number of bytes copied.
template <class T> int CopyOut(const T& value, int size, void* buffer) {
    if (!buffer)
        return int(sizeof(T));
    const int n = std::min(size, int(sizeof(T)));
    if (n <= 0)
        return 0;
    std::memcpy(buffer, &value, size_t(n));
    return n;
}

int BitmapRecord(const BitmapObject& b, int size, void* buffer) {
    const Surface& s = *b.surface;
    BITMAP bm{};
    bm.bmWidth = s.Width();
    bm.bmHeight = s.Height();
    bm.bmPlanes = 1;
    bm.bmBitsPixel = s.Mono() ? 1 : 32;
    // Monochrome rows are padded to 16 bits: 16 pixels take 2 bytes, 17 take (17 + 15) / 16 * 2 =
    // 4.
    bm.bmWidthBytes = s.Mono() ? (s.Width() + 15) / 16 * 2 : s.Width() * 4;
    // Only DIB sections expose their pixel address; for other bitmaps bmBits stays null.
    if (b.dibSection) {
        bm.bmBits = const_cast<uint32_t*>(s.Bits());
        // The longer record is given only when it fits whole. A null buffer or a smaller size
        // falls through to BITMAP, so asking for the size yields sizeof(BITMAP) for DIB sections
        // too.
        if (buffer && size >= int(sizeof(DIBSECTION))) {
            DIBSECTION ds{};
            ds.dsBm = bm;
            ds.dsBmih.biSize = sizeof(BITMAPINFOHEADER);
            ds.dsBmih.biWidth = s.Width();
            // In a BITMAPINFOHEADER a positive height means bottom-up rows and a negative one
            // top-down.
            ds.dsBmih.biHeight = s.BottomUp() ? s.Height() : -s.Height();
            ds.dsBmih.biPlanes = 1;
            ds.dsBmih.biBitCount = bm.bmBitsPixel;
            ds.dsBmih.biCompression = BI_RGB;
            ds.dsBmih.biSizeImage = DWORD(s.Width()) * DWORD(s.Height()) * 4;
            return CopyOut(ds, size, buffer);
        }
    }
    return CopyOut(bm, size, buffer);
}

} // namespace

int GetObjectW(HANDLE handle, int size, LPVOID buffer) {
    Guard guard(DrawingLock());
    auto object = Find(handle);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    switch (object->kind) {
    case Kind::Bitmap:
        return BitmapRecord(*std::static_pointer_cast<BitmapObject>(object), size, buffer);
    case Kind::Font:
        return CopyOut(std::static_pointer_cast<FontObject>(object)->font, size, buffer);
    case Kind::Brush: {
        auto b = std::static_pointer_cast<BrushObject>(object);
        return CopyOut(LOGBRUSH{b->style, b->color, 0}, size, buffer);
    }
    case Kind::Pen: {
        auto p = std::static_pointer_cast<PenObject>(object);
        // Pens from ExtCreatePen answer with a different and larger structure, so callers should
        // check GetObjectType or ask for the size first.
        if (p->extended) {
            EXTLOGPEN e{};
            e.elpPenStyle = p->style;
            e.elpWidth = DWORD(p->width);
            e.elpBrushStyle = BS_SOLID;
            e.elpColor = p->color;
            return CopyOut(e, size, buffer);
        }
        return CopyOut(LOGPEN{UINT(p->style), POINT{p->width, 0}, p->color}, size, buffer);
    }
    default:
        return 0;
    }
}
