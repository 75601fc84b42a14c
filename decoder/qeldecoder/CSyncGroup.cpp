#include "decoder/qeldecoder/CSyncGroup.h"

#include "decoder/common/TestPoints.h"

#include <platform/clock.h>
#include <platform/files.h>
#include <platform/sync.h>
#include <platform/test_point.h>
#include <platform/user.h>

#include <algorithm>
#include <cstring>

namespace {

// An interval never reaches 0: it divides the pacer's tick.
uint32_t UsableInterval(uint32_t interval) {
    return std::max<uint32_t>(interval, 1);
}

} // namespace

CSyncGroup::CSyncGroup() {
    // The threads' events live as long as the group: the controls that wake the threads take no
    // lock against Stop, and one that read an event as another thread stopped the group set an
    // event that was gone.
    m_pacerEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    m_modeEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    m_audioWake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // Manual reset: both threads may wait for the pictures at the end, and a stop frees both.
    m_channelsIdle = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    Reset();
}

CSyncGroup::~CSyncGroup() {
    Stop();
    for (HANDLE* e : {&m_pacerEvent, &m_modeEvent, &m_audioWake, &m_channelsIdle}) {
        if (*e)
            CloseHandle(*e);
        *e = nullptr;
    }
}

void CSyncGroup::Wake(HANDLE event) {
    plat::ReachTestPoint(kWakingThreadsPoint);
    if (event)
        SetEvent(event);
}

void CSyncGroup::ReleaseUnit(CxMemUnit* unit) {
    if (!unit)
        return;
    if (CMemUnitPool* pool = CMemUnitPool::Get())
        pool->Release(&unit);
    else
        delete unit;
}

void CSyncGroup::Reset() {
    {
        std::lock_guard<std::mutex> lock(m_notifyLock);
        m_gpsCallback = nullptr;
        m_gpsUser = nullptr;
        m_lastGps = GpsRecord{};
        m_lastGpsParseTick = 0;
        m_lastGpsSentTick = 0;
        m_gpsPending = false;
        m_stopRequested = true;
    }
    m_end.SetMessage(nullptr, 0);
    {
        CScopedSectionLock lock(&m_filesLock);
        m_fileCount = 0;
    }
    m_keyFramesOnly = false;
    m_paused = false;
    m_activeIndex = 1;
    m_baseInterval = 40;
    m_frameInterval = 40;
    m_playing = false;
    m_audioRunning = false;
    m_pacerRunning = false;
    m_activeHasAudio = false;
    m_soundDrives = false;
    m_soundStalled = false;
    m_picturesFirst = false;
    m_speedLevel = 0;
    m_clock = 0;
    m_soundReached = 0;
    m_pacerId = 0;
    m_audioId = 0;
    m_stopPending = false;
    // The next recording's voice is decoded from the start: a state left by the one before
    // decodes its first frames into clipped noise (a click).
    m_voice = VoiceDecoderState();
}

// ---- Files ------------------------------------------------------------------------------------

int32_t CSyncGroup::AddFile(const wchar_t* path, HWND pane, const VideoMargins* margins,
                            MediaFileInfo* info) {
    std::unique_lock control(m_controlLock);
    std::shared_ptr<CSyncGroup> threadsHold = m_stopPending ? StopLocked() : nullptr;
    if (!path || !margins || !PathFileExistsW(path))
        return 0;
    int32_t index = 0;
    {
        CScopedSectionLock lock(&m_filesLock);
        index = m_fileCount + 1;
    }
    auto player = std::make_unique<CSyncFilePlayer>(this, index);
    if (!player->Open(path, pane, margins, info))
        return 0;
    CScopedSectionLock lock(&m_filesLock);
    m_fileCount = index;
    if (!m_activeHasAudio && player->HasAudio()) {
        // The first file with sound is the sound source and the clock file.
        m_activeHasAudio = true;
        m_activeIndex = index;
        for (auto& f : m_files)
            f->SetClock(FALSE);
        player->SetClock(TRUE);
    }
    m_files.push_back(std::move(player));
    return index;
}

int32_t CSyncGroup::FileCount() {
    CScopedSectionLock lock(&m_filesLock);
    return m_fileCount;
}

CSyncFilePlayer* CSyncGroup::File(int32_t index) {
    CScopedSectionLock lock(&m_filesLock);
    for (auto& f : m_files)
        if (f->Index() == index)
            return f.get();
    return nullptr;
}

void CSyncGroup::SetActive(int32_t index) {
    bool hasAudio = false;
    bool sameVoice = false;
    {
        CScopedSectionLock lock(&m_filesLock);
        if (index < 1 || index > m_fileCount)
            return;
        CSyncFilePlayer* active = nullptr;
        for (auto& f : m_files) {
            f->SetClock(f->Index() == index ? TRUE : FALSE);
            if (f->Index() == index)
                active = f.get();
        }
        if (!active)
            return;
        m_clock = active->CurrentTs();
        hasAudio = active->HasAudio() != FALSE;
        // The file whose voice already sets the pace stays the sound source: its voice plays on
        // where it is. Taken up afresh, the rest of a batch of voice frames on one stamp went
        // back to that stamp, and the pictures with it (a player sets its first pane active as
        // Play starts, which on a busy machine comes after the first voice was written).
        sameVoice = hasAudio && m_activeHasAudio && m_activeIndex == index && !m_soundStalled;
        m_activeHasAudio = hasAudio;
        m_activeIndex = hasAudio ? index : 0;
        if (!sameVoice) {
            // The pacer plays until it meets the new file's voice.
            m_soundDrives = false;
            m_soundStalled = false;
            ++m_soundRound;
        }
    }
    if (sameVoice) {
        std::lock_guard<std::mutex> lock(m_outputLock);
        m_startGate.Start(m_audio);
    } else if (hasAudio) {
        StartSound();
    } else {
        StopSound();
    }
    Wake(m_modeEvent);
    Wake(m_audioWake);
}

int32_t CSyncGroup::GetDuration() {
    CScopedSectionLock lock(&m_filesLock);
    return m_files.empty() ? 0 : m_files.front()->Duration();
}

int32_t CSyncGroup::GetPos() {
    CScopedSectionLock lock(&m_filesLock);
    return m_files.empty() ? 0 : m_files.front()->Position();
}

void CSyncGroup::RefreshPlay(int32_t index) {
    if (!m_paused)
        return;
    CScopedSectionLock lock(&m_filesLock);
    for (auto& f : m_files)
        if (f->Index() == index)
            f->Redraw();
}

void CSyncGroup::SetKeyFramesOnly(BOOL on) {
    m_keyFramesOnly = on != FALSE;
}

void CSyncGroup::SetPos(int32_t second) {
    bool ok = true;
    bool playOn = false;
    {
        // The threads read the same files: a seek happens between two of their reads.
        CScopedSectionLock lock(&m_filesLock);
        // The data has ended and the last pictures and voice play out: the play goes on from the
        // new position instead of ending (unless its end message has been posted). A seek from a
        // callback, on a thread that cannot be made anew, leaves the end as it is.
        playOn = m_atEnd && m_playing && !m_stopRequested && !OnOwnThread() && m_end.SeekPlaysOn();
        // The new round of the sound begins with none of the voice read before.
        m_audioUnits.Clear();
        // Frames after a seek are measured against the clock file's new position, not the old.
        m_clock = 0;
        m_soundReached = 0;
        m_soundDrives = false;
        m_soundStalled = false;
        ++m_soundRound;
        const uint32_t at = second > 0 ? uint32_t(second) : 0;
        for (auto& f : m_files) {
            if (!f->Seek(at)) {
                ok = false;
                break;
            }
        }
        // In the same step: the pacer hands the new position's voice over only once the sound
        // waits for it afresh.
        RestartSound();
    }
    // The pacer may be waiting for the sound to hand the pacing back: after a seek it reads
    // again itself until it meets the active file's voice.
    Wake(m_modeEvent);
    if (!ok)
        Resume();
    if (playOn)
        PlayOn();
}

// ---- Sound ------------------------------------------------------------------------------------

void CSyncGroup::RestartSound() {
    if (!m_playing)
        return;
    {
        std::lock_guard<std::mutex> lock(m_outputLock);
        m_startGate.Stop(m_audio);
        m_startGate.Hold();
        if (m_speedLevel == 0 && !m_paused)
            m_startGate.Start(m_audio);
        m_voiceTime.Restart();
    }
    plat::ReachTestPoint(kSeekSoundRestartedPoint);
    m_picturesFirst = true;
}

void CSyncGroup::StartSound() {
    std::lock_guard<std::mutex> lock(m_outputLock);
    // A play or another file: the voice's time line starts with its first frame.
    m_voiceTime.Restart();
    // Sound plays only at normal speed, and a pause holds it.
    if (m_speedLevel == 0 && !m_paused)
        m_startGate.Start(m_audio);
}

void CSyncGroup::StopSound() {
    std::lock_guard<std::mutex> lock(m_outputLock);
    m_startGate.Stop(m_audio);
}

bool CSyncGroup::VoiceToHear() {
    std::lock_guard<std::mutex> lock(m_outputLock);
    return m_audio.IsPlaying() && !m_soundStalled && m_audio.HeardBytes() < m_audio.WrittenBytes();
}

bool CSyncGroup::SoundAhead() {
    std::lock_guard<std::mutex> lock(m_outputLock);
    return m_audio.AheadOfPlay();
}

void CSyncGroup::SetVolume(int32_t level) {
    std::lock_guard<std::mutex> lock(m_outputLock);
    m_volumeLevel = std::clamp(level, 0, 100);
    m_audio.SetVolume(m_volumeLevel);
}

int32_t CSyncGroup::GetVolume() {
    std::lock_guard<std::mutex> lock(m_outputLock);
    return m_audio.GetVolume();
}

void CSyncGroup::QueueAudio(CxMemUnit* unit) {
    m_audioUnits.Push(unit);
}

bool CSyncGroup::VoiceReadFallsShort(const SoundMoment& lastRead) {
    std::lock_guard<std::mutex> lock(m_outputLock);
    return m_voiceTime.ReadFallsShort(lastRead.stamp, lastRead.lengthMs);
}

void CSyncGroup::HandOverToSound(CxMemUnit* voice, uint64_t shownMs) {
    {
        // The pictures went on without the voice up to `shownMs`: its sound follows on from
        // there, after the silence up to its moment.
        std::lock_guard<std::mutex> lock(m_outputLock);
        // Where the pictures went on from the sound's last moment: later by the time since
        // then, up to the next picture.
        const uint64_t now = m_soundReached ? std::clamp<uint64_t>(SoundMomentNow(), shownMs,
                                                                   shownMs + m_baseInterval - 1)
                                            : shownMs;
        m_voiceTime.ContinueFrom(
            uint64_t(std::max<int64_t>(int64_t(now) + m_audio.WriteLeadMs(), 0)));
    }
    QueueAudio(voice);
    m_soundDrives = true;
    Wake(m_audioWake);
}

void CSyncGroup::HandBackToPacer() {
    m_soundDrives = false;
    Wake(m_modeEvent);
}

size_t CSyncGroup::QueuedAudioUnits() {
    return m_audioUnits.Count();
}

// ---- Speed, pause -----------------------------------------------------------------------------

// Each control changes its flag and the output in one step under the output lock: a control of
// another thread comes wholly before or after it, and never leaves the output stopped while the
// group plays (a Resume between a Pause's flag and its stop of the output did).

void CSyncGroup::SetSpeed(int32_t level) {
    {
        // The pictures held go at the new speed's pace, not from the sound's last moment.
        CScopedSectionLock files(&m_filesLock);
        m_soundReached = 0;
    }
    {
        std::lock_guard<std::mutex> lock(m_outputLock);
        // Another speed moves the pictures on without the voice: the sound starts afresh from
        // where they are, without the voice read before.
        if (level != m_speedLevel) {
            m_voiceTime.Restart();
            m_audioUnits.Clear();
        }
        m_speedLevel = level;
        m_frameInterval = UsableInterval(
            FrameIntervalForSpeed(m_baseInterval.load(), level, m_frameInterval.load()));
        // A pause holds the sound at normal speed too.
        if (level == 0 && !m_paused)
            m_startGate.Start(m_audio);
        else
            m_startGate.Stop(m_audio);
    }
    Wake(m_modeEvent);
    Wake(m_audioWake);
}

void CSyncGroup::Pause() {
    std::lock_guard<std::mutex> lock(m_outputLock);
    if (!m_paused)
        m_pausedTick = GetTickCount();
    m_paused = true;
    m_end.Pause();
    plat::ReachTestPoint(kPauseMarkedPoint);
    m_startGate.Stop(m_audio);
}

void CSyncGroup::Resume() {
    {
        // The pictures that go on from the sound's last moment do not count the pause.
        CScopedSectionLock files(&m_filesLock);
        if (m_paused && m_soundReached)
            m_soundReachedTick =
                ReachedTickAfterPause(m_soundReachedTick, m_pausedTick, GetTickCount());
    }
    {
        std::lock_guard<std::mutex> lock(m_outputLock);
        m_paused = false;
        m_soundStalled = false;
        // Sound plays only at normal speed: at another, what the output still holds would be
        // heard without its pictures.
        if (m_speedLevel == 0)
            m_startGate.Start(m_audio);
    }
    m_end.Resume();
    Wake(m_audioWake);
}

// ---- Callbacks and the end message -------------------------------------------------------------

void CSyncGroup::SetGpsCallback(GpsDataCallback callback, void* user) {
    std::lock_guard<std::mutex> lock(m_notifyLock);
    m_gpsCallback = callback;
    m_gpsUser = user;
}

void CSyncGroup::SetEndMessage(HWND window, UINT message) {
    m_end.SetMessage(window, message);
}

bool CSyncGroup::IsLate(uint64_t timestamp) const {
    const uint64_t clock = m_clock.load();
    return timestamp < clock && clock - timestamp >= m_baseInterval.load();
}

void CSyncGroup::OnGpsUnit(const CxMemUnit* unit) {
    if (!unit || unit->GetLength() < int32_t(kMediaFrameHeaderSize))
        return;
    const MediaFrameHeader header = LoadRecord<MediaFrameHeader>(unit->GetData());
    const size_t held = size_t(unit->GetLength()) - kMediaFrameHeaderSize;
    GpsRecord record{};
    ParseGpsPayload(unit->GetData() + kMediaFrameHeaderSize,
                    std::min<size_t>(header.PayloadLength, held), &record);
    const DWORD now = GetTickCount();
    std::lock_guard<std::mutex> lock(m_notifyLock);
    m_lastGps = record;
    m_lastGpsParseTick = now;
    if (m_gpsCallback && m_lastGpsSentTick != m_lastGpsParseTick &&
        now - m_lastGpsSentTick >= kGpsIntervalMs) {
        m_pendingGps = m_lastGps;
        m_gpsPending = true;
        m_lastGpsSentTick = m_lastGpsParseTick;
    }
}

void CSyncGroup::DeliverGps() {
    GpsDataCallback callback = nullptr;
    void* user = nullptr;
    GpsRecord record{};
    {
        std::lock_guard<std::mutex> lock(m_notifyLock);
        if (!m_gpsPending)
            return;
        m_gpsPending = false;
        callback = m_gpsCallback;
        user = m_gpsUser;
        record = m_pendingGps;
    }
    // Called without any of the group's locks held.
    if (callback)
        callback(0, reinterpret_cast<const uint8_t*>(&record), int32_t(sizeof record), user);
}

void CSyncGroup::WaitForPictures() {
    while (!m_stopRequested) {
        // Reset before looking: a channel that finishes after the look sets it again.
        ResetEvent(m_channelsIdle);
        if (m_stopRequested)
            return;
        bool busy = false;
        {
            CScopedSectionLock lock(&m_filesLock);
            for (auto& f : m_files)
                busy = busy || f->Channel().Busy();
        }
        if (!busy)
            return;
        // A channel that finishes its queue, or a stop, sets the event.
        WaitForSingleObject(m_channelsIdle, INFINITE);
    }
}

void CSyncGroup::DrainVoice() {
    // A pause stops the output with voice still to be heard: it is heard after the resume.
    // Another speed drops the voice.
    while (!m_stopRequested && m_speedLevel == 0) {
        if (m_paused) {
            WaitForSingleObject(m_audioWake, m_baseInterval.load());
            continue;
        }
        m_audio.Drain();
        if (!m_paused)
            return;
    }
}

void CSyncGroup::HoldSound() {
    std::lock_guard<std::mutex> lock(m_outputLock);
    m_startGate.Stop(m_audio);
    m_startGate.Hold();
}

// ---- Play and stop ----------------------------------------------------------------------------

BOOL CSyncGroup::Play() {
    std::unique_lock control(m_controlLock);
    std::shared_ptr<CSyncGroup> threadsHold = m_stopPending ? StopLocked() : nullptr;
    if (m_playing)
        return FALSE;
    uint32_t base = 40;
    {
        CScopedSectionLock lock(&m_filesLock);
        if (m_files.empty())
            return FALSE;
        base = UsableInterval(m_files.front()->FrameInterval());
        if (!m_activeHasAudio)
            for (auto& f : m_files)
                f->SetClock(f == m_files.front() ? TRUE : FALSE);
    }
    {
        std::lock_guard<std::mutex> lock(m_outputLock);
        if (!m_audio.Init())
            return FALSE;
        if (m_volumeLevel >= 0)
            m_audio.SetVolume(m_volumeLevel);
        // The sound starts with the first voice frame, once its pictures are on the screen.
        m_startGate.Hold();
    }
    m_baseInterval = base;
    // A level set before Play applies to this file's interval.
    m_frameInterval = UsableInterval(FrameIntervalForSpeed(base, m_speedLevel.load(), base));
    return StartThreads(false) ? TRUE : FALSE;
}

bool CSyncGroup::StartThreads(bool paused) {
    if (!m_pacerEvent || !m_modeEvent || !m_audioWake || !m_channelsIdle)
        return false;
    // A wake-up left from the play before is no news for this one.
    for (HANDLE e : {m_pacerEvent, m_modeEvent, m_audioWake, m_channelsIdle})
        ResetEvent(e);
    {
        CScopedSectionLock lock(&m_filesLock);
        for (auto& f : m_files)
            f->Channel().SetIdleEvent(m_channelsIdle);
    }
    {
        std::lock_guard<std::mutex> lock(m_notifyLock);
        m_stopRequested = false;
    }
    m_end.Begin(paused);
    m_pacerEnded = false;
    m_audioRunning = true;
    m_pacerRunning = true;
    m_paused = paused;
    m_soundDrives = false;
    m_soundStalled = false;
    m_picturesFirst = true;
    m_priming = false;
    {
        CScopedSectionLock lock(&m_filesLock);
        m_soundReached = 0;
        m_atEnd = false;
    }
    DWORD pacerId = 0, audioId = 0;
    m_pacerThread =
        CreateThread(nullptr, 0, &CSyncGroup::PacerMain, this, CREATE_SUSPENDED, &pacerId);
    if (!m_pacerThread) {
        m_stopRequested = true;
        m_audioRunning = m_pacerRunning = false;
        return false;
    }
    m_audioThread =
        CreateThread(nullptr, 0, &CSyncGroup::AudioMain, this, CREATE_SUSPENDED, &audioId);
    if (!m_audioThread) {
        // A thread that was never resumed ends without running.
        m_stopRequested = true;
        m_audioRunning = m_pacerRunning = false;
        CloseHandle(m_pacerThread);
        m_pacerThread = nullptr;
        return false;
    }
    m_playing = true;
    m_pacerId = pacerId;
    m_audioId = audioId;
    // Null for a group that is not shared (tests of the engine).
    m_keepAlive = weak_from_this().lock();
    // A paused play's sound starts with its Resume. Before the threads run: the voice's time line
    // starts afresh ahead of their first voice frame, and the start is wanted before the audio
    // thread opens the start gate. After them, on a busy machine, the time line started afresh
    // in the middle of the first frames (a batch's rest went back to its stamp, the pictures
    // with it) and the primed output stayed stopped until this start came.
    if (m_activeHasAudio && m_speedLevel == 0 && !paused)
        StartSound();
    ResumeThread(m_pacerThread);
    ResumeThread(m_audioThread);
    return true;
}

void CSyncGroup::PlayOn() {
    std::shared_ptr<CSyncGroup> threadsHold; // dropped after the lock
    std::unique_lock control(m_controlLock);
    // A Stop or a stop asked for by a callback since has ended the play.
    {
        CScopedSectionLock files(&m_filesLock);
        if (!m_end.PlaysOn() || !m_playing || m_stopRequested || m_stopPending)
            return;
    }
    // The threads that were ending are made anew, as by Play, in the state the controls left:
    // paused or not, at the speed set.
    const bool paused = m_paused;
    RequestStop();
    JoinThreads();
    m_audioUnits.Clear();
    {
        std::lock_guard<std::mutex> lock(m_outputLock);
        m_startGate.Hold();
    }
    if (!StartThreads(paused))
        threadsHold = StopLocked();
}

void CSyncGroup::JoinThreads() {
    const DWORD self = GetCurrentThreadId();
    const DWORD ids[] = {m_pacerId.load(), m_audioId.load()};
    HANDLE* threads[] = {&m_pacerThread, &m_audioThread};
    for (int i = 0; i < 2; ++i) {
        if (*threads[i]) {
            // The thread that finishes a stop for its callback does not wait for itself.
            if (ids[i] != self)
                WaitForSingleObject(*threads[i], INFINITE);
            CloseHandle(*threads[i]);
            *threads[i] = nullptr;
        }
    }
}

bool CSyncGroup::OnOwnThread() const {
    const DWORD self = GetCurrentThreadId();
    return self == m_pacerId.load() || self == m_audioId.load();
}

void CSyncGroup::RequestStop() {
    {
        std::lock_guard<std::mutex> lock(m_notifyLock);
        m_stopRequested = true;
    }
    // Once the stop has been asked for, no end message of the play is posted.
    m_end.Stop();
    m_audioRunning = false;
    m_pacerRunning = false;
    m_paused = false;
    for (HANDLE e : {m_pacerEvent, m_modeEvent, m_audioWake, m_channelsIdle})
        if (e)
            SetEvent(e);
    {
        // Releases an audio thread that waits for a notification, without starting a paused
        // output: what its sink still queues is dropped unheard when the output goes.
        std::lock_guard<std::mutex> lock(m_outputLock);
        m_audio.Stop();
        m_audio.WakeWriter();
    }
}

void CSyncGroup::Stop() {
    if (OnOwnThread()) {
        // From a callback: this thread cannot wait for itself. It finishes the stop when the
        // callback has returned (FinishPendingStop).
        RequestStop();
        m_stopPending = true;
        return;
    }
    std::shared_ptr<CSyncGroup> threadsHold;
    std::unique_lock control(m_controlLock);
    threadsHold = StopLocked();
}

std::shared_ptr<CSyncGroup> CSyncGroup::StopLocked() {
    RequestStop();
    JoinThreads();
    m_audioUnits.Clear();
    {
        CScopedSectionLock lock(&m_filesLock);
        for (auto& f : m_files) {
            f->StopAll();
            f->Channel().SetIdleEvent(nullptr);
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_outputLock);
        m_audio.Release();
    }
    {
        CScopedSectionLock lock(&m_filesLock);
        m_files.clear();
    }
    Reset();
    return std::move(m_keepAlive);
}

void CSyncGroup::FinishPendingStop() {
    std::shared_ptr<CSyncGroup> threadsHold; // dropped last: the group may go with it
    std::unique_lock control(m_controlLock, std::try_to_lock);
    // Another thread that holds the lock is stopping (or about to): it finishes the stop.
    if (!control.owns_lock() || !m_stopPending)
        return;
    threadsHold = StopLocked();
}

// ---- Threads ----------------------------------------------------------------------------------

DWORD WINAPI CSyncGroup::PacerMain(LPVOID self) {
    auto* group = static_cast<CSyncGroup*>(self);
    group->PacerLoop();
    group->FinishPendingStop(); // last: the group may be gone afterwards
    return 0;
}

DWORD WINAPI CSyncGroup::AudioMain(LPVOID self) {
    auto* group = static_cast<CSyncGroup*>(self);
    group->AudioLoop();
    group->FinishPendingStop(); // last: the group may be gone afterwards
    return 0;
}

BOOL CSyncGroup::ReadAll(uint32_t n) {
    CScopedSectionLock lock(&m_filesLock);
    const BOOL keyFramesOnly = m_keyFramesOnly ? TRUE : FALSE;
    // At level 0 a voice frame of the active file hands the pacing over to the sound.
    const bool mayHandOver = m_activeHasAudio && m_speedLevel == 0;
    // A file that ends does not keep the others from their frames of this round: at the end of
    // the clock file the others catch up with its last picture.
    BOOL all = TRUE;
    for (auto& f : m_files)
        if (!f->ReadVideo(n, keyFramesOnly, mayHandOver))
            all = FALSE;
    if (!all) {
        CatchUpAll(keyFramesOnly);
        m_atEnd = true; // under the lock a seek takes
    }
    return all;
}

BOOL CSyncGroup::PrefillAll() {
    CScopedSectionLock lock(&m_filesLock);
    // The pacer took the pacing back (another active file, the voice stopped coming) since the
    // audio thread looked: it reads on until it meets the voice, the voice queued still plays.
    // Both reading would let the pacer meet the end while the voice read has yet to be heard.
    if (!m_soundDrives)
        return TRUE;
    // A channel that decodes behind the sound would show its pictures later and later: nothing
    // is read until it has caught up, and the voice waits for it (a short silence) instead. The
    // voice written ahead of the start is read regardless: nothing plays yet.
    m_heldBack = false;
    for (auto& f : m_files) {
        if (f->Channel().QueueCount() >= kChannelBacklog && !m_priming) {
            m_heldBack = true;
            return TRUE;
        }
    }
    // At the end the others catch up only once the voice read has played (AudioLoop): the
    // pictures held for it reach their channels with its sound.
    BOOL all = TRUE;
    for (auto& f : m_files)
        if (!f->AudioPrefill())
            all = FALSE;
    if (!all)
        m_atEnd = true; // under the lock a seek takes
    return all;
}

void CSyncGroup::CatchUpAll(BOOL keyFramesOnly) {
    uint64_t until = 0;
    for (auto& f : m_files)
        until = std::max(until, f->CurrentTs());
    for (auto& f : m_files)
        f->CatchUp(until, keyFramesOnly);
}

void CSyncGroup::PacerLoop() {
    if (FileCount() == 0) {
        m_pacerRunning = false;
        return;
    }
    DWORD due = GetTickCount(); // when this tick's read is due
    while (!m_stopRequested) {
        if (m_activeHasAudio && m_speedLevel == 0 && m_soundDrives) {
            // The audio thread drives; wait for a change of mode.
            WaitForSingleObject(m_modeEvent, INFINITE);
            // The pictures up to this moment went out with the sound (or the seek showed its
            // own): the pacer's first read is one tick later, when their channels have taken them.
            const uint32_t tick = std::max(UsableInterval(m_frameInterval.load()), kMinTickMs);
            due = GetTickCount() + tick;
            WaitForSingleObject(m_pacerEvent, tick);
            continue;
        }
        uint32_t tick = UsableInterval(m_frameInterval.load());
        uint32_t n = 1;
        if (tick < kMinTickMs) {
            n = (kMinTickMs + tick - 1) / tick;
            tick = kMinTickMs;
        }
        if (!m_paused) {
            const uint32_t count = m_speedLevel == 0 ? 1 : n;
            TakeSoundBack();
            if (!ReadAll(count))
                break;
            DeliverGps();
        }
        // Ticks keep to their own schedule, so a late wake-up costs no time; a pacer more than a
        // tick behind starts a new schedule instead of rushing.
        due += tick;
        const DWORD now = GetTickCount();
        if (int32_t(now - due) > int32_t(tick))
            due = now;
        WaitForSingleObject(m_pacerEvent, int32_t(due - now) > 0 ? due - now : 0);
    }
    DeliverGps();
    // The loop ends early only at the end of the data: whichever thread drove then posts, once.
    // Voice handed over on the way, being played, or written and not yet heard, is still heard:
    // the audio thread plays it (at normal speed) and posts the end. Otherwise the audio thread
    // ends too.
    m_pacerEnded = true;
    if (!m_stopRequested && m_audioRunning &&
        (QueuedAudioUnits() > 0 || m_voiceSounding || VoiceToHear())) {
        m_soundDrives = true;
        Wake(m_audioWake);
        m_pacerRunning = false;
        return;
    }
    Wake(m_audioWake);
    if (!m_stopRequested) {
        WaitForPictures();
        HoldSound();
        m_end.Post();
    }
    m_pacerRunning = false;
}

void CSyncGroup::PlayAudioList(bool oneFrame) {
    bool played = false;
    while (m_audioRunning && !(oneFrame && played && !m_priming)) {
        if (m_speedLevel != 0) {
            m_audioUnits.Clear();
            return;
        }
        if (m_paused || !m_activeHasAudio)
            return;
        // Read before the voice is taken: voice queued after a seek belongs to its round.
        const uint64_t round = m_soundRound;
        CxMemUnit* unit = m_audioUnits.Pop();
        if (!unit)
            break;
        // Until its sound is played the pacer leaves the pictures held to it.
        m_voiceSounding = true;
        struct Sounded {
            std::atomic<bool>& flag;
            ~Sounded() { flag = false; }
        } sounded{m_voiceSounding};
        // The voice is not heard before the first pictures are seen. It then starts with the
        // first frames written ahead (Prime), heard at once.
        if (m_picturesFirst.exchange(false)) {
            ShowPicturesOf(unit);
            std::lock_guard<std::mutex> lock(m_outputLock);
            m_audio.Prime();
            m_priming = true;
        }
        // The pictures of this frame's moment go to their channels as its sound plays.
        SoundMoment moment;
        VoicePlay fate = VoicePlay::kRefused;
        {
            std::lock_guard<std::mutex> lock(m_outputLock);
            fate = PlayAudioUnit(m_voice.Block, unit, &m_audio, nullptr, nullptr, &m_voiceTime);
            moment = SoundMoment::Of(unit, m_audio.WrittenBytes());
            // The pictures go with the voice: those of its moment (within a batch, after the
            // sound of the frames before it) as its sound plays.
            if (fate == VoicePlay::kPlayed)
                moment.timestamp = m_voiceTime.MomentMs();
            // The output starts once it holds enough, or all the voice there is.
            if (m_priming && (m_audio.Primed() || (m_audioUnits.Count() == 0 && !oneFrame)))
                OpenStartGate();
        }
        ReleaseUnit(unit);
        played = true;
        // Written ahead: the next frame too. Too late for its moment: nothing was written to
        // wait for, and its pictures go with the sound before it and the next frame's.
        if (m_priming || fate == VoicePlay::kLate)
            continue;
        // The output sets the pace: the next frame goes in once at most 20 ms of sound are left
        // to play.
        if (!WaitForSound(moment)) {
            FallBackToClock(round);
            return;
        }
    }
    // Voice written ahead of the start does not wait for more that a read did not bring.
    if (m_priming && !played) {
        std::lock_guard<std::mutex> lock(m_outputLock);
        OpenStartGate();
    }
    // A round without sound: while a channel decodes behind the sound, the voice waits for the
    // pictures, and goes on as soon as a channel has caught up (not a notification later, when
    // the sound written may have run out: a long frame's rest goes into the ring only while its
    // writer waits for it). Otherwise it still keeps the output's pace, so that video does not
    // run free.
    if (!played && m_audioRunning) {
        // A channel that caught up since the read was held back for it lets the voice go on at
        // once: a notification later, the sound written could have run out (a step of silence
        // on a machine whose decoders lag).
        if (!WaitForChannels() && !m_heldBack)
            m_audio.WaitNotification(kSoundStallMs);
    }
}

bool CSyncGroup::WaitForChannels() {
    // Reset before looking: a channel that finishes after the look sets it again.
    ResetEvent(m_channelsIdle);
    if (!m_audioRunning)
        return true;
    bool behind = false;
    {
        CScopedSectionLock lock(&m_filesLock);
        for (auto& f : m_files)
            behind = behind || f->Channel().QueueCount() >= kChannelBacklog;
    }
    if (!behind)
        return false;
    // A stop sets the event; a channel that never catches up is looked at again after a stall's
    // time, as the output would.
    WaitForSingleObject(m_channelsIdle, kSoundStallMs);
    return true;
}

void CSyncGroup::OpenStartGate() {
    m_priming = false;
    m_startGate.Open(m_audio);
}

uint64_t CSyncGroup::SoundPlayed() {
    std::lock_guard<std::mutex> lock(m_outputLock);
    return m_audio.PlayedBytes();
}

bool CSyncGroup::WaitForSound(const SoundMoment& moment) {
    return WaitForSoundMoment(
        m_audio, m_outputLock, moment, kSoundStallMs, [this] { return m_audioRunning.load(); },
        [this](uint64_t until) {
            CScopedSectionLock lock(&m_filesLock);
            for (auto& f : m_files)
                f->ReleaseHeld(until, false);
            if (until > m_soundReached) {
                m_soundReached = until;
                m_soundReachedTick = GetTickCount();
            }
        });
}

uint64_t CSyncGroup::SoundMomentSince() const {
    return m_soundReached + (GetTickCount() - m_soundReachedTick);
}

void CSyncGroup::PlayOutHeld() {
    const auto anyHeld = [this] {
        return std::any_of(m_files.begin(), m_files.end(), [](const auto& f) {
            uint64_t ts = 0;
            return f->HeldFront(&ts);
        });
    };
    {
        CScopedSectionLock lock(&m_filesLock);
        if (!m_soundReached) {
            uint64_t front = 0;
            bool any = false;
            for (auto& f : m_files) {
                uint64_t ts = 0;
                if (f->HeldFront(&ts)) {
                    front = any ? std::min(front, ts) : ts;
                    any = true;
                }
            }
            if (!any)
                return;
            m_soundReached = front;
            m_soundReachedTick = GetTickCount();
        }
    }
    // The platform clock paces them, as it paces the pacer, at the play's speed; a pause holds
    // them. The last picture is shown for its time too, as the sound's last frame is heard: the
    // recording ends when its time is over, for a picture's time at most once none is held.
    bool allOut = false;
    DWORD allOutTick = 0;
    while (m_audioRunning) {
        const DWORD step = std::max<uint32_t>(m_frameInterval / 2, 1);
        if (m_paused) {
            WaitForSingleObject(m_audioWake, step);
            continue;
        }
        {
            CScopedSectionLock lock(&m_filesLock);
            uint64_t last = 0; // the last picture read
            uint64_t front = 0;
            bool held = false;
            for (auto& f : m_files) {
                last = std::max(last, f->CurrentTs());
                uint64_t ts = 0;
                if (f->HeldFront(&ts)) {
                    front = held ? std::min(front, ts) : ts;
                    held = true;
                }
            }
            // Another speed starts the pictures' time afresh (SetSpeed): from the next picture
            // held, or the last one read.
            if (!m_soundReached) {
                m_soundReached = std::max<uint64_t>(held ? front : last, 1);
                m_soundReachedTick = GetTickCount();
            }
            // At level 0 the sound's moment and the time since; at other levels that time runs as
            // many times faster or slower as the pictures do.
            const uint64_t since = GetTickCount() - m_soundReachedTick;
            const uint64_t now =
                m_soundReached + since * m_baseInterval / UsableInterval(m_frameInterval);
            for (auto& f : m_files)
                f->ReleaseHeld(now + 1, false);
            if (!anyHeld()) {
                if (!allOut) {
                    allOut = true;
                    allOutTick = GetTickCount();
                }
                if (now >= last + m_baseInterval || GetTickCount() - allOutTick >= m_frameInterval)
                    return;
            }
        }
        WaitForSingleObject(m_audioWake, step);
    }
}

void CSyncGroup::ShowPicturesOf(const CxMemUnit* voice) {
    const uint64_t moment = FrameTimestamp(LoadRecord<MediaFrameHeader>(voice->GetData()));
    std::vector<CVideoChannel*> channels;
    {
        CScopedSectionLock lock(&m_filesLock);
        for (auto& f : m_files) {
            f->ReleaseHeld(moment + 1, false);
            channels.push_back(&f->Channel());
        }
    }
    // The channels live until Stop has joined this thread.
    WaitForPicturesOnScreen(channels, [this] { return m_audioRunning.load() && !m_paused; });
}

void CSyncGroup::FallBackToClock(uint64_t round) {
    const uint64_t stalledAt = SoundPlayed();
    // Under the lock a seek begins its round with: the stall is decided either before the seek,
    // which clears it, or not at all.
    CScopedSectionLock lock(&m_filesLock);
    if (m_soundRound != round)
        return;
    m_stalledAt = stalledAt;
    m_soundStalled = true;
    m_audioUnits.Clear();
    // The pictures held go on by the clock from the moment the sound reached, the time the
    // output stood still included: those due now at once, the pacer takes on the rest.
    if (const uint64_t now = SoundMomentNow())
        for (auto& f : m_files)
            f->ReleaseHeld(now + 1, false);
    HandBackToPacer();
}

void CSyncGroup::TakeSoundBack() {
    if (m_soundStalled && SoundPlayed() != m_stalledAt)
        m_soundStalled = false;
}

void CSyncGroup::AudioLoop() {
    while (!m_stopRequested) {
        // The voice queued when the pacer took over is still played, at its moments.
        const bool idle = m_speedLevel != 0 || m_paused || !m_activeHasAudio ||
                          (!m_soundDrives && QueuedAudioUnits() == 0);
        // Once the pacer has met the end of the data, nothing waits for another speed: the voice
        // it handed over plays at normal speed (a pause holds it), else the play ends.
        if (idle && m_pacerEnded && !m_paused)
            break;
        if (idle) {
            WaitForSingleObject(m_audioWake, INFINITE);
            continue;
        }
        // At the end of the data the voice already read is still played.
        const BOOL more = PrefillAll();
        DeliverGps();
        // One frame at a time while there is more: the next read tops the voice up before the
        // next frame plays, so that the pictures of its moment are held when its sound comes.
        PlayAudioList(more != FALSE);
        if (!more) {
            if (!m_stopRequested) {
                // The pictures after the last voice go on at their pace from the moment the
                // sound reached; then the others catch up with the group's last moment.
                PlayOutHeld();
                CScopedSectionLock lock(&m_filesLock);
                CatchUpAll(FALSE);
            }
            break;
        }
    }
    DeliverGps();
    DrainVoice();
    HoldSound();
    if (!m_stopRequested) {
        WaitForPictures();
        m_end.Post();
    }
    m_audioRunning = false;
}
