#include "decoder/toskdecoder/CMultiChannelPlayer.h"

#include "decoder/common/TestPoints.h"

#include <platform/clock.h>
#include <platform/test_point.h>
#include <platform/user.h>

#include <algorithm>
#include <cstring>
#include <optional>

namespace tosk {

namespace {

class Hold {
public:
    explicit Hold(CxSyncObject& object) : m_lock(&object, TRUE) {}

private:
    CxSingleLock m_lock;
};

MediaFrameHeader UnitHeader(const CxMemUnit* unit) {
    return LoadRecord<MediaFrameHeader>(unit->GetData());
}

} // namespace

CMultiChannelPlayer::CMultiChannelPlayer() {
    // The threads' events live as long as the player: the controls that wake the threads take no
    // lock against Close, and one that read an event as another thread closed the file set an
    // event that was gone.
    for (HANDLE* event : {&m_pacerEvent, &m_pacerIdle, &m_audioWake, &m_channelsIdle})
        *event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
}

CMultiChannelPlayer::~CMultiChannelPlayer() {
    Close();
    for (HANDLE* event : {&m_pacerEvent, &m_pacerIdle, &m_audioWake, &m_channelsIdle}) {
        if (*event)
            CloseHandle(*event);
        *event = nullptr;
    }
}

void CMultiChannelPlayer::ReleaseUnit(CxMemUnit* unit) {
    if (!unit)
        return;
    if (CMemUnitPool* pool = CMemUnitPool::Get())
        pool->Release(&unit);
    else
        delete unit;
}

HWND CMultiChannelPlayer::ChannelWindow(int slot) const {
    return slot >= 0 && slot < 4 && m_opened[slot] ? m_channel[slot].Window() : nullptr;
}

// ---- Open and close -----------------------------------------------------------------------------

BOOL CMultiChannelPlayer::Open(const wchar_t* path, const VideoMargins* margins, HWND window1,
                               HWND window2, HWND window3, HWND window4) {
    std::lock_guard api(m_apiLock);
    if (m_open)
        Close();
    if (!path || !m_file.Open(path, FALSE)) {
        Close();
        return FALSE;
    }

    const MediaFileHeader& header = m_file.GetHeader();
    MediaFileInfoEx info{};
    if (m_file.HasTrailer()) {
        info.IndexOffset = m_file.Trailer().IndexOffset;
        info.IndexSize = m_file.Trailer().IndexSize;
    }
    info.Duration = m_file.GetDuration();
    CopyRecordName(header.Name, sizeof(header.Name), info.Name, sizeof(info.Name));
    info.HeaderWord = header.HeaderWord;
    info.FramesPerSecond = header.FramesPerSecond;
    info.VideoFound = 1;
    m_framesPerSecond = header.FramesPerSecond;
    int32_t count = 0;
    for (int slot = 0; slot < 4; ++slot) {
        m_channels[slot] = m_file.Channel(slot);
        if (m_channels[slot].Present)
            ++count;
    }
    if (header.Version == kMediaVersion200) {
        std::memcpy(info.ChannelEnabled, header.v1.ChannelEnabled, 4);
        info.Width = header.v1.Width;
        info.Height = header.v1.Height;
        info.HeaderByte = header.v1.HeaderByte;
    } else {
        info.HeaderByte = header.v3.HeaderByte;
    }
    info.ChannelCount = uint32_t(count);
    m_info = info;
    m_channelCount = count;
    m_fileHasAudio = m_file.HasAudio() != 0;
    m_voice = VoiceDecoderState();

    const VideoMargins noMargins{};
    const VideoMargins* useMargins = margins ? margins : &noMargins;
    const HWND windows[4] = {window1, window2, window3, window4};
    int i = 0;
    for (int slot = 0; slot < 4; ++slot) {
        const ChannelRecord& record = m_channels[slot];
        if (!record.Present)
            continue;
        // A record without a size takes the header's; the channel takes the decoded size anyway.
        int32_t width = record.Width ? record.Width : int32_t(m_file.GetWidth());
        int32_t height = record.Height ? record.Height : int32_t(m_file.GetHeight());
        if (width == 0 || height == 0) {
            width = kCopyWidth;
            height = kCopyHeight;
        }
        m_opened[slot] = m_channel[slot].Open(uint8_t(m_framesPerSecond), width, height, windows[i],
                                              useMargins) != FALSE;
        m_channelMap[i] = uint8_t(slot);
        ++i;
    }
    // The first recorded channel's sound plays until another is chosen.
    m_activeChannel = count > 0 ? m_channelMap[0] + 1 : 0;
    m_currentTs = 0;
    // Positions count from the recording's first picture, also after a seek made before the
    // threads read anything.
    m_firstTs = m_file.FirstVideoTimestamp(uint8_t(m_activeChannel.load()));

    {
        std::lock_guard output(m_outputLock);
        if (!m_audio.Init())
            m_fileHasAudio = false;
    }
    if (!m_pacerEvent || !m_pacerIdle || !m_audioWake || !m_channelsIdle) {
        Close();
        return FALSE;
    }
    // A wake-up left from the file before is no news for this one.
    for (HANDLE event : {m_pacerEvent, m_pacerIdle, m_audioWake, m_channelsIdle})
        ResetEvent(event);
    for (int slot = 0; slot < 4; ++slot)
        if (m_opened[slot])
            m_channel[slot].SetIdleEvent(m_channelsIdle);
    m_baseInterval = 1000u / uint32_t(m_framesPerSecond);
    m_frameInterval = FrameIntervalForSpeed(m_baseInterval, m_speedLevel, m_baseInterval);
    m_open = true;
    ++m_generation;
    return TRUE;
}

void CMultiChannelPlayer::CloseIfStill(uint64_t generation) {
    std::lock_guard api(m_apiLock);
    if (m_generation.load() == generation)
        Close();
}

void CMultiChannelPlayer::Close() {
    std::lock_guard api(m_apiLock);
    Stop();
    {
        Hold hold(m_fileLock);
        DropPending();
        DropHeldVideo();
        m_file.GetIndex().Clear();
        m_file.Close();
    }
    for (CVideoChannel& channel : m_channel) {
        channel.StopThread();
        channel.Close();
        channel.SetIdleEvent(nullptr);
    }
    {
        std::lock_guard output(m_outputLock);
        m_audio.Stop();
        m_audio.Release();
    }
    ReleaseAudioList();
    ResetState();
}

void CMultiChannelPlayer::ResetState() {
    m_open = false;
    m_end.SetMessage(nullptr, 0);
    {
        std::lock_guard lock(m_callbackLock);
        m_audioCallback = nullptr;
        m_audioUser = nullptr;
        m_gpsCallback = nullptr;
        m_gpsUser = nullptr;
    }
    m_fileHasAudio = false;
    m_speedLevel = 0;
    m_paused = false;
    m_stopRequested = true;
    m_pacerRunning = false;
    m_audioRunning = false;
    m_atEnd = false;
    m_soundDrives = false;
    m_soundStalled = false;
    m_soundOff = false;
    m_picturesFirst = false;
    m_frameInterval = 40;
    m_baseInterval = 40;
    m_activeChannel = 0;
    std::memset(m_channelMap, 0, sizeof m_channelMap);
    std::memset(m_channels, 0, sizeof m_channels);
    std::fill(std::begin(m_opened), std::end(m_opened), false);
    m_currentTs = 0;
    m_firstTs = 0;
    m_framesPerSecond = 25;
    m_lastGps = {};
    m_lastGpsParseTick = 0;
    m_lastGpsSentTick = 0;
    m_info = {};
    m_channelCount = 0;
}

// ---- Threads ------------------------------------------------------------------------------------

bool CMultiChannelPlayer::StartThreads(bool paused) {
    m_paused = paused;
    m_stopRequested = false;
    m_atEnd = false;
    m_end.Begin(paused);
    // The pacer plays until it meets a voice frame of the active channel; pictures a stopped
    // audio thread held go to their channels.
    m_soundDrives = false;
    m_soundStalled = false;
    m_picturesFirst = true;
    m_priming = false;
    {
        Hold hold(m_fileLock);
        m_videoSinceVoice = 0;
        m_soundReached = 0;
        ReleaseHeldVideo(0, true);
    }
    m_pacerRunning = true;
    m_pacer = std::make_unique<plat::Thread>([this] { return PacerMain(); }, true, kThreadStack);
    if (!m_pacer->Started()) {
        m_pacer.reset();
        m_pacerRunning = false;
        m_stopRequested = true;
        return false;
    }
    if (m_fileHasAudio) {
        m_audioRunning = true;
        m_audioThread =
            std::make_unique<plat::Thread>([this] { return AudioMain(); }, true, kThreadStack);
        if (!m_audioThread->Started()) {
            m_audioThread.reset();
            m_audioRunning = false;
            m_stopRequested = true;
            m_pacer->Resume();
            m_pacer->Wait(INFINITE);
            m_pacer.reset();
            return false;
        }
    }
    m_pacerId = m_pacer->Id();
    m_audioId = m_audioThread ? m_audioThread->Id() : 0;
    m_pacer->Resume();
    if (m_audioThread)
        m_audioThread->Resume();
    return true;
}

void CMultiChannelPlayer::JoinThreads() {
    m_pacerId = 0;
    m_audioId = 0;
    if (m_pacer) {
        m_pacer->Wait(INFINITE);
        m_pacer.reset();
    }
    if (m_audioThread) {
        m_audioThread->Wait(INFINITE);
        m_audioThread.reset();
    }
}

void CMultiChannelPlayer::WakeThreads() {
    // The pacer keeps its tick; only a stop cuts its wait short.
    const HANDLE wake = m_audioWake;
    plat::ReachTestPoint(kWakingThreadsPoint);
    if (wake)
        SetEvent(wake);
}

void CMultiChannelPlayer::WakePacerIdle() {
    const HANDLE wake = m_pacerIdle;
    plat::ReachTestPoint(kWakingThreadsPoint);
    if (wake)
        SetEvent(wake);
}

bool CMultiChannelPlayer::OnOwnThread() const {
    const DWORD self = GetCurrentThreadId();
    return self == m_pacerId.load() || self == m_audioId.load();
}

BOOL CMultiChannelPlayer::Play() {
    std::lock_guard api(m_apiLock);
    if (!m_open)
        return FALSE;
    if (m_pacer && !m_stopRequested && (m_pacerRunning || m_audioRunning)) {
        // Playing already: a sound stopped by StopSound starts again.
        if (m_soundOff)
            StartSound();
        return TRUE;
    }
    // Threads that ended at the end of the data, or by a stop from a callback, are joined and
    // made anew.
    m_stopRequested = true;
    m_end.Stop();
    JoinThreads();
    if (m_fileHasAudio) {
        Hold file(m_fileLock);
        std::lock_guard output(m_outputLock);
        // The sound starts with the first voice frame, once its pictures are on the screen; also
        // a sound stopped by StopSound.
        m_soundOff = false;
        m_startGate.Hold();
        m_startGate.Start(m_audio);
        m_voiceTime.Restart();
    }
    return StartThreads(false) ? TRUE : FALSE;
}

void CMultiChannelPlayer::RequestStop() {
    // A paused player stops without playing on: the threads see the stop before the pause ends,
    // and the output is not started again (what its sink still queues is dropped unheard when
    // the output goes).
    m_stopRequested = true;
    m_paused = false;
    // Once the stop has been asked for, no end message of the play is posted.
    m_end.Stop();
    if (m_pacerEvent)
        SetEvent(m_pacerEvent);
    WakePacerIdle();
    WakeThreads();
    // An audio thread waiting for a notification of a stopped buffer (StopSound, Pause, a speed
    // change) is let go without starting the output.
    std::lock_guard output(m_outputLock);
    m_audio.Stop();
    m_audio.WakeWriter();
}

void CMultiChannelPlayer::Stop() {
    if (OnOwnThread()) {
        // From a callback: the thread cannot wait for itself. Both threads end when the callback
        // returns; the next Play, Stop or Close joins them.
        RequestStop();
        ReleaseAudioList();
        return;
    }
    std::lock_guard api(m_apiLock);
    if (m_stopRequested && !m_pacer && !m_audioThread)
        return;
    RequestStop();
    JoinThreads();
    m_pacerRunning = false;
    m_audioRunning = false;
    ReleaseAudioList();
}

DWORD CMultiChannelPlayer::PacerMain() {
    bool readFailed = false;
    DWORD due = GetTickCount(); // when this tick's read is due
    while (!m_stopRequested && !m_atEnd) {
        const int32_t level = m_speedLevel;
        if (m_fileHasAudio && level == 0 && m_soundDrives) {
            // The audio thread drives: sleep until the mode changes or a stop comes (both set
            // the one event: a wait for several objects would wake at every signal anywhere).
            WaitForSingleObject(m_pacerIdle, INFINITE);
            due = GetTickCount();
            continue;
        }
        uint32_t tick = std::max<uint32_t>(m_frameInterval, 1);
        uint32_t n = 1;
        if (tick < 40) {
            n = (40 + tick - 1) / tick;
            tick = 40;
        }
        if (!m_paused) {
            if (level == 0)
                n = 1;
            TakeSoundBack();
            if (!ReadVideo(n, true)) {
                readFailed = true;
                break;
            }
        }
        // Ticks keep to their own schedule, so a late wake-up costs no time; a pacer more than a
        // tick behind starts a new schedule instead of rushing.
        due += tick;
        const DWORD now = GetTickCount();
        if (int32_t(now - due) > int32_t(tick))
            due = now;
        WaitForSingleObject(m_pacerEvent, int32_t(due - now) > 0 ? due - now : 0);
    }
    if (readFailed) {
        m_atEnd = true;
        WakeThreads(); // the audio thread plays out what it holds, and ends too
    }
    // Without sound the pacer posts the end; with it the audio thread does, once the voice read
    // has been heard.
    if (!m_stopRequested && readFailed && !m_audioRunning) {
        WaitForPictures(m_pacerEvent);
        m_end.Post();
    }
    m_pacerRunning = false;
    return 0;
}

DWORD CMultiChannelPlayer::AudioMain() {
    bool readFailed = false;
    uint64_t round = 0; // of the last voice taken (and so of m_primedMoment)
    // At the end of the data, also where the pacer met it, the voice read is still played.
    while (!m_stopRequested && (!m_atEnd || VoiceQueued())) {
        // The voice queued when the pacer took over is still played, at its moments.
        if (m_speedLevel != 0 || m_paused || (!m_soundDrives && !m_atEnd && !VoiceQueued())) {
            // Resume, a speed change, a hand-over, the end or a stop sets the event.
            WaitForSingleObject(m_audioWake, INFINITE);
            continue;
        }
        bool readAny = false;
        // At the end of the data the voice already read is still played.
        const bool more = AudioPrefill(&readAny);
        bool played = false;
        bool drained = false;
        while (!m_stopRequested) {
            if (m_speedLevel != 0) {
                ReleaseAudioList();
                break;
            }
            if (m_paused)
                break;
            // Read before the voice is taken: voice queued after a seek belongs to its round.
            const uint64_t taken = m_soundRound;
            CxMemUnit* unit = PopAudio();
            if (!unit) {
                drained = true;
                break;
            }
            // Until its sound is played the pacer leaves the pictures held to it.
            m_voiceSounding = true;
            struct Sounded {
                std::atomic<bool>& flag;
                ~Sounded() { flag = false; }
            } sounded{m_voiceSounding};
            round = taken;
            // The voice is not heard before the first pictures are seen. It then starts with the
            // first frames written ahead (Prime), heard at once.
            if (!m_soundOff && m_picturesFirst.exchange(false)) {
                ShowPicturesOf(unit);
                std::lock_guard output(m_outputLock);
                m_audio.Prime();
                m_priming = true;
            }
            // The pictures of this frame's moment go to their channels with its sound.
            SoundMoment moment;
            VoicePlay fate = VoicePlay::kRefused;
            {
                std::lock_guard output(m_outputLock);
                // StopSound sets the flag before it stops the output: no voice reaches the
                // callback once it has returned.
                if (m_soundOff) {
                    ReleaseUnit(unit);
                    break;
                }
                fate = PlayAudioUnit(m_voice.Block, unit, &m_audio,
                                     &CMultiChannelPlayer::AudioTrampoline, this, &m_voiceTime);
                moment = SoundMoment::Of(unit, m_audio.WrittenBytes());
                // The pictures go with the voice: those of its moment (within a batch, after the
                // sound of the frames before it) as its sound plays.
                if (fate == VoicePlay::kPlayed)
                    moment.timestamp = m_voiceTime.MomentMs();
                if (m_priming && m_audio.Primed())
                    OpenStartGate();
            }
            ReleaseUnit(unit);
            played = true;
            // A frame too late for its moment wrote nothing to wait for: its pictures go with
            // the sound before it and the next frame's.
            if (fate == VoicePlay::kLate) {
                if (more)
                    break;
                continue;
            }
            if (m_priming) {
                // The next frame is written ahead too, once read.
                m_primedMoment = moment;
                if (more)
                    break;
                continue;
            }
            // Real time: the next frame goes in once at most 20 ms of sound are left to play.
            if (!WaitForSound(moment)) {
                FallBackToClock(round);
                break;
            }
            // One frame at a time: the next read tops the voice up again before the next frame
            // plays, so that the pictures of its moment are already held when its sound reaches
            // them.
            if (more)
                break;
        }
        // What was written ahead plays when no more came in time.
        if (m_priming && (drained || !more)) {
            {
                std::lock_guard output(m_outputLock);
                OpenStartGate();
            }
            if (!WaitForSound(m_primedMoment))
                FallBackToClock(round);
        }
        if (!more) {
            readFailed = true;
            break;
        }
        // The channels are still decoding what was read: look again when a queue runs empty (or
        // the mode changes).
        if (!readAny && !played) {
            const HANDLE wakers[2] = {m_channelsIdle, m_audioWake};
            WaitForMultipleObjects(2, wakers, FALSE, INFINITE);
        }
    }
    if (readFailed) {
        m_atEnd = true;
        WakePacerIdle(); // the pacer waiting for the sound ends too
    }
    const bool ended = !m_stopRequested && m_atEnd;
    if (ended) {
        // The pictures after the last voice are the recording's last: they go on at their pace
        // from the moment the sound reached, while its end is heard.
        PlayOutHeldVideo();
        DrainVoice();
    }
    {
        std::lock_guard output(m_outputLock);
        m_audio.Stop();
        // The play's sound is over: what the ring still holds is never heard (a Resume after the
        // end message played it). A Play or a seek starts the sound afresh.
        if (ended) {
            m_startGate.Stop(m_audio);
            m_startGate.Hold();
        }
    }
    if (ended) {
        WaitForPictures(m_audioWake);
        m_end.Post();
    }
    m_audioRunning = false;
    return 0;
}

bool CMultiChannelPlayer::SoundAhead() {
    std::lock_guard output(m_outputLock);
    return m_audio.AheadOfPlay();
}

uint64_t CMultiChannelPlayer::SoundPlayed() {
    std::lock_guard output(m_outputLock);
    return m_audio.PlayedBytes();
}

bool CMultiChannelPlayer::WaitForSound(const SoundMoment& moment) {
    return WaitForSoundMoment(
        m_audio, m_outputLock, moment, kSoundStallMs, [this] { return !m_stopRequested; },
        [this](uint64_t until) {
            Hold hold(m_fileLock);
            ReleaseHeldVideo(until, false);
            if (until > m_soundReached) {
                m_soundReached = until;
                m_soundReachedTick = GetTickCount();
            }
        });
}

bool CMultiChannelPlayer::VoiceQueued() {
    Hold list(m_audioLock);
    return !m_audioList.empty();
}

uint64_t CMultiChannelPlayer::SoundMomentNow() const {
    return m_soundReached + (GetTickCount() - m_soundReachedTick);
}

void CMultiChannelPlayer::PlayOutHeldVideo() {
    {
        Hold hold(m_fileLock);
        if (!m_soundReached) {
            if (m_heldVideo.empty())
                return;
            m_soundReached = FrameTimestamp(UnitHeader(m_heldVideo.front()));
            m_soundReachedTick = GetTickCount();
        }
    }
    // The platform clock paces them, as it paces the pacer, at the play's speed; a pause holds
    // them. The last picture is shown for its time too, as the sound's last frame is heard: the
    // recording ends when its time is over, for a picture's time at most once none is held.
    bool allOut = false;
    DWORD allOutTick = 0;
    while (!m_stopRequested) {
        const DWORD step = std::max<uint32_t>(m_frameInterval / 2, 1);
        if (m_paused) {
            WaitForSingleObject(m_audioWake, step);
            continue;
        }
        {
            Hold hold(m_fileLock);
            // Another speed starts the pictures' time afresh (SetSpeed): from the next picture
            // held, or the last one shown.
            if (!m_soundReached) {
                m_soundReached = m_heldVideo.empty()
                                     ? std::max<uint64_t>(m_lastPictureTs, 1)
                                     : FrameTimestamp(UnitHeader(m_heldVideo.front()));
                m_soundReachedTick = GetTickCount();
            }
            const uint64_t now = PlayOutMomentNow();
            ReleaseHeldVideo(now + 1, false);
            if (m_heldVideo.empty()) {
                if (!allOut) {
                    allOut = true;
                    allOutTick = GetTickCount();
                }
                if (now >= m_lastPictureTs + m_baseInterval ||
                    GetTickCount() - allOutTick >= m_frameInterval)
                    return;
            }
        }
        WaitForSingleObject(m_audioWake, step);
    }
}

uint64_t CMultiChannelPlayer::PlayOutMomentNow() const {
    // At level 0 the sound's moment and the time since; at other levels that time runs as many
    // times faster or slower as the pictures do.
    const uint64_t since = GetTickCount() - m_soundReachedTick;
    return m_soundReached + since * m_baseInterval / std::max<uint32_t>(m_frameInterval, 1);
}

void CMultiChannelPlayer::ShowPicturesOf(const CxMemUnit* voice) {
    {
        Hold hold(m_fileLock);
        ReleaseHeldVideo(FrameTimestamp(UnitHeader(voice)) + 1, false);
    }
    std::vector<CVideoChannel*> channels;
    for (int slot = 0; slot < 4; ++slot)
        if (m_opened[slot])
            channels.push_back(&m_channel[slot]);
    WaitForPicturesOnScreen(channels,
                            [this] { return !m_stopRequested && !m_paused && !m_soundOff; });
}

void CMultiChannelPlayer::FallBackToClock(uint64_t round) {
    const uint64_t stalledAt = SoundPlayed();
    // Under the lock a seek begins its round with: the stall is decided either before the seek,
    // which clears it, or not at all. The voice read for the output reaches the audio callback
    // before any the pacer reads from here on.
    Hold hold(m_fileLock);
    if (m_soundRound != round)
        return;
    m_stalledAt = stalledAt;
    m_soundStalled = true;
    m_soundDrives = false;
    while (CxMemUnit* unit = PopAudio()) {
        PassVoice(unit);
        ReleaseUnit(unit);
    }
    // The pictures held go on by the clock from the moment the sound reached, the time the
    // output stood still included: those due now at once, the pacer takes on the rest (all at
    // once, a second of pictures read with voice stamped in long batches was skipped).
    if (m_soundReached)
        ReleaseHeldVideo(SoundMomentNow() + 1, false);
    WakePacerIdle();
}

void CMultiChannelPlayer::TakeSoundBack() {
    if (m_soundStalled && SoundPlayed() != m_stalledAt)
        m_soundStalled = false;
}

void CMultiChannelPlayer::HoldVideo(CxMemUnit* unit) {
    m_heldVideo.push_back(unit);
    // Voice whose time never reaches the pictures' must not hold them back for ever.
    const size_t limit = kHeldPerChannel * std::max<uint32_t>(RecordedChannels(), 1);
    while (m_heldVideo.size() > limit) {
        CxMemUnit* oldest = m_heldVideo.front();
        m_heldVideo.pop_front();
        const MediaFrameHeader header = UnitHeader(oldest);
        const uint8_t channel = FrameChannel(header.Type);
        if (channel == m_activeChannel)
            NoteActiveVideo(FrameTimestamp(header));
        ToChannel(channel, oldest);
    }
}

uint32_t CMultiChannelPlayer::ReleaseHeldVideo(uint64_t until, bool all) {
    uint32_t served = 0;
    while (!m_heldVideo.empty()) {
        CxMemUnit* unit = m_heldVideo.front();
        const MediaFrameHeader header = UnitHeader(unit);
        const uint64_t ts = FrameTimestamp(header);
        if (!all && ts >= until)
            break;
        m_heldVideo.pop_front();
        const uint8_t channel = FrameChannel(header.Type);
        if (channel == m_activeChannel)
            NoteActiveVideo(ts);
        served |= 1u << ((channel - 1) & 3);
        ToChannel(channel, unit);
    }
    return served;
}

void CMultiChannelPlayer::DropHeldVideo() {
    for (CxMemUnit* unit : m_heldVideo)
        ReleaseUnit(unit);
    m_heldVideo.clear();
}

void CMultiChannelPlayer::NoteActiveVideo(uint64_t ts) {
    m_currentTs = ts;
    if (m_firstTs == 0)
        m_firstTs = ts;
}

void CMultiChannelPlayer::WaitForPictures(HANDLE wake) {
    // A channel sets the idle event when its queue runs empty, a stop sets `wake`. The other
    // thread may take an idle signal meant for this one: the wait then looks again a tick later.
    const HANDLE wakers[2] = {m_channelsIdle, wake};
    while (!m_stopRequested && AnyQueued(1))
        WaitForMultipleObjects(2, wakers, FALSE, 40);
}

void CMultiChannelPlayer::DrainVoice() {
    // A pause stops the output with voice still to be heard: it is heard after the resume. An
    // output given up on as stalled is not waited for; another speed or StopSound drops the
    // voice.
    while (!m_stopRequested && !m_soundStalled && m_speedLevel == 0 && !m_soundOff) {
        if (m_paused) {
            WaitForSingleObject(m_audioWake, std::max<uint32_t>(m_baseInterval, 1));
            continue;
        }
        m_audio.Drain();
        if (!m_paused)
            return;
    }
}

// ---- Reading ------------------------------------------------------------------------------------

bool CMultiChannelPlayer::ReadFrame(CxMemUnit** unit) {
    if (m_pending) {
        *unit = m_pending;
        m_pending = nullptr;
        return true;
    }
    *unit = nullptr;
    return m_file.ReadFrame(FALSE, unit) && *unit;
}

void CMultiChannelPlayer::DropPending() {
    ReleaseUnit(m_pending);
    m_pending = nullptr;
}

uint32_t CMultiChannelPlayer::RecordedChannels() const {
    return uint32_t(std::count_if(std::begin(m_channels), std::end(m_channels),
                                  [](const ChannelRecord& record) { return record.Present != 0; }));
}

bool CMultiChannelPlayer::IsRecorded(uint8_t channel) const {
    return channel >= 1 && channel <= 4 && m_channels[channel - 1].Present != 0;
}

void CMultiChannelPlayer::ToChannel(uint8_t channel, CxMemUnit* unit) {
    m_lastPictureTs = FrameTimestamp(UnitHeader(unit));
    if (m_opened[channel - 1])
        m_channel[channel - 1].Push(unit);
    else
        ReleaseUnit(unit);
}

bool CMultiChannelPlayer::AnyQueued(uint32_t atLeast) {
    for (int slot = 0; slot < 4; ++slot)
        if (m_opened[slot] && m_channel[slot].QueueCount() >= atLeast)
            return true;
    return false;
}

bool CMultiChannelPlayer::ReadVideo(uint32_t n, bool honourStop) {
    Hold hold(m_fileLock);
    if (AnyQueued(n))
        return true;
    // Pictures read with the voice and still held (the voice stopped coming) are older than
    // anything the file gives now: they are this tick's pictures, at their own pace, once the
    // voice read before has been played (its sound hands them over meanwhile).
    // The channels given the last of them read on in the same tick.
    uint32_t served = 0;
    if (!m_heldVideo.empty()) {
        if (m_voiceSounding ||
            (VoiceQueued() && m_speedLevel == 0 && !m_soundStalled && !m_soundOff))
            return true;
        const uint64_t first = FrameTimestamp(UnitHeader(m_heldVideo.front()));
        served = ReleaseHeldVideo(m_soundReached
                                      ? SoundMomentNow() + 1
                                      : first + uint64_t(n) * std::max<uint32_t>(m_baseInterval, 1),
                                  false);
        if (!m_heldVideo.empty())
            return true;
    }
    int32_t budget[4];
    bool any = false;
    for (int slot = 0; slot < 4; ++slot) {
        budget[slot] = m_channels[slot].Present && !(served & (1u << slot)) ? int32_t(n) : 0;
        any = any || budget[slot] > 0;
    }
    auto remaining = [&] {
        return std::any_of(std::begin(budget), std::end(budget), [](int32_t b) { return b > 0; });
    };
    bool pushed = false;
    // Each channel's decode-only picture goes to it once the channel's next picture is read: when
    // the data ends instead, it is the channel's last picture and is shown.
    CxMemUnit* held[4] = {};
    auto pushHeld = [&](int32_t tag) {
        for (int slot = 0; slot < 4; ++slot) {
            if (held[slot]) {
                held[slot]->SetTag(tag);
                ToChannel(uint8_t(slot + 1), held[slot]);
                held[slot] = nullptr;
            }
        }
    };
    while (!(honourStop && m_stopRequested) && any && remaining()) {
        CxMemUnit* unit = nullptr;
        // The end of the data after pictures of this round: they get their tick, the next read
        // reports the end.
        if (!ReadFrame(&unit)) {
            pushHeld(CxMemUnit::kTagShow);
            // The play's end of the data, noted under the lock a seek takes (a seek's own read
            // does not end the play).
            if (!pushed && honourStop)
                m_atEnd = true;
            return pushed;
        }
        const MediaFrameHeader header = UnitHeader(unit);
        const uint8_t kind = FrameKind(header.Type);
        const uint8_t channel = FrameChannel(header.Type);
        if (kind == kFrameKindVideo && IsRecorded(channel)) {
            int32_t& left = budget[channel - 1];
            if (left <= 0) {
                // This channel got its frames and the others did not within one round: the frame
                // belongs to the next read.
                pushHeld(CxMemUnit::kTagDecodeOnly);
                m_pending = unit;
                return true;
            }
            if (channel == m_activeChannel) {
                m_currentTs = FrameTimestamp(header);
                if (m_firstTs == 0)
                    m_firstTs = m_currentTs.load();
            }
            --left;
            CxMemUnit*& before = held[channel - 1];
            if (before) {
                before->SetTag(CxMemUnit::kTagDecodeOnly);
                ToChannel(channel, before);
                before = nullptr;
            }
            if (left == 0) {
                unit->SetTag(CxMemUnit::kTagShow);
                ToChannel(channel, unit);
            } else {
                before = unit;
            }
            pushed = true;
        } else if (kind == kFrameKindGps) {
            OnGpsFrame(unit);
            ReleaseUnit(unit);
        } else if (honourStop && IsActiveVoice(kind, channel)) {
            pushHeld(CxMemUnit::kTagDecodeOnly);
            HandOverToSound(unit);
            return true;
        } else {
            if (IsPassedVoice(kind, channel))
                PassVoice(unit);
            ReleaseUnit(unit); // audio, other kinds, channels the file does not record
        }
    }
    pushHeld(CxMemUnit::kTagDecodeOnly);
    // A voice frame of the active channel right behind the pictures read hands over now, so
    // that the sound starts with the pictures of its moment.
    if (honourStop && m_fileHasAudio && m_speedLevel == 0 && !m_soundDrives) {
        CxMemUnit* next = nullptr;
        if (ReadFrame(&next)) {
            const MediaFrameHeader header = UnitHeader(next);
            if (IsActiveVoice(FrameKind(header.Type), FrameChannel(header.Type)))
                HandOverToSound(next);
            else
                m_pending = next;
        }
    }
    return true;
}

bool CMultiChannelPlayer::IsActiveVoice(uint8_t kind, uint8_t channel) const {
    return kind == kFrameKindAudio && channel == m_activeChannel && m_fileHasAudio &&
           m_speedLevel == 0 && !m_soundStalled && !m_soundOff;
}

bool CMultiChannelPlayer::IsPassedVoice(uint8_t kind, uint8_t channel) const {
    return kind == kFrameKindAudio && channel == m_activeChannel && m_fileHasAudio &&
           m_speedLevel == 0 && m_soundStalled && !m_soundOff;
}

void CMultiChannelPlayer::PassVoice(CxMemUnit* unit) {
    // The output lock guards the voice decoder's state as it does for the sound played. The
    // callback gets the voice as it would have been played: on the recording's time line.
    std::lock_guard output(m_outputLock);
    PlayAudioUnit(m_voice.Block, unit, nullptr, &CMultiChannelPlayer::AudioTrampoline, this,
                  &m_voiceTime);
}

bool CMultiChannelPlayer::ReadsOn() {
    // With voice queued, the pictures read ahead of the sound stop at what may wait for their
    // moment: voice stamped in long batches comes again only after seconds of pictures, which
    // are read as the sound reaches them, not let go ahead of it.
    const size_t most = kHeldPerChannel * std::max<uint32_t>(RecordedChannels(), 1);
    return m_heldVideo.size() < most && VoiceReadFallsShort();
}

bool CMultiChannelPlayer::VoiceReadFallsShort() {
    std::lock_guard output(m_outputLock);
    return m_voiceTime.ReadFallsShort(m_lastVoice.stamp, m_lastVoice.lengthMs);
}

void CMultiChannelPlayer::HandOverToSound(CxMemUnit* voice) {
    {
        // The pictures went on without the voice up to the active channel's last one: its sound
        // follows on from there, after the silence up to its moment.
        std::lock_guard output(m_outputLock);
        // The moment the pictures reached: the last one read, or later by the time since it
        // was due where the pictures went on from the sound's last moment.
        const uint64_t shown = m_currentTs;
        const uint64_t now = m_soundReached ? std::clamp<uint64_t>(SoundMomentNow(), shown,
                                                                   shown + m_baseInterval - 1)
                                            : shown;
        m_voiceTime.ContinueFrom(
            uint64_t(std::max<int64_t>(int64_t(now) + m_audio.WriteLeadMs(), 0)));
    }
    {
        Hold list(m_audioLock);
        m_audioList.push_back(voice);
    }
    m_videoSinceVoice = 0;
    m_lastVoice = SoundMoment::Following(m_lastVoice, voice);
    m_soundDrives = true;
    WakeThreads();
}

bool CMultiChannelPlayer::AudioPrefill(bool* readAny) {
    *readAny = false;
    Hold hold(m_fileLock);
    // The pacer took the pacing back (StopSound, under this lock) since the audio thread looked.
    if (!m_soundDrives)
        return true;
    // Two voice frames wait already (and voice up to the time the sound reaches, where it runs
    // behind its moments), or a channel decodes behind the sound.
    int audio = 0;
    {
        Hold list(m_audioLock);
        audio = int(m_audioList.size());
    }
    if ((audio >= 2 && !ReadsOn()) || AnyQueued(kChannelBacklog))
        return true;
    while (!m_stopRequested && (audio < 2 || ReadsOn())) {
        CxMemUnit* unit = nullptr;
        if (!ReadFrame(&unit)) {
            m_atEnd = true; // under the lock a seek takes
            return false;
        }
        *readAny = true;
        const MediaFrameHeader header = UnitHeader(unit);
        const uint8_t kind = FrameKind(header.Type);
        const uint8_t channel = FrameChannel(header.Type);
        if (kind == kFrameKindVideo && IsRecorded(channel)) {
            const uint64_t ts = FrameTimestamp(header);
            unit->SetTag(CxMemUnit::kTagShow);
            HoldVideo(unit);
            // The active channel's voice stopped coming: the pacer plays on from here, the
            // pictures held first, at their pace from the moment the sound reached.
            if (!m_lastVoice.Covers(ts) &&
                ++m_videoSinceVoice >
                    kVideoWithoutVoice * std::max<uint32_t>(RecordedChannels(), 1)) {
                m_soundDrives = false;
                WakePacerIdle();
                return true;
            }
        } else if (kind == kFrameKindAudio && channel == m_activeChannel) {
            {
                Hold list(m_audioLock);
                m_audioList.push_back(unit);
            }
            m_videoSinceVoice = 0;
            m_lastVoice = SoundMoment::Following(m_lastVoice, unit);
            ++audio;
        } else if (kind == kFrameKindGps) {
            OnGpsFrame(unit);
            ReleaseUnit(unit);
        } else {
            ReleaseUnit(unit);
        }
    }
    return true;
}

void CMultiChannelPlayer::OnGpsFrame(CxMemUnit* unit) {
    const MediaFrameHeader header = UnitHeader(unit);
    const size_t available =
        size_t(std::max(unit->GetLength(), int32_t(kMediaFrameHeaderSize))) - kMediaFrameHeaderSize;
    ParseGpsPayload(unit->GetData() + kMediaFrameHeaderSize,
                    std::min<size_t>(header.PayloadLength, available), &m_lastGps);
    m_lastGpsParseTick = GetTickCount();
    QEL_GPSDataCallBack callback;
    void* user;
    {
        std::lock_guard lock(m_callbackLock);
        callback = m_gpsCallback;
        user = m_gpsUser;
    }
    if (callback && m_lastGpsSentTick != m_lastGpsParseTick &&
        GetTickCount() - m_lastGpsSentTick >= 1000) {
        GpsRecord record = m_lastGps;
        callback(reinterpret_cast<const uint8_t*>(&record), int32_t(sizeof record), user);
        m_lastGpsSentTick = m_lastGpsParseTick;
    }
}

CxMemUnit* CMultiChannelPlayer::PopAudio() {
    Hold hold(m_audioLock);
    if (m_audioList.empty())
        return nullptr;
    CxMemUnit* unit = m_audioList.front();
    m_audioList.pop_front();
    return unit;
}

void CMultiChannelPlayer::ReleaseAudioList() {
    std::deque<CxMemUnit*> units;
    {
        Hold hold(m_audioLock);
        units.swap(m_audioList);
    }
    for (CxMemUnit* unit : units)
        ReleaseUnit(unit);
}

void CMultiChannelPlayer::AudioTrampoline(const BYTE* pcm, uint32_t bytes, void* self) {
    auto* player = static_cast<CMultiChannelPlayer*>(self);
    QEL_AudioDataCallBack callback;
    void* user;
    {
        std::lock_guard lock(player->m_callbackLock);
        callback = player->m_audioCallback;
        user = player->m_audioUser;
    }
    if (callback)
        callback(reinterpret_cast<const int16_t*>(pcm), int32_t(bytes), user);
}

// ---- Controls -----------------------------------------------------------------------------------

void CMultiChannelPlayer::SetActivePort(int32_t n) {
    if (n >= 1 && n <= m_channelCount) {
        m_activeChannel = m_channelMap[n - 1] + 1;
        {
            // Another channel's voice: its time line starts with its first frame.
            std::lock_guard output(m_outputLock);
            m_voiceTime.Restart();
        }
        // The pacer plays until it meets the new channel's voice.
        m_soundDrives = false;
        m_soundStalled = false;
        WakePacerIdle();
    }
}

void CMultiChannelPlayer::OpenStartGate() {
    m_priming = false;
    m_startGate.Open(m_audio);
}

void CMultiChannelPlayer::Pause() {
    {
        // The flag and the output change in one step under the output lock, as every control of
        // the sound does: a control of another thread comes wholly before or after it.
        std::lock_guard output(m_outputLock);
        if (!m_paused)
            m_pausedTick = GetTickCount();
        m_paused = true;
        m_end.Pause();
        plat::ReachTestPoint(kPauseMarkedPoint);
        m_startGate.Stop(m_audio);
    }
    WakeThreads();
}

void CMultiChannelPlayer::Resume() {
    {
        // The pictures that go on from the sound's last moment do not count the pause.
        Hold hold(m_fileLock);
        if (m_paused && m_soundReached)
            m_soundReachedTick =
                ReachedTickAfterPause(m_soundReachedTick, m_pausedTick, GetTickCount());
    }
    {
        std::lock_guard output(m_outputLock);
        m_paused = false;
        m_soundStalled = false;
    }
    StartSound();
    m_end.Resume();
}

void CMultiChannelPlayer::SetSpeed(int32_t level) {
    {
        // The pictures held go at the new speed's pace, not from the sound's last moment.
        Hold hold(m_fileLock);
        m_soundReached = 0;
    }
    bool changed = false;
    {
        std::lock_guard output(m_outputLock);
        changed = level != m_speedLevel;
        m_speedLevel = level;
        m_frameInterval = FrameIntervalForSpeed(m_baseInterval, level, m_frameInterval);
        if (level != 0)
            m_startGate.Stop(m_audio);
        // Another speed moves the pictures on without the voice: the sound starts afresh from
        // where they are, without the voice read before.
        if (changed)
            m_voiceTime.Restart();
    }
    if (changed)
        ReleaseAudioList();
    if (level == 0)
        StartSound();
    WakeThreads();
    WakePacerIdle();
}

void CMultiChannelPlayer::StartSound() {
    {
        // Ending a StopSound changes what the pacer does with the voice it reads: that takes the
        // file lock too, as StopSound does. The flag is looked at again under the locks.
        std::optional<Hold> file;
        if (m_soundOff)
            file.emplace(m_fileLock);
        std::lock_guard output(m_outputLock);
        if (file && m_soundOff) {
            // The sound starts afresh, as after a seek: the pacer hands the next voice frame of
            // the active channel over, and its sound is heard once the pictures of its moment
            // are on the screen. A new round of the sound, as a seek begins one: a stall the
            // audio thread finds on the voice before it is not taken after it.
            m_soundStalled = false;
            ++m_soundRound;
            m_startGate.Stop(m_audio);
            m_startGate.Hold();
            m_picturesFirst = true;
            m_soundOff = false;
            m_voiceTime.Restart();
        }
        if (m_speedLevel == 0 && !m_paused && !m_soundOff)
            m_startGate.Start(m_audio);
    }
    // The threads look at the mode again: the audio thread waits while the sound is off, the
    // pacer while the sound drives.
    WakePacerIdle();
    WakeThreads();
}

BOOL CMultiChannelPlayer::SetPos(int32_t second) {
    if (!m_open)
        return TRUE;
    bool ok;
    bool playOn = false;
    {
        Hold hold(m_fileLock);
        // The data has ended and the last pictures and voice play out: the play goes on from the
        // new position instead of ending (unless its end message has been posted). A seek from a
        // callback, on a thread that cannot be made anew, leaves the end as it is.
        playOn = m_atEnd && !m_stopRequested && (m_pacerRunning || m_audioRunning) &&
                 !OnOwnThread() && m_end.SeekPlaysOn();
        ReleaseAudioList();
        DropPending();
        DropHeldVideo();
        m_videoSinceVoice = 0;
        m_soundReached = 0;
        m_soundDrives = false;
        m_soundStalled = false;
        ++m_soundRound;
        WakePacerIdle();
        for (int slot = 0; slot < 4; ++slot)
            if (m_opened[slot])
                m_channel[slot].Flush();
        ok = second >= 0 && m_info.Duration != 0 && m_file.Seek(uint32_t(second)) != 0;
        // Shows the picture at the new position, also while paused or stopped.
        if (ok)
            ok = ReadVideo(1, false);
        // In the same step: the pacer hands the new position's voice over only once the sound
        // waits for it afresh.
        RestartSound();
    }
    if (!ok)
        Resume();
    if (playOn)
        PlayOn();
    return TRUE;
}

void CMultiChannelPlayer::PlayOn() {
    std::lock_guard api(m_apiLock);
    // A Stop, Close or Play since has ended the play or made it anew.
    {
        Hold file(m_fileLock);
        if (!m_end.PlaysOn() || m_stopRequested || !m_pacer)
            return;
    }
    // The threads that were ending are made anew, as by Play, in the state the controls left:
    // paused or not, at the speed set, with the sound off or on.
    const bool paused = m_paused;
    RequestStop();
    JoinThreads();
    if (m_fileHasAudio) {
        Hold file(m_fileLock);
        std::lock_guard output(m_outputLock);
        m_startGate.Hold();
        if (m_speedLevel == 0 && !paused && !m_soundOff)
            m_startGate.Start(m_audio);
        m_voiceTime.Restart();
    }
    if (!StartThreads(paused))
        m_stopRequested = true;
}

void CMultiChannelPlayer::RestartSound() {
    if (!m_fileHasAudio)
        return;
    {
        std::lock_guard output(m_outputLock);
        m_startGate.Stop(m_audio);
        m_startGate.Hold();
        if (m_speedLevel == 0 && !m_paused && !m_soundOff)
            m_startGate.Start(m_audio);
        m_voiceTime.Restart();
    }
    plat::ReachTestPoint(kSeekSoundRestartedPoint);
    m_picturesFirst = true;
}

int32_t CMultiChannelPlayer::GetPos() const {
    const uint64_t current = m_currentTs;
    const uint64_t first = m_firstTs;
    return current > first ? int32_t((current - first) / 1000) : 0;
}

void CMultiChannelPlayer::SetFileEndMsg(HWND window, UINT message) {
    m_end.SetMessage(window, message);
}

void CMultiChannelPlayer::SetVolume(int32_t level) {
    std::lock_guard output(m_outputLock);
    m_audio.SetVolume(level);
}

int32_t CMultiChannelPlayer::GetVolume() {
    std::lock_guard output(m_outputLock);
    return m_audio.GetVolume();
}

void CMultiChannelPlayer::StopSound() {
    if (!m_fileHasAudio)
        return;
    {
        // The pacer takes the pacing over as for a recording without voice; the voice the audio
        // thread read for the sound is dropped. The pictures read with it go on by the clock from
        // the moment the sound reached, as after a stall: those due now at once (none while
        // paused: the resume takes the pause out of their time), the rest at their moments (the
        // pacer, or at the end of the data the audio thread's play-out). All at once, up to a
        // second of pictures read with voice stamped in batches was shown in a moment, and in a
        // recording's last second the end came that much early. The flag and the output change
        // in one step: a control that starts the sound from another thread comes wholly before
        // or after.
        Hold hold(m_fileLock);
        std::lock_guard output(m_outputLock);
        m_soundOff = true;
        m_soundDrives = false;
        plat::ReachTestPoint(kSoundMarkedOffPoint);
        m_startGate.Stop(m_audio);
        ReleaseAudioList();
        if (m_soundReached && !m_paused)
            ReleaseHeldVideo(SoundMomentNow() + 1, false);
    }
    WakePacerIdle();
    WakeThreads();
}

void CMultiChannelPlayer::PlaySound() {
    if (!m_fileHasAudio)
        return;
    if (!m_soundOff) {
        // The sound plays already: the voice queued for it is dropped.
        ReleaseAudioList();
        m_soundStalled = false;
    }
    StartSound();
}

BOOL CMultiChannelPlayer::DrawFileFrame(int32_t port, HDC dc, const POINT* at) {
    std::lock_guard api(m_apiLock);
    if (port < 1 || port > 4)
        return FALSE;
    return m_channel[port - 1].DrawToDC(dc, at);
}

BOOL CMultiChannelPlayer::CapturePicture(int32_t port, const wchar_t* path) {
    std::lock_guard api(m_apiLock);
    if (port < 1 || port > 4 || !path)
        return FALSE;
    return m_channel[port - 1].SaveSnapshot(path);
}

void CMultiChannelPlayer::RefreshPlay(int32_t port) {
    std::lock_guard api(m_apiLock);
    if (m_paused && port >= 1 && port <= 4)
        m_channel[port - 1].Redraw();
}

BOOL CMultiChannelPlayer::CopyFrameData(int32_t port, void* buffer, int32_t* length) {
    std::lock_guard api(m_apiLock);
    const int32_t slot = port - kFirstCopyPort;
    if (!buffer || !length || slot < 0 || slot >= 4 || !m_opened[slot])
        return FALSE;
    if (*length < kCopyBytes) {
        *length = kCopyBytes;
        return FALSE;
    }
    if (!m_channel[slot].CopyScaledRgb(static_cast<uint8_t*>(buffer), kCopyWidth, kCopyHeight))
        return FALSE;
    *length = kCopyBytes;
    return TRUE;
}

void CMultiChannelPlayer::SetAudioDataCallBack(QEL_AudioDataCallBack callback, void* user) {
    std::lock_guard lock(m_callbackLock);
    m_audioCallback = callback;
    m_audioUser = user;
}

void CMultiChannelPlayer::SetGPSDataCallBack(QEL_GPSDataCallBack callback, void* user) {
    std::lock_guard lock(m_callbackLock);
    m_gpsCallback = callback;
    m_gpsUser = user;
}

BOOL CMultiChannelPlayer::GetFileInfo(MediaFileInfoEx* out) {
    if (!out)
        return FALSE;
    std::lock_guard api(m_apiLock);
    *out = m_info;
    return TRUE;
}

} // namespace tosk
