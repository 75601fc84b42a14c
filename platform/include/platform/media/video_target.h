// A window's video target: where a decoder thread presents pictures for one window, and what
// the display backend, snapshots and copy-out read from. It keeps the last picture as it was
// presented (planar 4:2:0 or 24-bit BGR) and converts it to 32-bit BGRA when it is read, so
// that presenting costs one copy. A BGR picture can also be written straight into the target's
// second buffer (PresentBgrFilled), which then changes places with the shown one under the lock:
// presenting it costs no copy at all.
//
// Targets are found by window handle. The display backend (or a test) tells a target the
// window's client size and whether a screen can show the window.
#pragma once

#include <platform/media/picture_memory.h>
#include <platform/types.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace plat {

// A picture as 32-bit BGRA, rows from the top, Width * 4 bytes per row.
struct BgraPicture {
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Pixels;
};

// A picture as 24-bit pixels (blue, green, red), rows from the bottom up, Width * 3 bytes per
// row, in picture memory: what a presenter hands to the reader of its window's pictures.
struct BgrPicture {
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t, PictureAllocator<uint8_t>> Pixels;
};

// Three planes of a 4:2:0 picture with their row strides.
struct YuvPlanes {
    const uint8_t* Y = nullptr;
    const uint8_t* U = nullptr;
    const uint8_t* V = nullptr;
    int StrideY = 0;
    int StrideU = 0;
    int StrideV = 0;
};

class VideoTarget {
public:
    explicit VideoTarget(HWND window);
    ~VideoTarget();
    VideoTarget(const VideoTarget&) = delete;
    VideoTarget& operator=(const VideoTarget&) = delete;

    HWND Window() const { return m_window; }

    // What the window manager knows about the window. Visible: a screen can show it (the window
    // and every ancestor shown, none minimised); true until a display says otherwise.
    void SetClientSize(int width, int height);
    RECT ClientRect() const;
    void SetVisible(bool visible);
    bool IsVisible() const;
    // A target that no display shows (a window kept only for copying its pictures out): a
    // presenter may keep its pictures back and present one only when it is asked for through the
    // presenter (copy into a DC, snapshot, redraw). Off unless set.
    void SetPresentOnDemand(bool onDemand) { m_onDemand.store(onDemand); }
    bool PresentOnDemand() const { return m_onDemand.load(); }
    // A reader that takes every picture a presenter shows for the window, or keeps back on
    // demand, as it comes: one that follows a recording picture by picture (the AVI export). A
    // look now and then would miss the pictures a decoder shows in a burst once it runs again
    // after the machine held it up. The reader is called on the presenting thread with the
    // picture's moment on the recording (its timestamp in ms) and the picture itself, shared: the
    // reader may keep it as long as it likes, copying nothing, since the presenter never writes a
    // picture again once it handed it over. It must not call back into the target or the
    // presenter. Setting another (or none) waits for a call in progress to end.
    using PictureReader =
        std::function<void(uint64_t timestampMs, const std::shared_ptr<const BgrPicture>& picture)>;
    void SetPictureReader(PictureReader reader);
    bool HasPictureReader() const { return m_hasReader.load(); }
    // A presenter hands a picture to the reader, if there is one.
    void ReadPicture(uint64_t timestampMs, const std::shared_ptr<const BgrPicture>& picture);

    // Presents a 4:2:0 picture of width x height pixels, shown in `destination` (client
    // coordinates). A null plane is taken as mid-grey (Y 128 / U,V 128). False for an empty
    // size or a missing luma plane.
    bool PresentYuv(const YuvPlanes& planes, int width, int height, const RECT& destination);
    // Presents width x height 24-bit pixels (blue, green, red), rows from the bottom of the
    // picture up, width * 3 bytes per row.
    bool PresentBgr(const uint8_t* pixels, int width, int height, const RECT& destination);
    // The same, for a picture that `fill` writes into the width * height * 3 bytes it is given
    // (the second buffer, which no reader sees); then the two buffers change places. Presenters
    // take turns.
    bool PresentBgrFilled(int width, int height, const RECT& destination,
                          const std::function<void(uint8_t* pixels)>& fill);
    // Asks the display to show the last picture again in `destination`. False without one.
    bool Redraw(const RECT& destination);
    // Forgets the last picture.
    void Clear();

    bool HasPicture() const;
    int PictureWidth() const;
    int PictureHeight() const;
    // The last picture as BGRA. False without one.
    bool GetPicture(BgraPicture& out) const;
    // Draws the last picture scaled (nearest pixel, sampled at pixel centres) over `destination`
    // of a 32-bit image (blue, green, red, alpha 255; `stride` bytes from one row to the next,
    // rows from the top), clipped to the image: straight from the buffer the picture was
    // presented into, under the target's lock, so never half of one. A 4:2:0 picture is
    // converted once per present. False without a picture or with an empty destination.
    // `drawnPresent`, when given, gets the PresentCount of the picture drawn.
    bool DrawScaled(uint8_t* image, ptrdiff_t stride, int imageWidth, int imageHeight,
                    const RECT& destination, uint64_t* drawnPresent = nullptr) const;
    // The last picture's planes as presented (Y, U, V without row padding), when it was a
    // 4:2:0 picture. False otherwise.
    bool GetYuvPicture(std::vector<uint8_t>& planes, int& width, int& height) const;
    // Copies the last picture's pixels when it was presented as BGR and fits in `capacity`
    // bytes. False otherwise.
    bool CopyBgr(uint8_t* out, size_t capacity) const;
    // Writes the last picture as a 32-bit BMP. False without a picture or when writing fails.
    bool SaveBmp(const std::filesystem::path& path) const;

    // Counters and the last destination, for the display backend and tests.
    uint64_t PresentCount() const;
    uint64_t RedrawCount() const;
    RECT LastDestination() const;

    // Called after each present and redraw, on the thread that presented. The display backend
    // uses it to schedule a repaint. It must not call back into Present*.
    using Listener = std::function<void(VideoTarget&)>;
    void SetListener(Listener listener);

    // What reached the screen. A display that shows the target says so (SetShownByDisplay) and
    // which present it has put on the screen (MarkShown, after the flush); a presenter that must
    // not run ahead of the screen waits for it. A target is shown by a display while the display
    // said so, the window is visible and the target is not on demand.
    void SetShownByDisplay(bool shown);
    void MarkShown(uint64_t present);
    // The PresentCount of the last picture put on the screen, 0 before the first.
    uint64_t ShownCount() const;
    bool ShownByDisplay() const;
    // Waits until the picture of present `present` (or a later one) is on the screen, for at most
    // `ms` milliseconds; true when it is. True at once for a target no display shows, and when a
    // display stops showing it.
    bool WaitShown(uint64_t present, DWORD ms) const;

private:
    enum class Format { None, Yuv420, Bgr24BottomUp };
    void Notify();
    bool ConvertLocked(BgraPicture& out) const;

    const HWND m_window;
    mutable std::mutex m_lock;
    int m_clientWidth = 0;
    int m_clientHeight = 0;
    bool m_visible = true;
    std::atomic<bool> m_onDemand{false};
    std::mutex m_readerLock; // held while the reader is called
    PictureReader m_reader;
    std::atomic<bool> m_hasReader{false};
    Format m_format = Format::None;
    int m_width = 0;
    int m_height = 0;
    // Picture memory: taken from buffers given back by earlier pictures, never cleared (each
    // present writes the whole picture).
    using Bytes = std::vector<uint8_t, PictureAllocator<uint8_t>>;
    Bytes m_data;          // compact planes (Y, U, V) or BGR rows
    std::mutex m_fillLock; // one PresentBgrFilled at a time: guards m_back
    Bytes m_back;          // the second buffer PresentBgrFilled writes into
    RECT m_destination{};
    uint64_t m_presents = 0;
    uint64_t m_redraws = 0;
    uint64_t m_shown = 0;
    bool m_byDisplay = false;
    mutable std::condition_variable m_shownChanged;
    Listener m_listener;
    struct Converter;
    mutable std::unique_ptr<Converter> m_converter;
    // The 4:2:0 picture as BGRA for DrawScaled, and the present it was made from.
    mutable BgraPicture m_converted;
    mutable uint64_t m_convertedPresent = 0;
};

// Copies a picture into a device context at (x, y), through the drawing layer's
// SetDIBitsToDevice unless a blitter was installed (tests install one to watch the calls).
// False for an empty picture or a handle that names no DC.
using DcPictureBlitter = bool (*)(HDC dc, int x, int y, const BgraPicture& picture);
void SetDcPictureBlitter(DcPictureBlitter blitter);
bool DrawPictureToDC(HDC dc, int x, int y, const BgraPicture& picture);

// The target of a window, made on first use.
std::shared_ptr<VideoTarget> VideoTargetFor(HWND window);
// The target of a window if one was made.
std::shared_ptr<VideoTarget> FindVideoTarget(HWND window);
// Drops the window's target (when the window is destroyed).
void RemoveVideoTarget(HWND window);
// Every target made and not dropped.
std::vector<std::shared_ptr<VideoTarget>> AllVideoTargets();

// Called with each new target as it is made (under the registry lock: it may set the target's
// listener and size, not look up targets). The display backend installs one.
using VideoTargetCreatedHook = void (*)(VideoTarget& target);
void SetVideoTargetCreatedHook(VideoTargetCreatedHook hook);

} // namespace plat
