// The mosaics of frames taken at their own moment but not yet written, in frame order: a frame
// that waits for the voice of its 100 ms keeps the pictures of when the recording was at its
// start. At most kMost of them (a mosaic is 1.2 MB); beyond, a frame is not held and is written
// with the pictures of the moment it is written.
#pragma once

#include <platform/types.h>

#include <deque>
#include <vector>

class CHeldFrames {
public:
    static constexpr size_t kMost = 16;

    // Holds `mosaic` as frame `frame`, the next one after those held (others are refused).
    bool Hold(int frame, const std::vector<BYTE>& mosaic);
    // Frame `frame`'s mosaic, null when it is not held.
    const std::vector<BYTE>* Find(int frame) const;
    // Forgets the frames before `frame`.
    void DropBefore(int frame);
    // Forgets `frame` and the frames after it.
    void DropFrom(int frame);
    // The frame after the last held, `from` when none is held.
    int NextAfter(int from) const {
        return m_frames.empty() ? from : m_first + int(m_frames.size());
    }

private:
    int m_first = 0; // the frame of m_frames.front()
    std::deque<std::vector<BYTE>> m_frames;
    std::vector<std::vector<BYTE>> m_spare; // buffers of dropped frames, used again
};
