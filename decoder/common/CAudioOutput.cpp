#include "decoder/common/CAudioOutput.h"

#include "decoder/common/MediaFormat.h"
#include "decoder/common/VoiceDecoder.h"

#include <platform/media/voice_moment.h>
#include <platform/sync.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

CAudioOutput::CAudioOutput() {
    m_format = WAVEFORMATEX{WAVE_FORMAT_PCM, 1, 8000, 16000, 2, 16, 0};
}

CAudioOutput::~CAudioOutput() {
    Release();
}

BOOL CAudioOutput::Init() {
    Release();
    m_notifyEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!m_notifyEvent)
        return FALSE;
    auto sink = plat::DefaultSoundSink();
    if (!sink) {
        Release();
        return FALSE;
    }
    m_buffer = std::make_unique<plat::SoundBuffer>(m_format, kBufferBytes, std::move(sink));
    for (DWORD i = 0; i < 4; ++i)
        m_points[i] = DSBPOSITIONNOTIFY{i * kNotifyStep, m_notifyEvent};
    if (m_buffer->SetNotificationPositions(4, m_points) != DS_OK) {
        Release();
        return FALSE;
    }
    m_writeCursor = 0;
    m_written = 0;
    m_startPlayed = 0;
    m_playing = false;
    LONG volume = 0;
    m_buffer->GetVolume(&volume);
    m_savedVolume = volume;
    return TRUE;
}

void CAudioOutput::Release() {
    if (m_buffer)
        m_buffer->Stop();
    m_buffer.reset();
    if (m_notifyEvent) {
        CloseHandle(m_notifyEvent);
        m_notifyEvent = nullptr;
    }
    m_playing = false;
    m_savedVolume = 0;
    m_writeCursor = 0;
    m_written = 0;
    m_startPlayed = 0;
    m_priming = false;
    m_primed = 0;
    m_primedSound.clear();
    m_pending.clear();
}

void CAudioOutput::Start() {
    // Without a buffer there is nothing to start; a later Init and Start must still play.
    if (m_playing || !m_buffer)
        return;
    m_playing = true;
    const bool primed = m_priming && m_primed > 0;
    if (primed && m_primed < m_primeLead) {
        // Less than the lead written: it moves to end at the lead, so that the sound after it
        // follows without a gap.
        MovePrimed(m_primeLead - m_primed);
    }
    m_priming = false;
    m_buffer->SetCurrentPosition(0);
    m_buffer->Play(0, 0, DSBPLAY_LOOPING);
    // A sink may move the cursor as the buffer starts (to fill a sound server's queue): that is
    // not sound consumed.
    m_startPlayed = m_buffer->PlayedBytes();
    DWORD play = 0, write = 0;
    m_buffer->GetCurrentPosition(&play, &write);
    // The next block goes after the primed sound, or where the sink lets it.
    const uint64_t frontier =
        m_buffer->PlayedBytes() + (write + kBufferBytes - play) % kBufferBytes;
    if (!primed || m_written < frontier) {
        m_writeCursor = write;
        m_written = frontier;
        m_pending.clear();
    }
    // What the ring could not hold before the start goes in as the sink takes the start of the
    // ring (a sound server at once).
    Feed();
    m_primedSound.clear();
}

void CAudioOutput::Prime() {
    if (m_playing || !m_buffer || m_buffer->Clear() != DS_OK)
        return;
    DWORD play = 0, write = 0;
    m_buffer->GetCurrentPosition(&play, &write);
    m_priming = true;
    m_primed = 0;
    m_primedSound.clear();
    m_pending.clear();
    m_lastBlock = 0;
    m_primeLead = (write + kBufferBytes - play) % kBufferBytes;
    m_writeCursor = 0;
    m_written = m_buffer->PlayedBytes();
}

bool CAudioOutput::Primed() const {
    if (!m_priming || m_primed + m_lastBlock > kPrimeMost)
        return true;
    // The lead filled and a block past the ring: a writer that is late after the start then has
    // as long before a sound server runs short as it would have had without priming.
    return m_primed >= m_primeLead && (m_primeLead == 0 || m_primed > kBufferBytes);
}

void CAudioOutput::Feed() {
    if (!m_buffer || (m_priming && !m_playing))
        return;
    DWORD play = 0, write = 0;
    if (m_buffer->GetCurrentPosition(&play, &write) != DS_OK)
        return;
    // Played first, then held: a cursor moving in between only makes the room look smaller.
    const uint64_t played = m_buffer->PlayedBytes();
    const uint64_t reading = played + m_buffer->Held();
    const uint64_t frontier = played + (write + kBufferBytes - play) % kBufferBytes;
    // The writer fell behind when what it wrote has already been played: it skips ahead to the
    // write position instead of queueing behind the cursor. The rest of a block keeps to its
    // start unless the sink has already read past it.
    if (m_pending.empty() ? RingEnd() < frontier : RingEnd() < reading) {
        m_writeCursor = write;
        m_written = frontier + m_pending.size();
    }
    if (m_pending.empty())
        return;
    // The ring holds one turn from where the sink reads.
    const uint64_t limit = reading + kBufferBytes;
    if (limit <= RingEnd())
        return;
    const uint32_t bytes = uint32_t(std::min<uint64_t>(limit - RingEnd(), m_pending.size()));
    if (!Put(m_writeCursor, m_pending.data(), bytes)) {
        // The buffer refused the lock: what waits is lost.
        m_written = RingEnd();
        m_pending.clear();
        return;
    }
    m_writeCursor = (m_writeCursor + bytes) % kBufferBytes;
    m_pending.erase(m_pending.begin(), m_pending.begin() + bytes);
}

void CAudioOutput::DropPending() {
    if (m_priming && !m_playing)
        return;
    m_written = RingEnd();
    m_pending.clear();
}

bool CAudioOutput::Put(uint32_t offset, const void* pcm, uint32_t bytes) {
    void* part1 = nullptr;
    void* part2 = nullptr;
    DWORD bytes1 = 0, bytes2 = 0;
    HRESULT hr = m_buffer->Lock(offset, bytes, &part1, &bytes1, &part2, &bytes2, 0);
    if (hr == DSERR_BUFFERLOST) {
        m_buffer->Restore();
        hr = m_buffer->Lock(offset, bytes, &part1, &bytes1, &part2, &bytes2, 0);
    }
    if (hr != DS_OK)
        return false;
    std::memcpy(part1, pcm, bytes1);
    if (part2 && bytes2)
        std::memcpy(part2, static_cast<const BYTE*>(pcm) + bytes1, bytes2);
    m_buffer->Unlock(part1, bytes1, part2, bytes2);
    return true;
}

void CAudioOutput::MovePrimed(uint32_t by) {
    std::vector<BYTE> sound(by, 0);
    sound.insert(sound.end(), m_primedSound.begin(), m_primedSound.end());
    if (!Put(0, sound.data(), uint32_t(sound.size())))
        return;
    m_writeCursor = uint32_t(sound.size()) % kBufferBytes;
    m_written += by;
}

void CAudioOutput::Stop() {
    if (!m_playing)
        return;
    if (m_buffer)
        m_buffer->Stop();
    // Cleared before the release, so that the released thread sees the output stopped.
    m_playing = false;
    // Releases a thread waiting for the next notification.
    if (m_notifyEvent)
        SetEvent(m_notifyEvent);
}

void CAudioOutput::WakeWriter() {
    if (m_notifyEvent)
        SetEvent(m_notifyEvent);
}

LONG CAudioOutput::VolumeForLevel(int32_t level) {
    if (level >= 100)
        return DSBVOLUME_MAX;
    if (level < 1)
        return DSBVOLUME_MIN;
    const float attenuation = std::pow(static_cast<float>(10000 - 100 * level), 0.85f);
    return -static_cast<LONG>(attenuation);
}

void CAudioOutput::SetVolume(int32_t level) {
    if (m_buffer)
        m_buffer->SetVolume(VolumeForLevel(level));
}

int32_t CAudioOutput::GetVolume() {
    LONG volume = 0;
    if (m_buffer)
        m_buffer->GetVolume(&volume);
    return volume;
}

void CAudioOutput::Mute() {
    if (!m_buffer)
        return;
    m_savedVolume = GetVolume();
    m_buffer->SetVolume(DSBVOLUME_MIN);
}

void CAudioOutput::Unmute() {
    if (m_buffer)
        m_buffer->SetVolume(m_savedVolume);
}

void CAudioOutput::Write(const void* pcm, uint32_t bytes) {
    if (!m_buffer || !pcm || bytes == 0)
        return;
    const auto* sound = static_cast<const BYTE*>(pcm);
    if (m_priming && !m_playing) {
        // Before a primed Start: from the start of the ring on; what goes past its end waits
        // (m_pending) until the sink has taken the start of the ring.
        m_lastBlock = bytes;
        m_primedSound.insert(m_primedSound.end(), sound, sound + bytes);
        const uint32_t fits =
            m_primed < kBufferBytes ? std::min(bytes, kBufferBytes - m_primed) : 0;
        if (fits > 0 && Put(m_writeCursor, sound, fits))
            m_writeCursor = (m_writeCursor + fits) % kBufferBytes;
        m_pending.insert(m_pending.end(), sound + fits, sound + bytes);
        m_primed += bytes;
        m_written += bytes;
        return;
    }
    // After what waits already; as much as the ring has room for goes in at once.
    Feed();
    m_pending.insert(m_pending.end(), sound, sound + bytes);
    m_written += bytes;
    Feed();
}

bool CAudioOutput::AheadOfPlay() {
    if (!m_buffer || !m_playing)
        return false;
    Feed();
    if (!m_pending.empty())
        return true;
    DWORD play = 0, write = 0;
    if (m_buffer->GetCurrentPosition(&play, &write) != DS_OK)
        return false;
    const uint64_t frontier =
        m_buffer->PlayedBytes() + (write + kBufferBytes - play) % kBufferBytes;
    // A whole ring written ahead of the play cursor (a primed start) waits for it too.
    return m_written > frontier + kNotifyStep ||
           m_written >= m_buffer->PlayedBytes() + kBufferBytes;
}

BOOL CAudioOutput::WaitNotification() {
    if (!m_notifyEvent)
        return FALSE;
    return WaitForSingleObject(m_notifyEvent, INFINITE) == WAIT_OBJECT_0 ? TRUE : FALSE;
}

BOOL CAudioOutput::WaitNotification(DWORD milliseconds) {
    if (!m_notifyEvent)
        return FALSE;
    return WaitForSingleObject(m_notifyEvent, milliseconds) == WAIT_OBJECT_0 ? TRUE : FALSE;
}

uint64_t CAudioOutput::PlayedBytes() const {
    return m_buffer ? m_buffer->PlayedBytes() : 0;
}

uint64_t CAudioOutput::HeardBytes() const {
    return m_buffer ? m_buffer->HeardBytes() : 0;
}

uint64_t CAudioOutput::PicturesDue() {
    DWORD play = 0, write = 0;
    if (!m_buffer || m_buffer->GetCurrentPosition(&play, &write) != DS_OK)
        return 0;
    return m_buffer->HeardBytes() +
           std::max<DWORD>((write + kBufferBytes - play) % kBufferBytes, kNotifyStep);
}

int64_t CAudioOutput::WriteLeadMs() {
    DWORD play = 0, write = 0;
    if (!m_buffer || !m_playing || m_buffer->GetCurrentPosition(&play, &write) != DS_OK)
        return 0;
    const uint64_t frontier =
        m_buffer->PlayedBytes() + (write + kBufferBytes - play) % kBufferBytes;
    const uint64_t next = std::max(m_written, frontier);
    const uint64_t due = PicturesDue();
    return (int64_t(next) - int64_t(due)) / 16;
}

bool CAudioOutput::ConsumedSinceStart() const {
    return PlayedBytes() > m_startPlayed;
}

void CAudioOutput::Drain() {
    if (!m_buffer)
        return;
    // An output that hears nothing more for a wait (a stalled server) is not waited for
    // further.
    uint64_t heard = m_buffer->HeardBytes();
    while (m_playing && heard < m_written) {
        WaitNotification(kDrainWaitMs);
        const uint64_t now = m_buffer->HeardBytes();
        if (now == heard)
            return;
        heard = now;
    }
}

VoicePlay PlayAudioUnit(void* voiceState, CxMemUnit* unit, CAudioOutput* out,
                        AudioDataCallback callback, void* user, VoiceTimeLine* timeLine) {
    if (!voiceState || !unit)
        return VoicePlay::kRefused;
    MediaFrameHeader header;
    if (unit->GetLength() < int32_t(sizeof header))
        return VoicePlay::kRefused;
    std::memcpy(&header, unit->GetData(), sizeof header);
    const size_t payloadBytes = header.PayloadLength;
    // Refused: payloads the decoding buffer cannot hold, or longer than the unit.
    if (payloadBytes < HI_VOICE_HEADER_BYTES || payloadBytes > kVoicePcmBufferBytes ||
        sizeof header + payloadBytes > size_t(unit->GetLength()))
        return VoicePlay::kRefused;
    const BYTE* payload = unit->GetData() + sizeof header;
    SHORT length = payload[2];
    thread_local std::vector<SHORT> pcm(kVoicePcmBufferBytes / 2);
    if (plat::VoiceDecodeFrame(voiceState, payload, payloadBytes, pcm.data(), pcm.size(),
                               &length) != HI_VOICE_OK)
        return VoicePlay::kRefused;
    // The decoder's state has followed the frame; its sound may still be too late to be heard.
    if (timeLine && !timeLine->Take(FrameTimestamp(header), uint64_t(length)))
        return VoicePlay::kLate;
    const uint32_t bytes = uint32_t(length) * 2;
    if (callback) {
        // The callback's reader may place the voice on the recording's time line: the frame's
        // moment (within a batch, after the sound of the frames before it).
        plat::VoiceMomentScope moment(timeLine ? timeLine->MomentMs() : FrameTimestamp(header));
        callback(reinterpret_cast<const BYTE*>(pcm.data()), bytes, user);
    }
    if (out) {
        // A short gap before the frame's moment is played as silence: the sound keeps the time.
        if (timeLine && timeLine->GapSamples() > 0) {
            const std::vector<SHORT> silence(size_t(timeLine->GapSamples()), 0);
            out->Write(silence.data(), uint32_t(silence.size() * 2));
        }
        out->Write(pcm.data(), bytes);
    }
    return VoicePlay::kPlayed;
}
