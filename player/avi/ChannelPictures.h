// The pictures of one channel that the export's frames not yet written may take, each with its
// moment on the recording's time line (CPictureTime). Frame n takes the newest picture whose moment
// is at or before n x 100 ms, never a later one: where the decoder has not shown such a picture
// since the frame before, the frame repeats the picture the frame before took (the decoder skipped
// that moment: a loaded machine, a process held up). Frame 0 takes the channel's first picture
// whatever its moment: the channels decode on threads of their own and show their first pictures
// one after the other, and the frames start once each has shown.
//
// A picture is kept only while a frame may still take it: one that a newer picture replaces for
// every frame still to come is let go as the newer one comes. At most kMost are kept (a picture
// is 297 KB); beyond, the oldest is let go.
//
// It reads no decoder and no clock, so the rules can be tried with any pictures. Pictures are kept
// on the decoder's thread and taken on the export's: each call holds the channel's lock.
#pragma once

#include <platform/types.h>

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

class CChannelPictures {
public:
    static constexpr size_t kMost = 16;
    static constexpr int64_t kFrameMs = 100;

    // Keeps the picture `bytes` long at `picture`, of moment `ms`, for the frames from `next` on
    // (the frames before are written). A moment not after the newest kept replaces it.
    void Keep(int64_t ms, const BYTE* picture, size_t bytes, int next);
    // The picture of frame `frame` (frames are asked in order, each once, on one thread); null
    // while the channel has shown none. It stays as it is until the next call.
    const std::vector<BYTE>* ForFrame(int frame);
    // The pictures kept for the frames to come.
    size_t Kept() const;
    // Forgets every picture (a new conversion).
    void Clear();

private:
    struct Picture {
        int64_t ms = 0;
        std::vector<BYTE> bytes;
    };
    // Whether a frame from `next` on takes a picture of moment `ms` while one of `laterMs` follows
    // it: some frame's moment lies from `ms` to before `laterMs`.
    static bool TakenBefore(int64_t ms, int64_t laterMs, int next);
    void LetGo(Picture& picture);

    mutable std::mutex m_lock;
    std::deque<Picture> m_kept; // in the order of their moments
    Picture m_taken;            // the picture the last frame took
    bool m_hasTaken = false;
    std::vector<std::vector<BYTE>> m_spare; // buffers of pictures let go, used again
};
