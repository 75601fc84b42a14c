/*
 * Copies a window's backing store into an X pixmap and installs that as the window's background,
 * which the server can paint by itself. SetMapPicture checks the window and the picture before it
 * creates anything on the server, then uploads the pixels and switches the background.
 * ClearMapPicture undoes the switch; no state is kept between the two.
 */
#include "MapPicture.h"
#include "XServer.h"

#include <platform/backing_store.h>

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace plat::qt {
namespace {

// The depth of the X window (the visual Qt chose for it), 0 when the server does not say.
uint8_t Depth(xcb_connection_t* connection, xcb_window_t window) {
    // Waits for the server's answer. The reply is null on an error, and the caller must free it.
    xcb_get_geometry_reply_t* reply =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    const uint8_t depth = reply ? reply->depth : 0;
    std::free(reply);
    return depth;
}

} // namespace

bool OnXServer() {
    return XConnection() != nullptr;
}

bool SetMapPicture(QWindow& window, HWND hwnd) {
    xcb_connection_t* connection = XConnection();
    // Pixels are copied one to one, so a scaled window is turned down.
    if (!connection || window.devicePixelRatio() != 1.0)
        return false;
    window.create();
    const auto id = static_cast<xcb_window_t>(window.winId());
    const uint8_t depth = Depth(connection, id);
    // The pixmap must have the window's depth to serve as its background, and the copy below
    // supplies four bytes a pixel.
    if (depth != 24 && depth != 32)
        return false;
    // The picture top row first, opaque, in the server's 32-bit pixel layout (BGRX in memory).
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    ReadBackingStore(hwnd, [&](const BackingStoreBits& bits) {
        width = bits.Width;
        height = bits.Height;
        pixels.resize(size_t(width) * size_t(height));
        for (int y = 0; y < height; ++y) {
            const auto* src = reinterpret_cast<const uint32_t*>(bits.Row(y));
            uint32_t* dst = pixels.data() + size_t(y) * size_t(width);
            for (int x = 0; x < width; ++x)
                dst[x] = src[x] | 0xFF000000u;
        }
    });
    // Sizes still at 0 mean no picture was read. The upper limit keeps the row offset within the
    // int16_t that the upload passes.
    if (width <= 0 || height <= 0 || width > 0x7FFF || height > 0x7FFF)
        return false;
    const xcb_pixmap_t pixmap = xcb_generate_id(connection);
    xcb_create_pixmap(connection, depth, pixmap, id, uint16_t(width), uint16_t(height));
    const xcb_gcontext_t gc = xcb_generate_id(connection);
    xcb_create_gc(connection, gc, pixmap, 0, nullptr);
    // In strips that fit one request.
    const size_t request = size_t(xcb_get_maximum_request_length(connection)) * 4;
    const size_t rowBytes = size_t(width) * 4;
    // The limit was given in 4-byte units; 1024 bytes are left for the request's header. With
    // 262140 bytes and a width of 1000, a strip has 261116 / 4000 = 65 rows. At least one row is
    // taken, so the loop always advances.
    const int rows = int(std::max<size_t>(1, (request > 1024 ? request - 1024 : 0) / rowBytes));
    for (int y = 0; y < height; y += rows) {
        const int n = std::min(rows, height - y);
        xcb_put_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, gc, uint16_t(width),
                      uint16_t(n), 0, int16_t(y), 0, depth, uint32_t(rowBytes * size_t(n)),
                      reinterpret_cast<const uint8_t*>(pixels.data() + size_t(y) * size_t(width)));
    }
    xcb_free_gc(connection, gc);
    const uint32_t background = pixmap;
    xcb_change_window_attributes(connection, id, XCB_CW_BACK_PIXMAP, &background);
    xcb_free_pixmap(connection, pixmap); // the window keeps it while it is its background
    xcb_flush(connection);
    return true;
}

void ClearMapPicture(QWindow& window) {
    xcb_connection_t* connection = XConnection();
    // Without a platform window there is no background to clear, and winId() would create one.
    if (!connection || !window.handle())
        return;
    // This affects later painting only; what the window shows now stays.
    const uint32_t none = XCB_BACK_PIXMAP_NONE;
    xcb_change_window_attributes(connection, static_cast<xcb_window_t>(window.winId()),
                                 XCB_CW_BACK_PIXMAP, &none);
    xcb_flush(connection);
}

} // namespace plat::qt
