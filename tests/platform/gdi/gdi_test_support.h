// A memory DC on a 32-bpp top-down DIB section, with its pixels at hand.
#pragma once

#include <platform/gdi.h>

#include <cstdint>

// Gives tests a drawing surface whose pixels can be read and written directly. The constructor
// creates the DC and the bitmap, selects the bitmap and fills it; the destructor undoes this in
// reverse. Drawing through dc() and access through at() reach the same memory, which belongs to
// the bitmap and lives as long as this object.
class DibDc {
public:
    DibDc(int width, int height, uint32_t fill = 0xFF000000u) : m_width(width), m_height(height) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        // A negative height puts row 0 at the top, which at() relies on.
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        m_dc = CreateCompatibleDC(nullptr);
        m_bitmap = CreateDIBSection(m_dc, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&m_bits),
                                    nullptr, 0);
        m_old = SelectObject(m_dc, m_bitmap);
        for (int i = 0; i < width * height; ++i)
            m_bits[i] = fill;
    }
    ~DibDc() {
        // A bitmap cannot be deleted while a DC has it selected.
        SelectObject(m_dc, m_old);
        DeleteObject(m_bitmap);
        DeleteDC(m_dc);
    }
    DibDc(const DibDc&) = delete;
    DibDc& operator=(const DibDc&) = delete;

    HDC dc() const { return m_dc; }
    HBITMAP bitmap() const { return m_bitmap; }
    // Rows of 32-bit pixels need no padding, so the width is also the stride. Coordinates must lie
    // within the bitmap.
    uint32_t& at(int x, int y) { return m_bits[y * m_width + x]; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    // Pixels of the rectangle equal to `value` / all pixels outside it equal to `value`.
    int CountEqual(uint32_t value) const {
        int n = 0;
        for (int i = 0; i < m_width * m_height; ++i)
            n += m_bits[i] == value;
        return n;
    }

private:
    int m_width;
    int m_height;
    HDC m_dc = nullptr;
    HBITMAP m_bitmap = nullptr;
    HGDIOBJ m_old = nullptr;
    uint32_t* m_bits = nullptr;
};
