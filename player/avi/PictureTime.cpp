/*
 * Each pane advances its own position by the differences between its timestamps, and the
 * recording's time is the furthest position reached. See does the moving, Place maps a timestamp
 * through the nearest pane without changing anything, and MomentOf counts back from a pane's last
 * picture or else hands over to See.
 */
#include "player/avi/PictureTime.h"

#include <algorithm>
#include <cstdlib>

void CPictureTime::See(int pane, uint64_t timestampMs) {
    if (pane < 0 || pane >= kPanes)
        return;
    Pane& p = m_panes[size_t(pane)];
    if (!p.seen) {
        const int64_t at = Place(timestampMs);
        p.seen = true;
        p.at = at >= 0 ? at : m_ms;
    } else if (timestampMs >= p.last && timestampMs - p.last <= uint64_t(kMostStepMs)) {
        p.at += int64_t(timestampMs - p.last);
    }
    // Updated on a break too, so the next step is measured from the new timestamp.
    p.last = timestampMs;
    m_started = true;
    m_ms = std::max(m_ms, p.at);
}

int64_t CPictureTime::Place(uint64_t timestampMs) const {
    // By the pane whose last picture is nearest in the recorder's time: a camera whose clock
    // keeps another time does not place it.
    int64_t nearest = kSameClockMs + 1, at = -1;
    for (const Pane& p : m_panes) {
        if (!p.seen)
            continue;
        // The unsigned difference wraps and the cast makes it negative: 900 against a last of 1000
        // gives -100.
        const int64_t apart = int64_t(timestampMs - p.last);
        if (std::abs(apart) < nearest) {
            nearest = std::abs(apart);
            at = std::max<int64_t>(p.at + apart, 0);
        }
    }
    return at;
}

int64_t CPictureTime::MomentOf(int pane, uint64_t timestampMs) {
    if (pane < 0 || pane >= kPanes)
        return -1;
    const Pane& p = m_panes[size_t(pane)];
    if (p.seen && timestampMs <= p.last && p.last - timestampMs <= uint64_t(kMostStepMs))
        return std::max<int64_t>(p.at - int64_t(p.last - timestampMs), 0);
    See(pane, timestampMs);
    return p.at;
}

int64_t CPictureTime::ReachedByAll(unsigned panes, int64_t mostBehindMs) const {
    int64_t reached = m_ms;
    for (int pane = 0; pane < kPanes; ++pane)
        if ((panes >> pane) & 1 && m_panes[size_t(pane)].seen)
            reached = std::min(reached, m_panes[size_t(pane)].at);
    // With m_ms at 5000, a pane at 1000 and mostBehindMs 2000, the answer is 3000.
    return std::max(reached, m_ms - mostBehindMs);
}
