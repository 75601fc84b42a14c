// How far a recording has played by the pictures the decoder showed: the recording's time, in ms
// from its beginning, that the newest picture of the export's four panes stands for. It moves
// only as the decoder shows pictures, so a machine that holds the process up (or starves the
// decoder) holds it too; the clock plays no part.
//
// Each pane counts by its own timestamps. A pane's first picture is placed by the timestamps of
// the others where one is within kSameClockMs of it (cameras of one recorder), else where the
// recording's time stands when it comes. A timestamp before the pane's last one,
// or more than kMostStepMs after it, is a break in the pane's time: it counts on from there
// without a jump. The time never goes back.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

class CPictureTime {
public:
    static constexpr int kPanes = 4;
    static constexpr int64_t kSameClockMs = 5000;
    static constexpr int64_t kMostStepMs = 10000;

    // Pane `pane` (0 to 3) shows the picture of timestamp `timestampMs`.
    void See(int pane, uint64_t timestampMs);
    // Where the picture of timestamp `timestampMs` that pane `pane` shows, or showed, lies on the
    // recording's time: a picture copied out while another reader may have seen a later one of
    // the pane. A timestamp the pane has passed (by up to kMostStepMs) is placed back from the
    // pane's last one; any other is seen (See).
    int64_t MomentOf(int pane, uint64_t timestampMs);
    // The recording's time the pictures of each pane among `panes` (bit n: pane n) that showed
    // any reached, never more than `mostBehindMs` behind the furthest pane (a pane whose pictures
    // stopped coming); Ms() when none of them showed.
    int64_t ReachedByAll(unsigned panes, int64_t mostBehindMs) const;
    // Whether pane `pane` showed a picture.
    bool Seen(int pane) const {
        return pane >= 0 && pane < kPanes && m_panes[std::size_t(pane)].seen;
    }
    // Whether any pane showed a picture.
    bool Started() const { return m_started; }
    // The recording's time its pictures reached, in ms (0 before any).
    int64_t Ms() const { return m_ms; }
    // Where timestamp `timestampMs` of the recorder's clock (a voice frame's) lies on the
    // recording's time, by the pane whose last picture is nearest to it; -1 before any picture
    // or when none is within kSameClockMs of it (another clock).
    int64_t Place(uint64_t timestampMs) const;

private:
    struct Pane {
        bool seen = false;
        uint64_t last = 0; // the timestamp last seen
        int64_t at = 0;    // the recording's time it stands for
    };
    std::array<Pane, kPanes> m_panes{};
    int64_t m_ms = 0;
    bool m_started = false;
};
