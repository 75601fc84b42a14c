// The start of the sound waits for the pictures: a player's first voice frame is written, and its
// sound output started, only once the pictures of its moment are on the screen, so the voice is
// never heard over panes that are still blank. The decoders' threads would otherwise play sound
// at once while the pictures they hand over reach the screen only when the program's GUI thread
// draws them, which in the first seconds of a program (its window mapped and painted for the
// first time, its panes exposed one by one) and on a busy machine comes one to several seconds
// later.
#pragma once

#include "decoder/common/CAudioOutput.h"

#include <platform/media/video_target.h>
#include <platform/types.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

// The longest the first sound waits for the pictures: a shown window that the screen never draws
// does not keep the voice away for longer. Windows that are not on the screen (hidden, under a
// hidden or minimised window) are not waited for at all.
constexpr DWORD kPicturesOnScreenWaitMs = 8000;

// Waits until each channel has drawn what it was given and a display has put its window's last
// picture on the screen, for at most `maxMs` and while `running` holds. Channels whose window no
// display shows (not on the screen, on demand, no display at all) and channels without a picture
// are not waited for. `Channel` has Busy() and Window(). True when every picture waited for is
// shown.
template <class Channel>
bool WaitForPicturesOnScreen(const std::vector<Channel*>& channels,
                             const std::function<bool()>& running,
                             DWORD maxMs = kPicturesOnScreenWaitMs) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(maxMs);
    const auto left = [&] {
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        return DWORD(std::max<int64_t>(ms, 0));
    };
    // Real time, not the platform's clock: the wait is for the screen. Short slices, so that a
    // stop is seen at once.
    constexpr DWORD kSliceMs = 20;
    bool all = true;
    for (Channel* channel : channels) {
        const auto target = plat::FindVideoTarget(channel->Window());
        if (!target || !target->ShownByDisplay())
            continue;
        // The picture being decoded is presented within a few milliseconds.
        while (running() && channel->Busy() && left() > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const uint64_t present = target->PresentCount();
        if (present == 0)
            continue;
        while (running() && left() > 0 && !target->WaitShown(present, std::min(left(), kSliceMs))) {
        }
        all = all && target->ShownCount() >= present;
    }
    return all;
}

// The output's Start held back from a Play until its first pictures are on the screen, so that the
// stream begins with the voice instead of playing silence while the pictures come: while held, a
// Start only notes that the sound is wanted and a Stop forgets it; Open starts it when it is
// wanted. Used under the owner's output lock.
class CSoundStartGate {
public:
    void Hold() {
        m_held = true;
        m_wanted = false;
    }
    void Start(CAudioOutput& output) {
        if (m_held)
            m_wanted = true;
        else
            output.Start();
    }
    void Stop(CAudioOutput& output) {
        m_wanted = false;
        output.Stop();
    }
    void Open(CAudioOutput& output) {
        m_held = false;
        if (m_wanted)
            output.Start();
        m_wanted = false;
    }

private:
    bool m_held = false;
    bool m_wanted = false;
};
