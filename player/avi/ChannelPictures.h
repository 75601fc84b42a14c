// The pictures of one channel that the export's frames not yet written may take, each with its
// moment on the recording's time line (CPictureTime). Frame n takes the newest picture whose moment
// is at or before n x 100 ms, never a later one: where the decoder has not shown such a picture
// since the frame before, the frame repeats the picture the frame before took (the decoder skipped
// that moment: a loaded machine, a process held up). Frame 0 takes the channel's first picture
// whatever its moment: the channels decode on threads of their own and show their first pictures
// one after the other, and the frames start once each has shown.
//
// A picture is kept as the decoder showed it, shared with the decoder, not copied; only the one a
// frame takes is scaled to the frames' size (the decoder shows 25 pictures a second, a frame takes
// one in 2.5). A picture is kept only while a frame may still take it: one that a newer picture
// replaces for every frame still to come is let go as the newer one comes. At most kMost are kept
// (a D1 picture is 1.2 MB); beyond, the oldest is let go.
//
// It reads no decoder and no clock, so the rules can be tried with any pictures. Pictures are kept
// on the decoder's thread and taken on the export's: each call holds the channel's lock.
#pragma once

#include <platform/media/video_target.h>
#include <platform/types.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

class CChannelPictures {
public:
    static constexpr size_t kMost = 16;
    static constexpr int64_t kFrameMs = 100;

    // The size the frames take the pictures at: a picture of another size is scaled to it
    // (plat::ScaleBgr) when a frame takes it. 0 x 0 (the default) takes every picture as it is.
    void SetFrameSize(int width, int height);
    // Keeps `picture` as it was shown, of moment `ms`, for the frames from `next` on (the frames
    // before are written). A moment not after the newest kept replaces it.
    void Keep(int64_t ms, std::shared_ptr<const plat::BgrPicture> picture, int next);
    // The picture of frame `frame` at the frames' size (frames are asked in order, each once, on
    // one thread); null while the channel has shown none. It stays as it is until the next call.
    const std::vector<BYTE>* ForFrame(int frame);
    // The pictures kept for the frames to come.
    size_t Kept() const;
    // The pictures the frames took, each scaled or copied once for however many frames take it.
    uint64_t Taken() const;
    // Forgets every picture (a new conversion).
    void Clear();

private:
    struct Picture {
        int64_t ms = 0;
        std::shared_ptr<const plat::BgrPicture> shown;
    };
    // Whether a frame from `next` on takes a picture of moment `ms` while one of `laterMs` follows
    // it: some frame's moment lies from `ms` to before `laterMs`.
    static bool TakenBefore(int64_t ms, int64_t laterMs, int next);

    mutable std::mutex m_lock;
    int m_width = 0;
    int m_height = 0;
    std::deque<Picture> m_kept; // in the order of their moments
    std::vector<BYTE> m_taken;  // the picture the last frame took, at the frames' size
    bool m_hasTaken = false;
    uint64_t m_takenCount = 0;
};
