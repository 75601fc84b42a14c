// Icons and bitmaps from files: LoadImageW, DrawIconEx, DestroyIcon.

#include "GuiApp.h"
#include "Paint.h"

#include <platform/bmp_file.h>
#include <platform/files.h>

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QString>

#include <cstdlib>
#include <fstream>
#include <iterator>

using namespace plat::gdi;

namespace {

constexpr int kDefaultIconSize = 32;

// The frame of an icon file nearest in size to what is asked (the largest without a size),
// scaled to it when it differs.
QImage ReadIcon(const std::string& path, int width, int height) {
    QImageReader reader(QFile::decodeName(QByteArray::fromStdString(path)));
    QImage best;
    // The larger side stands for the whole size, so one given dimension is enough to choose a
    // frame. It is 0 when neither is given.
    const int want = std::max(width, height);
    // A reader that cannot count its images reports 0; the lower bound of 1 still gives it one
    // read. Frame 0 needs no jump.
    for (int i = 0; i < std::max(1, reader.imageCount()); ++i) {
        if (i > 0 && !reader.jumpToImage(i))
            break;
        QImage frame = reader.read();
        // One unreadable frame does not spoil the file; the later ones are still tried.
        if (frame.isNull())
            continue;
        const int side = std::max(frame.width(), frame.height());
        const int bestSide = best.isNull() ? -1 : std::max(best.width(), best.height());
        // Strictly nearer wins, so a tie keeps the earlier frame. Asked for 32 with frames of 16,
        // 48 and 24: 16 is taken first, 48 is equally far and loses, 24 is only 8 away and
        // replaces it.
        const bool better =
            best.isNull() ||
            (want == 0 ? side > bestSide : std::abs(side - want) < std::abs(bestSide - want));
        if (better)
            best = frame;
    }
    if (best.isNull())
        return best;
    // Scaling needs both dimensions. With 32 by 0 the 32 steers the choice of frame, but the frame
    // keeps its own size.
    if (width > 0 && height > 0 && (best.width() != width || best.height() != height))
        best = best.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // LoadImageW copies these rows byte for byte into a Surface, and DrawIconEx wraps that memory
    // in the same format, so the two must agree.
    return best.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

HANDLE LoadBitmapFile(const std::string& path, bool dibSection) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    const std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    plat::DibPixels pixels;
    if (!plat::DecodeBmp(bytes.data(), bytes.size(), pixels))
        return nullptr;
    auto bitmap = NewBitmap(pixels.Width, pixels.Height, false, dibSection, dibSection);
    if (!bitmap)
        return nullptr;
    // The decoded pixels are indexed with the surface's width, as rows without padding. This
    // relies on the surface having exactly the size of the decoded picture.
    Surface& s = *bitmap->surface;
    for (int y = 0; y < s.Height(); ++y)
        for (int x = 0; x < s.Width(); ++x) {
            const uint32_t p = pixels.Pixels[size_t(y) * size_t(s.Width()) + size_t(x)];
            // Pictures without alpha get alpha 0, as GDI converts them.
            s.Row(y)[x] = pixels.HasAlpha ? p : (p & 0x00FFFFFF);
        }
    return bitmap->handle;
}

} // namespace

HANDLE LoadImageW(HINSTANCE, LPCWSTR name, UINT type, int width, int height, UINT flags) {
    if (!name || !(flags & LR_LOADFROMFILE)) {
        // Resources are not files here: the programs' resource tables load their own.
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    EnsureGuiApplication();
    const std::string path = plat::Utf8Path(name);
    // Bitmaps keep the size stored in the file; width, height and LR_DEFAULTSIZE only matter to
    // icons and cursors below.
    if (type == IMAGE_BITMAP)
        return LoadBitmapFile(path, flags & LR_CREATEDIBSECTION);
    if (type != IMAGE_ICON && type != IMAGE_CURSOR) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The default replaces a zero dimension and leaves a given one alone. Without the flag a zero
    // goes through to ReadIcon, where two zeros select the largest frame.
    if ((flags & LR_DEFAULTSIZE) && width == 0)
        width = kDefaultIconSize;
    if ((flags & LR_DEFAULTSIZE) && height == 0)
        height = kDefaultIconSize;
    const QImage image = ReadIcon(path, width, height);
    // A missing file and one with no readable frame both end here and give the same error.
    if (image.isNull()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    auto icon = std::make_shared<IconObject>();
    icon->pixels = std::make_shared<Surface>(image.width(), image.height(), false, false);
    // Copied row by row, since QImage and Surface each have their own stride; a pixel is 4 bytes
    // in both.
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(icon->pixels->Row(y), image.constScanLine(y), size_t(image.width()) * 4);
    return Insert(icon);
}

BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int width, int height, UINT, HBRUSH, UINT flags) {
    auto object = FindAs<IconObject>(icon, Kind::Icon);
    // DI_NORMAL includes DI_IMAGE and passes. A call for the mask alone fails, because icons here
    // hold no separate mask.
    if (!object || !(flags & DI_IMAGE))
        return FALSE;
    const Surface& pixels = *object->pixels;
    // Each dimension falls back to the icon's own size separately. DrawIcon depends on this when
    // it passes two zeros.
    if (width <= 0)
        width = pixels.Width();
    if (height <= 0)
        height = pixels.Height();
    // This constructor wraps the surface's memory without copying it, so the surface must stay
    // alive until drawing is done. Scaling replaces the wrapper with an image that has its own
    // buffer.
    QImage image(reinterpret_cast<const uchar*>(pixels.Bits()), pixels.Width(), pixels.Height(),
                 pixels.Stride(), QImage::Format_ARGB32_Premultiplied);
    if (image.width() != width || image.height() != height)
        image = image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Only the top left corner goes through ToDevice; width and height are used as device pixels.
    return Draw(dc, [&](DcObject& d, Canvas& c) {
        const POINT at = ToDevice(d, x, y);
        c.Composite(at.x, at.y, reinterpret_cast<const uint32_t*>(image.constBits()), image.width(),
                    image.height(), int(image.bytesPerLine()), 255);
        return TRUE;
    });
}

BOOL DrawIcon(HDC dc, int x, int y, HICON icon) {
    return DrawIconEx(dc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL);
}

BOOL DestroyIcon(HICON icon) {
    // The lookup asks for an icon, so an unknown handle returns FALSE before anything is erased.
    if (!FindAs<IconObject>(icon, Kind::Icon))
        return FALSE;
    Erase(icon);
    return TRUE;
}

// The hotspot is reported as the centre: a 32 by 32 icon gives (16, 16).
BOOL GetIconInfo(HICON icon, ICONINFO* info) {
    auto object = FindAs<IconObject>(icon, Kind::Icon);
    if (!object || !info)
        return FALSE;
    // The colour bitmap is a copy the caller deletes; there is no separate mask.
    Guard guard(DrawingLock());
    const Surface& pixels = *object->pixels;
    auto color = NewBitmap(pixels.Width(), pixels.Height(), false, false, false);
    if (!color)
        return FALSE;
    for (int y = 0; y < pixels.Height(); ++y)
        std::memcpy(color->surface->Row(y), pixels.Row(y), size_t(pixels.Width()) * 4);
    *info = ICONINFO{TRUE, DWORD(pixels.Width() / 2), DWORD(pixels.Height() / 2), nullptr,
                     static_cast<HBITMAP>(color->handle)};
    return TRUE;
}
