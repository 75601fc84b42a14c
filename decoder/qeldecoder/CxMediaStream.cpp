/*
 * Plays a stream with two threads that take frames from PopFrame. With sound on at speed level 0
 * the audio thread reads, pushing pictures to the channel as it goes, and the pacer sleeps;
 * otherwise the pacer reads pictures on a timer and the audio thread sleeps. Control calls change
 * atomic flags and then set the events the threads sleep on. The control lock covers starting,
 * stopping and the events, while a separate output lock covers the sound output, so the audio
 * thread never needs the control lock that Stop holds while joining it.
 */
#include "decoder/qeldecoder/CxMediaStream.h"

#include <platform/clock.h>
#include <platform/sync.h>

#include <algorithm>

namespace {

// Overwrites the count instead of adding to it; PlayAudioList presets 0, which stands if this is
// not called.
void CountPcmBytes(const BYTE* pcm, uint32_t bytes, void* user) {
    (void)pcm;
    *static_cast<uint32_t*>(user) = bytes;
}

} // namespace

CxMediaStream::CxMediaStream(int32_t port, HWND window, const VideoMargins* margins)
    : m_port(port), m_window(window) {
    if (margins)
        m_margins = *margins;
}

CxMediaStream::~CxMediaStream() {
    // Derived parts are already destroyed here, so a derived class whose PopFrame uses its own
    // members must stop the threads in its own destructor.
    CxMediaStream::Stop();
}

int32_t CxMediaStream::InputData(const uint8_t* packet, int32_t length) {
    (void)packet;
    (void)length;
    return 1;
}

CxMemUnit* CxMediaStream::PopFrame() {
    return nullptr;
}

void CxMediaStream::ReleaseUnit(CxMemUnit* unit) {
    if (!unit)
        return;
    if (CMemUnitPool* pool = CMemUnitPool::Get())
        pool->Release(&unit);
    else
        delete unit;
}

// Must not be called from the playback threads: Stop holds the control lock while it waits for
// them to end.
void CxMediaStream::NotifyInput() {
    // The events live as long as the threads; Stop closes them only after the joins.
    CScopedSectionLock lock(&m_controlLock);
    if (m_pacerEvent)
        SetEvent(m_pacerEvent);
    if (m_audioWake)
        SetEvent(m_audioWake);
}

void CxMediaStream::Resume() {
    // Cleared before the wake-up; the other way round, the thread could wake, still see the pause
    // and go back to sleep with nothing left to wake it.
    m_paused = false;
    NotifyInput();
}

void CxMediaStream::SetSpeed(int32_t level) {
    m_speedLevel = level;
    NotifyInput();
}

void CxMediaStream::StartSound() {
    std::lock_guard<std::mutex> lock(m_outputLock);
    m_audio.Start();
}

void CxMediaStream::StopSound() {
    std::lock_guard<std::mutex> lock(m_outputLock);
    m_audio.Stop();
}

void CxMediaStream::CloseEvents() {
    for (HANDLE* e : {&m_pacerEvent, &m_audioWake}) {
        // Handles are nulled once closed, so a second call does nothing and NotifyInput skips
        // them.
        if (*e) {
            CloseHandle(*e);
            *e = nullptr;
        }
    }
}

BOOL CxMediaStream::Play() {
    CScopedSectionLock lock(&m_controlLock);
    // The flag stays set when the threads end by themselves; only Stop clears it, so playing again
    // takes a Stop first.
    if (m_threadsStarted)
        return TRUE;
    {
        // Held for this block alone: StartSound below locks the same mutex, which is not
        // recursive.
        std::lock_guard<std::mutex> output(m_outputLock);
        if (!m_audio.Init())
            return FALSE;
        m_voiceTime.Restart();
    }
    // No audio thread runs yet, so its counter can be reset without a lock.
    m_soundOwed = 0;
    // Both events reset themselves after one wait and start unset. One set while its thread is
    // busy stays set until the next wait, so that wake-up is not lost.
    m_pacerEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    m_audioWake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!m_pacerEvent || !m_audioWake) {
        CloseEvents();
        return FALSE;
    }
    // Cleared before the threads can run, or their loops would end at once.
    m_stopRequested = false;
    m_pacerThread =
        CreateThread(nullptr, 0, &CxMediaStream::PacerMain, this, CREATE_SUSPENDED, nullptr);
    m_audioThread = m_pacerThread ? CreateThread(nullptr, 0, &CxMediaStream::AudioMain, this,
                                                 CREATE_SUSPENDED, nullptr)
                                  : nullptr;
    if (!m_pacerThread || !m_audioThread) {
        m_stopRequested = true;
        if (m_pacerThread)
            CloseHandle(m_pacerThread); // never resumed: it ends without running
        m_pacerThread = nullptr;
        CloseEvents();
        return FALSE;
    }
    m_threadsStarted = true;
    ResumeThread(m_pacerThread);
    ResumeThread(m_audioThread);
    if (m_soundOn)
        StartSound();
    return TRUE;
}

void CxMediaStream::Stop() {
    CScopedSectionLock lock(&m_controlLock);
    // The flags change before the events are set, so a woken thread finds the stop request and
    // leaves its loop.
    m_stopRequested = true;
    m_paused = false;
    if (m_pacerEvent)
        SetEvent(m_pacerEvent);
    if (m_audioWake)
        SetEvent(m_audioWake);
    {
        // The audio thread is let go without starting an output whose sound is off.
        std::lock_guard<std::mutex> output(m_outputLock);
        m_audio.Stop();
        m_audio.WakeWriter();
    }
    for (HANDLE* t : {&m_pacerThread, &m_audioThread}) {
        if (*t) {
            // A playback thread that called Stop would wait here for itself.
            WaitForSingleObject(*t, INFINITE);
            CloseHandle(*t);
            *t = nullptr;
        }
    }
    m_threadsStarted = false;
    CloseEvents();
    // Cleared after the joins, when the audio thread can no longer add or play units.
    m_audioUnits.Clear();
    m_channel.StopThread();
    std::lock_guard<std::mutex> output(m_outputLock);
    m_audio.Release();
}

DWORD WINAPI CxMediaStream::PacerMain(LPVOID self) {
    static_cast<CxMediaStream*>(self)->PacerLoop();
    return 0;
}

DWORD WINAPI CxMediaStream::AudioMain(LPVOID self) {
    static_cast<CxMediaStream*>(self)->AudioLoop();
    return 0;
}

// Pushes n pictures unless the channel already holds that many, and releases every other kind of
// frame, since the pacer reads when no sound is to play. On FALSE, pictures pushed before the
// input ran out stay in the channel.
BOOL CxMediaStream::ReadVideo(uint32_t n) {
    if (m_channel.QueueCount() >= n)
        return TRUE;
    for (uint32_t i = 0; i < n;) {
        CxMemUnit* unit = PopFrame();
        if (!unit)
            return FALSE;
        const MediaFrameHeader header = LoadRecord<MediaFrameHeader>(unit->GetData());
        if (FrameKind(header.Type) != kFrameKindVideo) {
            ReleaseUnit(unit);
            continue;
        }
        m_currentTs = FrameTimestamp(header);
        // 0 stands for a first timestamp not yet taken.
        if (m_firstTs.load() == 0)
            m_firstTs = m_currentTs.load();
        // With n = 3, the first two pictures are tagged for decoding only and the third is shown.
        unit->SetTag(i == n - 1 ? CxMemUnit::kTagShow : CxMemUnit::kTagDecodeOnly);
        m_channel.Push(unit);
        ++i;
    }
    return TRUE;
}

// Reads until two sound frames have gone by. The pictures met on the way are pushed to be shown,
// so the sound sets their pace. When the input runs out sooner, the units gathered so far stay
// queued and the result is FALSE.
BOOL CxMediaStream::AudioPrefill() {
    for (int audio = 0; audio < 2;) {
        CxMemUnit* unit = PopFrame();
        if (!unit)
            return FALSE;
        const MediaFrameHeader header = LoadRecord<MediaFrameHeader>(unit->GetData());
        switch (FrameKind(header.Type)) {
        case kFrameKindVideo:
            m_currentTs = FrameTimestamp(header);
            if (m_firstTs.load() == 0)
                m_firstTs = m_currentTs.load();
            unit->SetTag(CxMemUnit::kTagShow);
            m_channel.Push(unit);
            break;
        case kFrameKindAudio:
            if (m_speedLevel == 0) {
                m_audioUnits.Push(unit);
            } else {
                ReleaseUnit(unit);
            }
            // Counted even when the unit was released, so a speed change during the read still
            // ends the loop.
            ++audio;
            break;
        default:
            ReleaseUnit(unit);
            break;
        }
    }
    return TRUE;
}

void CxMediaStream::PacerLoop() {
    while (!m_stopRequested) {
        if (m_soundOn && m_speedLevel == 0) {
            // The audio thread drives: sleep until the level changes.
            WaitForSingleObject(m_pacerEvent, INFINITE);
            continue;
        }
        if (m_paused) {
            WaitForSingleObject(m_pacerEvent, INFINITE);
            continue;
        }
        const DWORD start = GetTickCount();
        // At least 1, because the interval is a divisor below.
        uint32_t tick = std::max<uint32_t>(m_frameInterval.load(), 1);
        uint32_t n = 1;
        if (tick < kMinTickMs) {
            // Rounded up: an interval of 10 ms gives 49 / 10 = 4 pictures for each 40 ms tick.
            // More than one remains just for speed levels other than 0.
            n = (kMinTickMs + tick - 1) / tick;
            tick = kMinTickMs;
        }
        if (!m_soundOn && m_speedLevel == 0)
            n = 1;
        if (!ReadVideo(n)) {
            if (!m_live)
                break;
            // Out of input: a live stream sleeps until a frame arrives.
            WaitForSingleObject(m_pacerEvent, INFINITE);
            continue;
        }
        // The work's own time comes off the tick: 12 ms spent of 40 leaves 28 to wait, and 55
        // spent leaves 0 instead of wrapping below zero.
        const DWORD spent = GetTickCount() - start;
        // A live stream also wakes when a frame arrives.
        WaitForSingleObject(m_pacerEvent, spent < tick ? tick - spent : 0);
    }
    // Nothing sets an end window for a stream: there is no end message to post.
}

void CxMediaStream::PlayAudioList() {
    bool played = false;
    while (!m_stopRequested) {
        if (m_speedLevel != 0) {
            m_audioUnits.Clear();
            return;
        }
        // Unlike a speed change, a pause leaves the units queued, to be played after Resume.
        if (m_paused)
            return;
        CxMemUnit* unit = m_audioUnits.Pop();
        if (!unit)
            break;
        uint32_t bytes = 0;
        VoicePlay fate = VoicePlay::kRefused;
        {
            std::lock_guard<std::mutex> lock(m_outputLock);
            fate =
                PlayAudioUnit(m_voice.Block, unit, &m_audio, &CountPcmBytes, &bytes, &m_voiceTime);
        }
        ReleaseUnit(unit);
        played = true;
        // Too late for its moment: nothing was written to wait for.
        if (fate == VoicePlay::kLate)
            continue;
        // One notification for each period of the sound written; what is left of a period counts
        // with the next frame (frames of 50 ms took 60 ms each). A frame refused waits one.
        m_soundOwed += bytes;
        // Two frames of 2.5 steps each: the first waits twice and leaves half a step owed, which
        // makes the second wait three times.
        uint32_t waits = m_soundOwed / CAudioOutput::kNotifyStep;
        m_soundOwed %= CAudioOutput::kNotifyStep;
        if (bytes == 0)
            waits = 1;
        for (uint32_t w = 0; w < waits && !m_stopRequested; ++w) {
            // Waits without the output lock, so that Stop can take it meanwhile and wake this
            // thread.
            m_audio.WaitNotification();
            // A frame longer than the ring goes into it as the output plays.
            std::lock_guard<std::mutex> lock(m_outputLock);
            m_audio.Feed();
        }
    }
    if (!played && !m_stopRequested)
        m_audio.WaitNotification();
}

void CxMediaStream::AudioLoop() {
    while (!m_stopRequested) {
        if (m_speedLevel != 0 || m_paused || !m_soundOn) {
            WaitForSingleObject(m_audioWake, INFINITE);
            continue;
        }
        if (!AudioPrefill()) {
            // A live stream's sound goes on after a gap in its input.
            if (!m_live)
                break;
            PlayAudioList();
            WaitForSingleObject(m_audioWake, INFINITE);
            continue;
        }
        PlayAudioList();
    }
    // Without a stop request the loop ends when a stream that is not live runs out of frames; the
    // output is then drained before it is stopped.
    if (!m_stopRequested)
        m_audio.Drain();
    StopSound();
}
