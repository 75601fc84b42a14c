/*
 * Keeps a run of consecutive frames in a deque, so the first frame's number is enough to index the
 * rest. Buffers of dropped frames move to a spare list, and Hold fills those again before it
 * allocates.
 */
#include "player/avi/HeldFrames.h"

bool CHeldFrames::Hold(int frame, const std::vector<BYTE>& mosaic) {
    // With frames 5 to 7 held only 8 is taken; an empty store takes any number.
    if (m_frames.size() >= kMost || (!m_frames.empty() && frame != NextAfter(frame)))
        return false;
    if (m_frames.empty())
        m_first = frame;
    if (m_spare.empty()) {
        m_frames.push_back(mosaic);
    } else {
        m_frames.push_back(std::move(m_spare.back()));
        m_spare.pop_back();
        m_frames.back().assign(mosaic.begin(), mosaic.end());
    }
    return true;
}

const std::vector<BYTE>* CHeldFrames::Find(int frame) const {
    if (frame < m_first || frame >= m_first + int(m_frames.size()))
        return nullptr;
    return &m_frames[size_t(frame - m_first)];
}

void CHeldFrames::DropBefore(int frame) {
    while (!m_frames.empty() && m_first < frame) {
        m_spare.push_back(std::move(m_frames.front()));
        m_frames.pop_front();
        // Moves with each pop, or Find would return a later frame's mosaic.
        ++m_first;
    }
}

void CHeldFrames::DropFrom(int frame) {
    while (!m_frames.empty() && m_first + int(m_frames.size()) > frame) {
        m_spare.push_back(std::move(m_frames.back()));
        m_frames.pop_back();
    }
}
