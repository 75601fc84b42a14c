#include "decoder/common/CAudioOutput.h"

#include "decoder/common/MediaFormat.h"
#include "decoder/common/VoiceDecoder.h"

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
}

void CAudioOutput::Start() {
    // Without a buffer there is nothing to start; a later Init and Start must still play.
    if (m_playing || !m_buffer)
        return;
    m_playing = true;
    m_buffer->SetCurrentPosition(0);
    m_buffer->Play(0, 0, DSBPLAY_LOOPING);
    // A sink may move the cursor as the buffer starts (to fill a sound server's queue): that is
    // not sound consumed.
    m_startPlayed = m_buffer->PlayedBytes();
    DWORD play = 0, write = 0;
    m_buffer->GetCurrentPosition(&play, &write);
    m_writeCursor = write;
    m_written = m_buffer->PlayedBytes() + (write + kBufferBytes - play) % kBufferBytes;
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
    DWORD play = 0, write = 0;
    if (m_buffer->GetCurrentPosition(&play, &write) != DS_OK)
        return;
    // The writer fell behind when what it wrote has already been played: it skips ahead to
    // the write position instead of queueing behind the cursor.
    const uint64_t frontier =
        m_buffer->PlayedBytes() + (write + kBufferBytes - play) % kBufferBytes;
    if (m_written < frontier) {
        m_writeCursor = write;
        m_written = frontier;
    }
    void* part1 = nullptr;
    void* part2 = nullptr;
    DWORD bytes1 = 0, bytes2 = 0;
    HRESULT hr = m_buffer->Lock(m_writeCursor, bytes, &part1, &bytes1, &part2, &bytes2, 0);
    if (hr == DSERR_BUFFERLOST) {
        m_buffer->Restore();
        hr = m_buffer->Lock(m_writeCursor, bytes, &part1, &bytes1, &part2, &bytes2, 0);
    }
    if (hr != DS_OK)
        return; // this block is lost
    std::memcpy(part1, pcm, bytes1);
    if (part2 && bytes2)
        std::memcpy(part2, static_cast<const BYTE*>(pcm) + bytes1, bytes2);
    m_writeCursor = (m_writeCursor + bytes1 + bytes2) % kBufferBytes;
    m_written += bytes1 + bytes2;
    m_buffer->Unlock(part1, bytes1, part2, bytes2);
}

bool CAudioOutput::AheadOfPlay() {
    if (!m_buffer || !m_playing)
        return false;
    DWORD play = 0, write = 0;
    if (m_buffer->GetCurrentPosition(&play, &write) != DS_OK)
        return false;
    const uint64_t frontier =
        m_buffer->PlayedBytes() + (write + kBufferBytes - play) % kBufferBytes;
    return m_written > frontier + kNotifyStep;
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

BOOL PlayAudioUnit(void* voiceState, CxMemUnit* unit, CAudioOutput* out, AudioDataCallback callback,
                   void* user) {
    if (!voiceState || !unit || !out)
        return FALSE;
    MediaFrameHeader header;
    if (unit->GetLength() < int32_t(sizeof header))
        return FALSE;
    std::memcpy(&header, unit->GetData(), sizeof header);
    const size_t payloadBytes = header.PayloadLength;
    // Refused: payloads the decoding buffer cannot hold, or longer than the unit.
    if (payloadBytes < HI_VOICE_HEADER_BYTES || payloadBytes > kVoicePcmBufferBytes ||
        sizeof header + payloadBytes > size_t(unit->GetLength()))
        return FALSE;
    const BYTE* payload = unit->GetData() + sizeof header;
    SHORT length = payload[2];
    thread_local std::vector<SHORT> pcm(kVoicePcmBufferBytes / 2);
    if (plat::VoiceDecodeFrame(voiceState, payload, payloadBytes, pcm.data(), pcm.size(),
                               &length) != HI_VOICE_OK)
        return FALSE;
    const uint32_t bytes = uint32_t(length) * 2;
    if (callback)
        callback(reinterpret_cast<const BYTE*>(pcm.data()), bytes, user);
    out->Write(pcm.data(), bytes);
    return TRUE;
}
