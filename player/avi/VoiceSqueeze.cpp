/*
 * Passes 16-bit mono samples straight through until a Squeeze or Stretch succeeds, and from then
 * until the next Drain sends them through a swresample context. Both requests become one signed
 * count for Compensate, which sets the resampler up on first need and keeps the context for later
 * use. Draining has to precede a return to plain copying, or the samples held in the resampler
 * would come out after newer ones.
 */
#include "player/avi/VoiceSqueeze.h"

#include <algorithm>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

CVoiceSqueeze::~CVoiceSqueeze() {
    swr_free(&m_swr);
}

bool CVoiceSqueeze::Squeeze(int64_t samples, int64_t over, std::vector<int16_t>& out) {
    // Squeeze(80, 8000) reaches Compensate as -80 over 8000; a negative count is clamped to 0 and
    // so drains.
    return Compensate(-std::max<int64_t>(samples, 0), over, out);
}

bool CVoiceSqueeze::Stretch(int64_t samples, int64_t over, std::vector<int16_t>& out) {
    return Compensate(std::max<int64_t>(samples, 0), over, out);
}

bool CVoiceSqueeze::Compensate(int64_t samples, int64_t over, std::vector<int16_t>& out) {
    if (samples == 0 || over <= 0) {
        Drain(out);
        return true;
    }
    if (!m_squeezing) {
        if (!m_swr) {
            AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
            if (swr_alloc_set_opts2(&m_swr, &mono, AV_SAMPLE_FMT_S16, kRate, &mono,
                                    AV_SAMPLE_FMT_S16, kRate, 0, nullptr) < 0)
                return false;
            // The same rate in and out: resampled all the same, so that it can be squeezed and
            // stretched.
            av_opt_set_int(m_swr, "flags", SWR_FLAG_RESAMPLE, 0);
        }
        // Needed again after each Drain, because the flush there ended the stream; the allocated
        // context is reused.
        if (swr_init(m_swr) < 0)
            return false;
        m_squeezing = true;
    }
    if (swr_set_compensation(m_swr, int(samples), int(over)) < 0) {
        Drain(out);
        return false;
    }
    return true;
}

void CVoiceSqueeze::Put(const int16_t* pcm, size_t count, std::vector<int16_t>& out) {
    if (!pcm || count == 0)
        return;
    if (!m_squeezing) {
        out.insert(out.end(), pcm, pcm + count);
        return;
    }
    // An upper bound that includes samples still buffered; the vector is trimmed afterwards to
    // what was really made.
    const int room = swr_get_out_samples(m_swr, int(count));
    if (room <= 0)
        return;
    const size_t before = out.size();
    out.resize(before + size_t(room));
    auto* to = reinterpret_cast<uint8_t*>(out.data() + before);
    const auto* from = reinterpret_cast<const uint8_t*>(pcm);
    const int made = swr_convert(m_swr, &to, room, &from, int(count));
    out.resize(before + size_t(std::max(made, 0)));
}

uint64_t CVoiceSqueeze::Waiting() const {
    if (!m_squeezing)
        return 0;
    const int64_t delay = swr_get_delay(m_swr, kRate);
    return delay > 0 ? uint64_t(delay) : 0;
}

void CVoiceSqueeze::Drain(std::vector<int16_t>& out) {
    if (!m_squeezing)
        return;
    // Cleared before the early return, so Put copies directly even when nothing had to be flushed.
    m_squeezing = false;
    const int room = swr_get_out_samples(m_swr, 0);
    if (room <= 0)
        return;
    const size_t before = out.size();
    out.resize(before + size_t(room));
    auto* to = reinterpret_cast<uint8_t*>(out.data() + before);
    const int made = swr_convert(m_swr, &to, room, nullptr, 0);
    out.resize(before + size_t(std::max(made, 0)));
}
