#include "player/avi/ChannelPictures.h"

#include <platform/media/bgr_scale.h>

#include <algorithm>
#include <utility>

bool CChannelPictures::TakenBefore(int64_t ms, int64_t laterMs, int next) {
    // The first frame's moment at or after `ms`, from `next` on.
    const int64_t from = std::max<int64_t>(int64_t(next) * kFrameMs, ms);
    const int64_t frameMs = (from + kFrameMs - 1) / kFrameMs * kFrameMs;
    return frameMs < laterMs;
}

void CChannelPictures::SetFrameSize(int width, int height) {
    std::lock_guard hold(m_lock);
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
}

void CChannelPictures::Keep(int64_t ms, std::shared_ptr<const plat::BgrPicture> picture, int next) {
    if (!picture)
        return;
    std::lock_guard hold(m_lock);
    // The first picture stays for frame 0; a picture that the new one replaces for every frame
    // still to come goes.
    while (!m_kept.empty()) {
        const Picture& last = m_kept.back();
        const bool firstForFrameZero = next == 0 && !m_hasTaken && m_kept.size() == 1;
        if (firstForFrameZero || (last.ms < ms && TakenBefore(last.ms, ms, next)))
            break;
        m_kept.pop_back();
    }
    if (m_kept.size() >= kMost)
        m_kept.pop_front();
    m_kept.push_back({ms, std::move(picture)});
}

const std::vector<BYTE>* CChannelPictures::ForFrame(int frame) {
    const int64_t moment = int64_t(frame) * kFrameMs;
    std::shared_ptr<const plat::BgrPicture> chosen;
    int width = 0;
    int height = 0;
    {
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
        if (!found)
            return m_hasTaken ? &m_taken : nullptr;
        chosen = std::move(m_kept[take].shown);
        m_kept.erase(m_kept.begin(), m_kept.begin() + long(take) + 1);
        m_hasTaken = true;
        ++m_takenCount;
        width = m_width;
        height = m_height;
    }
    // Only the picture taken is brought to the frames' size, once, outside the lock: the
    // decoder's thread goes on keeping pictures meanwhile.
    if (width > 0 && height > 0 && chosen->Width > 0 && chosen->Height > 0 &&
        (chosen->Width != width || chosen->Height != height)) {
        m_taken.resize(size_t(width) * size_t(height) * 3);
        plat::ScaleBgr(chosen->Pixels.data(), chosen->Width, chosen->Height, m_taken.data(), width,
                       height);
    } else {
        m_taken.assign(chosen->Pixels.begin(), chosen->Pixels.end());
    }
    return &m_taken;
}

size_t CChannelPictures::Kept() const {
    std::lock_guard hold(m_lock);
    return m_kept.size();
}

uint64_t CChannelPictures::Taken() const {
    std::lock_guard hold(m_lock);
    return m_takenCount;
}

void CChannelPictures::Clear() {
    std::lock_guard hold(m_lock);
    m_kept.clear();
    m_taken = {};
    m_hasTaken = false;
    m_takenCount = 0;
}
