// The image part of the GDI+ shape: pictures from files or streams (PNG, JPEG, BMP, GIF through
// Qt's readers; the first frame of a GIF; no colour management), drawn into a DC from a source
// rectangle into a destination rectangle, scaled smoothly, with an opacity, composited by their
// alpha into the 32-bpp surface. In platform_gdiqt.
//
// An image that cannot be read has size 0 and the status UnknownImageFormat (FileNotFound for
// a missing file); drawing it fails and draws nothing.
#pragma once

#include <platform/gdi.h>
#include <platform/stream.h>

#include <memory>

namespace Gdiplus {

using REAL = float;

enum Status {
    Ok = 0,
    GenericError = 1,
    InvalidParameter = 2,
    OutOfMemory = 3,
    ObjectBusy = 4,
    InsufficientBuffer = 5,
    NotImplemented = 6,
    Win32Error = 7,
    WrongState = 8,
    Aborted = 9,
    FileNotFound = 10,
    ValueOverflow = 11,
    AccessDenied = 12,
    UnknownImageFormat = 13,
};

enum Unit { UnitWorld = 0, UnitDisplay = 1, UnitPixel = 2 };
enum ColorMatrixFlags { ColorMatrixFlagsDefault = 0 };
enum ColorAdjustType { ColorAdjustTypeDefault = 0, ColorAdjustTypeBitmap = 1 };

struct GdiplusStartupInput {
    UINT GdiplusVersion = 1;
    void* DebugEventCallback = nullptr;
    BOOL SuppressBackgroundThread = FALSE;
    BOOL SuppressExternalCodecs = FALSE;
};
struct GdiplusStartupOutput {
    void* NotificationHook = nullptr;
    void* NotificationUnhook = nullptr;
};

// Counts users; the images work between the first startup and the last shutdown (and, here,
// outside them too).
Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input,
                      GdiplusStartupOutput* output);
void GdiplusShutdown(ULONG_PTR token);

struct Rect {
    INT X = 0;
    INT Y = 0;
    INT Width = 0;
    INT Height = 0;
    Rect() = default;
    Rect(INT x, INT y, INT width, INT height) : X(x), Y(y), Width(width), Height(height) {}
};

struct ColorMatrix {
    REAL m[5][5];
};

// Only the alpha scale of the colour matrix (m[3][3]) is applied: opacity.
class ImageAttributes {
public:
    Status SetColorMatrix(const ColorMatrix* matrix,
                          ColorMatrixFlags flags = ColorMatrixFlagsDefault,
                          ColorAdjustType type = ColorAdjustTypeDefault);
    Status ClearColorMatrix(ColorAdjustType type = ColorAdjustTypeDefault);
    REAL Opacity() const { return m_opacity; }

private:
    REAL m_opacity = 1.0f;
};

class Image {
public:
    explicit Image(const WCHAR* filename, BOOL useEmbeddedColorManagement = FALSE);
    // Reads the whole stream from its current position.
    explicit Image(IStream* stream, BOOL useEmbeddedColorManagement = FALSE);
    virtual ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    static Image* FromFile(const WCHAR* filename, BOOL useEmbeddedColorManagement = FALSE);
    static Image* FromStream(IStream* stream, BOOL useEmbeddedColorManagement = FALSE);

    UINT GetWidth() const;
    UINT GetHeight() const;
    Status GetLastStatus() const { return m_status; }

    struct Pixels; // premultiplied BGRA, rows from the top
    const Pixels* Data() const { return m_pixels.get(); }

private:
    void Decode(const void* bytes, size_t size);

    std::unique_ptr<Pixels> m_pixels;
    Status m_status = Ok;
};

class Graphics {
public:
    explicit Graphics(HDC dc) : m_dc(dc) {}
    static Graphics* FromHDC(HDC dc) { return new Graphics(dc); }

    Status DrawImage(Image* image, INT x, INT y);
    Status DrawImage(Image* image, INT x, INT y, INT width, INT height);
    Status DrawImage(Image* image, const Rect& dest);
    // The source rectangle in pixels (srcUnit must be UnitPixel).
    Status DrawImage(Image* image, const Rect& dest, INT srcX, INT srcY, INT srcWidth,
                     INT srcHeight, Unit srcUnit, const ImageAttributes* attributes = nullptr,
                     void* callback = nullptr, void* callbackData = nullptr);
    Status GetLastStatus() const { return m_status; }

private:
    HDC m_dc;
    Status m_status = Ok;
};

} // namespace Gdiplus
