#include "player/avi/ChannelPictures.h"

#include <algorithm>
#include <utility>

bool CChannelPictures::TakenBefore(int64_t ms, int64_t laterMs, int next) {
    // The first frame's moment at or after `ms`, from `next` on.
    const int64_t from = std::max<int64_t>(int64_t(next) * kFrameMs, ms);
    const int64_t frameMs = (from + kFrameMs - 1) / kFrameMs * kFrameMs;
    return frameMs < laterMs;
}

void CChannelPictures::LetGo(Picture& picture) {
    m_spare.push_back(std::move(picture.bytes));
    picture.bytes = {};
}

void CChannelPictures::Keep(int64_t ms, const BYTE* picture, size_t bytes, int next) {
    if (!picture)
        return;
    std::lock_guard hold(m_lock);
    // The first picture stays for frame 0; a picture that the new one replaces for every frame
    // still to come goes.
    while (!m_kept.empty()) {
        Picture& last = m_kept.back();
        const bool firstForFrameZero = next == 0 && !m_hasTaken && m_kept.size() == 1;
        if (firstForFrameZero || (last.ms < ms && TakenBefore(last.ms, ms, next)))
            break;
        LetGo(last);
        m_kept.pop_back();
    }
    if (m_kept.size() >= kMost) {
        LetGo(m_kept.front());
        m_kept.pop_front();
    }
    Picture kept;
    kept.ms = ms;
    if (!m_spare.empty()) {
        kept.bytes = std::move(m_spare.back());
        m_spare.pop_back();
    }
    kept.bytes.assign(picture, picture + bytes);
    m_kept.push_back(std::move(kept));
}

const std::vector<BYTE>* CChannelPictures::ForFrame(int frame) {
    const int64_t moment = int64_t(frame) * kFrameMs;
    std::lock_guard hold(m_lock);
    // The newest kept at or before the frame's moment; frame 0 takes the first.
    size_t take = 0;
    bool found = false;
    for (size_t i = 0; i < m_kept.size() && m_kept[i].ms <= moment; ++i) {
        take = i;
        found = true;
    }
    if (!found && frame == 0 && !m_hasTaken && !m_kept.empty())
        found = true; // take = 0: the first picture
    if (found) {
        for (size_t i = 0; i < take; ++i)
            LetGo(m_kept[i]);
        if (m_hasTaken)
            LetGo(m_taken);
        m_taken = std::move(m_kept[take]);
        m_kept.erase(m_kept.begin(), m_kept.begin() + long(take) + 1);
        m_hasTaken = true;
    }
    return m_hasTaken ? &m_taken.bytes : nullptr;
}

size_t CChannelPictures::Kept() const {
    std::lock_guard hold(m_lock);
    return m_kept.size();
}

void CChannelPictures::Clear() {
    std::lock_guard hold(m_lock);
    m_kept.clear();
    m_taken = {};
    m_hasTaken = false;
    m_spare.clear();
}
