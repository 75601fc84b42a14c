// The GDI+-shaped image class over QImage.

#include "GuiApp.h"
#include "Paint.h"

#include <platform/files.h>
#include <platform/gdiplus.h>

#include <QImage>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>

using namespace Gdiplus;

// Exists only after a successful Decode. A null pointer is how the size getters and DrawImage
// recognise an image that did not load.
struct Image::Pixels {
    QImage image; // Format_ARGB32_Premultiplied
};

namespace {

// Counts startups less shutdowns and supplies the token values. No library is started by it;
// Decode sets up Qt itself when it needs it.
std::atomic<int> g_users{0};

// The found flag separates a file that cannot be opened from an empty one. Both return no bytes,
// but the empty one goes on to Decode and ends as UnknownImageFormat instead of FileNotFound.
std::vector<char> ReadFile(const WCHAR* name, bool* found) {
    *found = false;
    if (!name)
        return {};
    const std::string path = plat::Utf8Path(name);
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    *found = true;
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

} // namespace

namespace Gdiplus {

Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput*, GdiplusStartupOutput* output) {
    // The token is the count after the increment, so the first startup hands out 1, not 0.
    if (!token)
        return InvalidParameter;
    *token = ULONG_PTR(++g_users);
    if (output)
        *output = GdiplusStartupOutput{};
    return Ok;
}

void GdiplusShutdown(ULONG_PTR) {
    --g_users;
}

Status ImageAttributes::SetColorMatrix(const ColorMatrix* matrix, ColorMatrixFlags,
                                       ColorAdjustType) {
    if (!matrix)
        return InvalidParameter;
    // Only the factor from alpha to alpha is kept from the matrix; the other entries have no
    // effect on drawing. A value of 0.5 makes DrawImage blend with round(127.5) = 128 out of 255.
    m_opacity = std::clamp(matrix->m[3][3], 0.0f, 1.0f);
    return Ok;
}

Status ImageAttributes::ClearColorMatrix(ColorAdjustType) {
    m_opacity = 1.0f;
    return Ok;
}

Image::Image(const WCHAR* filename, BOOL) {
    bool found = false;
    const std::vector<char> bytes = ReadFile(filename, &found);
    // A constructor cannot return a status, so a failure is left in m_status and the image stays
    // without pixels.
    if (!found) {
        m_status = FileNotFound;
        return;
    }
    Decode(bytes.data(), bytes.size());
}

Image::Image(IStream* stream, BOOL) {
    if (!stream) {
        m_status = InvalidParameter;
        return;
    }
    std::vector<char> bytes;
    char buffer[65536];
    ULONG read = 0;
    // Ends on a failed read or on one that delivers nothing. A short read is no reason to stop,
    // and only the bytes reported in read are appended.
    while (stream->Read(buffer, sizeof buffer, &read) >= 0 && read > 0)
        bytes.insert(bytes.end(), buffer, buffer + read);
    Decode(bytes.data(), bytes.size());
}

Image::~Image() = default;

// Returns an object even when loading failed, so the caller checks its status rather than the
// pointer, and owns it either way.
Image* Image::FromFile(const WCHAR* filename, BOOL icm) {
    return new Image(filename, icm);
}

Image* Image::FromStream(IStream* stream, BOOL icm) {
    return new Image(stream, icm);
}

void Image::Decode(const void* bytes, size_t size) {
    plat::gdi::EnsureGuiApplication();
    QImage image;
    // The upper limit keeps the cast to int below from overflowing.
    if (size == 0 || size > size_t(INT32_MAX) ||
        !image.loadFromData(static_cast<const uchar*>(bytes), int(size)) || image.isNull()) {
        m_status = UnknownImageFormat;
        return;
    }
    // Pixels are created only once decoding has succeeded, already in the premultiplied format
    // that drawing expects.
    m_pixels = std::make_unique<Pixels>();
    m_pixels->image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    m_status = Ok;
}

UINT Image::GetWidth() const {
    return m_pixels ? UINT(m_pixels->image.width()) : 0;
}

UINT Image::GetHeight() const {
    return m_pixels ? UINT(m_pixels->image.height()) : 0;
}

Status Graphics::DrawImage(Image* image, INT x, INT y) {
    if (!image)
        return m_status = InvalidParameter;
    return DrawImage(image, Rect(x, y, INT(image->GetWidth()), INT(image->GetHeight())));
}

Status Graphics::DrawImage(Image* image, INT x, INT y, INT width, INT height) {
    return DrawImage(image, Rect(x, y, width, height));
}

Status Graphics::DrawImage(Image* image, const Rect& dest) {
    if (!image)
        return m_status = InvalidParameter;
    return DrawImage(image, dest, 0, 0, INT(image->GetWidth()), INT(image->GetHeight()), UnitPixel);
}

Status Graphics::DrawImage(Image* image, const Rect& dest, INT srcX, INT srcY, INT srcWidth,
                           INT srcHeight, Unit srcUnit, const ImageAttributes* attributes, void*,
                           void*) {
    using namespace plat::gdi;
    if (!image || srcUnit != UnitPixel)
        return m_status = InvalidParameter;
    // Has to come before the size check. An image that failed to load reports 0 by 0, and the
    // overloads above pass that on as the source size, so the next test would turn its load error
    // into Ok.
    if (!image->Data())
        return m_status = image->GetLastStatus() == Ok ? InvalidParameter : image->GetLastStatus();
    if (dest.Width <= 0 || dest.Height <= 0 || srcWidth <= 0 || srcHeight <= 0)
        return m_status = Ok;
    const QImage& whole = image->Data()->image;
    // Only the part of the source inside the image is drawn. No overlap counts as success with
    // nothing to draw.
    const QRect source = QRect(srcX, srcY, srcWidth, srcHeight).intersected(whole.rect());
    if (source.isEmpty())
        return m_status = Ok;
    // The part of the destination that the clipped source maps to.
    const double sx = double(dest.Width) / srcWidth, sy = double(dest.Height) / srcHeight;
    // Example: source x -10 and width 100, drawn at X 50 with width 200 from an image 40 wide. The
    // scale is 2, the clipped source starts at 0, so dx0 = 50 + 10 * 2 = 70 and dw = 40 * 2 = 80.
    const int dx0 = dest.X + int(std::lround((source.left() - srcX) * sx));
    const int dy0 = dest.Y + int(std::lround((source.top() - srcY) * sy));
    // At least one pixel, so a strongly reduced picture does not round away to nothing.
    const int dw = std::max(1, int(std::lround(source.width() * sx)));
    const int dh = std::max(1, int(std::lround(source.height() * sy)));
    // Cut out before scaling, so smoothing cannot mix in pixels from outside the source rectangle.
    QImage part = whole.copy(source);
    if (part.width() != dw || part.height() != dh)
        part = part.scaled(dw, dh, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (part.format() != QImage::Format_ARGB32_Premultiplied)
        part = part.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const REAL opacity = attributes ? attributes->Opacity() : 1.0f;
    const auto alpha = uint8_t(std::lround(std::clamp(opacity, 0.0f, 1.0f) * 255));
    const BOOL drawn = Draw(m_dc, [&](DcObject& d, Canvas& c) {
        const POINT at = ToDevice(d, dx0, dy0);
        c.Composite(at.x, at.y, reinterpret_cast<const uint32_t*>(part.constBits()), part.width(),
                    part.height(), int(part.bytesPerLine()), alpha);
        return TRUE;
    });
    return m_status = drawn ? Ok : InvalidParameter;
}

} // namespace Gdiplus
