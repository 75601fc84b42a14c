// A sync group plays several one-channel recordings of one event side by side on one clock.
//
// Each file gets a CSyncFilePlayer (reader + video channel on its own pane). Two threads drive
// playback: the pacer reads video at the frame rate and speed level (one tick every
// max(interval, 40) ms, several frames per tick when the interval is shorter, all but the last
// decoded without drawing), and the audio thread, at normal speed with an audible active file,
// lets the sound output's consumption set the pace instead. The clock file's frames set the
// group's clock; other files drop frames that are late against it. GPS frames become GpsRecord
// callbacks at most once a second; when playback ends by itself the end message is posted once,
// after every channel has shown the pictures read; when a file ends, the files still behind catch
// up with the latest moment read, so that every pane ends on the same moment. The pictures held
// after the last voice play out at the play's speed, a pause holds them, the voice left and the
// end message, and a seek made before the end message plays on from its position (the ending
// threads are made anew). When the end message may be posted is PlayEnd's to decide
// (decoder/common/PlayEnd.h): not after a stop, once per play, held by a pause, none while a seek
// plays on. Once the pacer has met the end of the data, the audio thread plays the voice handed
// over only at normal speed and otherwise ends too; at the end the sound output is held, so that
// no control plays what it still holds after the end message.
//
// At level 0 with an audible active file the pacer plays until it meets a voice frame of that
// file; from then on the sound drives, until the voice stops coming (a header that claims sound
// the file does not carry) and the pacing goes back to the pacer. Nothing reads a file ahead.
// While the sound drives, the pictures read with the voice wait in their files until the sound
// reaches their moment (with a voice frame of timestamp t written, those up to t, then those up
// to t plus what of it has played), so each is shown at its own time whatever the length of the
// voice frames. An output that consumes nothing for kSoundStallMs (one that has played nothing
// since it started: CAudioOutput::kStartWaitMs) hands the pacing to the clock until it consumes
// again; the next voice frame the pacer meets then hands the pacing back to the sound. While a
// channel decodes behind the sound (kChannelBacklog units queued) the audio thread reads nothing,
// so the voice waits for the pictures instead of running ahead of them. The first
// voice frame of a Play is written, and the sound output started, only once the pictures of its
// moment are on the screen (decoder/common/PicturesOnScreen.h).
//
// Stop from a callback (on the pacer or the audio thread) does not wait for its own thread: it
// asks both threads to end, and the stop is finished (threads joined, files closed, group reset)
// by the thread that ran the callback once the callback has returned, or by the next Stop, Play,
// AddFile or Destroy from another thread, whichever comes first. While a thread runs, it keeps
// its group alive, so Destroy from a callback is safe too.
//
// Locks: the file lock guards the file list and every read of the files (the threads' reads,
// seeks and clock changes from the caller); the audio frame list is a locked queue; the
// output lock guards the sound output; the notify lock guards the callback and the stop flag's
// transition. Flags read across threads are atomics. Pacing and the GPS throttle
// run on the platform clock.
#pragma once

#include "decoder/common/CAudioOutput.h"
#include "decoder/common/MediaFormat.h"
#include "decoder/common/MemUnit.h"
#include "decoder/common/PicturesOnScreen.h"
#include "decoder/common/PlayEnd.h"
#include "decoder/common/SoundMoment.h"
#include "decoder/common/UnitQueue.h"
#include "decoder/common/VoiceDecoder.h"
#include "decoder/common/VoiceTimeLine.h"
#include "decoder/qeldecoder/CSyncFilePlayer.h"

#include "foundations/LockSection.h"

#include <platform/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// The GPS callback: (0, record, 35, user); the record is valid only during the call. Runs on
// the group's pacer or audio thread; it may stop or destroy its own group (see above).
using GpsDataCallback = void(CALLBACK*)(int32_t reserved, const uint8_t* record, int32_t length,
                                        void* user);

class CSyncGroup : public std::enable_shared_from_this<CSyncGroup> {
public:
    // The pacer's tick never gets shorter than this; faster speeds read more frames per tick.
    static constexpr uint32_t kMinTickMs = 40;
    // At most one GPS callback per this many ms.
    static constexpr uint32_t kGpsIntervalMs = 1000;

    CSyncGroup();
    // Stops the group first: no thread outlives it.
    ~CSyncGroup();
    CSyncGroup(const CSyncGroup&) = delete;
    CSyncGroup& operator=(const CSyncGroup&) = delete;

    // 1-based index of the new file, 0 when the path does not exist or cannot be opened.
    int32_t AddFile(const wchar_t* path, HWND pane, const VideoMargins* margins,
                    MediaFileInfo* info);
    // That file becomes the clock file and, with audio, the sound source. Indexes outside
    // 1..FileCount are ignored.
    void SetActive(int32_t index);
    int32_t GetDuration();
    void SetVolume(int32_t level);
    int32_t GetVolume();
    void SetKeyFramesOnly(BOOL on);
    // FALSE without files, when already playing, or when the threads cannot be made.
    BOOL Play();
    void Pause();
    void Resume();
    // Joins the threads, closes and deletes every file player and resets the group (end
    // message and GPS callback included).
    void Stop();
    int32_t GetPos();
    void SetPos(int32_t second);
    int32_t GetSpeed() const { return m_speedLevel.load(); }
    void SetSpeed(int32_t level);
    void SetGpsCallback(GpsDataCallback callback, void* user);
    void SetEndMessage(HWND window, UINT message);
    // While paused, redraws the pane of that file.
    void RefreshPlay(int32_t index);

    // ---- For the file players (called under the file lock) ----------------------------------
    // A timestamp of a file that is not the clock file is late when it is at least one base
    // interval behind the clock.
    bool IsLate(uint64_t timestamp) const;
    void SetClockTs(uint64_t timestamp) { m_clock.store(timestamp); }
    int32_t ActiveIndex() const { return m_activeIndex.load(); }
    int32_t SpeedLevel() const { return m_speedLevel.load(); }
    // The group owns the unit from here on.
    void QueueAudio(CxMemUnit* unit);
    // A voice frame of the active file: queued, and the sound sets the pace from here.
    // `shownMs`: the timestamp of the active file's last picture: the pictures went on without
    // the voice up to there, and its sound follows on from there.
    void HandOverToSound(CxMemUnit* voice, uint64_t shownMs);
    // Voice is queued or its sound is being played: the pictures held go with it.
    bool VoiceSounding() {
        return m_voiceSounding ||
               (QueuedAudioUnits() > 0 && m_speedLevel == 0 && !m_soundStalled && !m_paused);
    }
    // Where the pictures stand once the voice has stopped: the moment the sound reached and the
    // time since; 0 before any sound of this play.
    uint64_t SoundMomentNow() const { return m_soundReached ? SoundMomentSince() : 0; }
    // The active file's voice read up to `lastRead` does not reach the time the sound will have
    // reached after another frame (VoiceTimeLine::ReadFallsShort): it reads on.
    bool VoiceReadFallsShort(const SoundMoment& lastRead);
    // The active file's voice stopped coming: the pacer sets the pace from here.
    void HandBackToPacer();
    // Parses a GPS frame into the last record and decides whether it is reported.
    void OnGpsUnit(const CxMemUnit* unit);
    static void ReleaseUnit(CxMemUnit* unit);

    // ---- State, for tests ---------------------------------------------------------------------
    int32_t FileCount();
    uint32_t FrameIntervalMs() const { return m_frameInterval.load(); }
    uint32_t BaseIntervalMs() const { return m_baseInterval.load(); }
    uint64_t ClockTs() const { return m_clock.load(); }
    bool IsPaused() const { return m_paused.load(); }
    bool IsPlaying() const { return m_playing.load(); }
    bool ActiveHasAudio() const { return m_activeHasAudio.load(); }
    bool AudioOutputPlaying() const { return m_audio.IsPlaying(); }
    bool SoundDrives() const { return m_soundDrives.load(); }
    // The output stopped consuming what was written: the pacer plays on by the clock, without
    // sound, until the output consumes again or the next Play, seek, SetActive or Resume.
    bool SoundStalled() const { return m_soundStalled.load(); }
    // Milliseconds of the clock without any sound consumed, while sound waits to be played,
    // after which the output counts as stalled.
    static constexpr DWORD kSoundStallMs = 200;
    // A channel holding this many units decodes behind the sound: the audio thread reads no
    // further until it has caught up.
    static constexpr uint32_t kChannelBacklog = 2;
    size_t QueuedAudioUnits();
    CSyncFilePlayer* File(int32_t index);

private:
    static DWORD WINAPI PacerMain(LPVOID self);
    static DWORD WINAPI AudioMain(LPVOID self);
    void PacerLoop();
    void AudioLoop();
    // Plays the audio list one frame at a time until it runs dry or the mode changes; one frame
    // only with `oneFrame`.
    void PlayAudioList(bool oneFrame);
    BOOL ReadAll(uint32_t n);
    // FALSE once a file has ended (the caller has the others catch up).
    BOOL PrefillAll();
    // A file has ended: the others catch up with the latest moment read (under the file lock).
    void CatchUpAll(BOOL keyFramesOnly);
    void DeliverGps();
    // At the end of the data: waits until every channel has shown what was read (or a stop
    // comes), so that a stop on the end message loses no picture.
    void WaitForPictures();
    // The play's sound is over: the output stops, and no control starts it again (what its ring
    // still holds is never heard after the end); a Play or a seek starts the sound afresh.
    void HoldSound();
    void StartSound();
    void StopSound();
    bool SoundAhead();
    // Voice written to the playing output and not heard yet (none when it stalled).
    bool VoiceToHear();
    uint64_t SoundPlayed();
    // Waits until at most 20 ms of the sound written are left to play, handing over every file's
    // held pictures of the moments played; false when the output consumed nothing for
    // kSoundStallMs.
    bool WaitForSound(const SoundMoment& moment);
    // At the end of the data: the pictures still held after the last voice go to their channels
    // at their own pace (the platform clock), from the moment the sound reached; returns once
    // the last one's time is over, the recording's end.
    void PlayOutHeld();
    uint64_t SoundMomentSince() const;
    // While a channel decodes behind the sound: waits until a channel has caught up (or a stop);
    // false at once when none is behind.
    bool WaitForChannels();
    // Before the first sound of a Play: hands every file's held pictures up to the moment of
    // `voice` to their channels and waits until they are on the screen.
    void ShowPicturesOf(const CxMemUnit* voice);
    // The primed output starts. Output lock held.
    void OpenStartGate();
    // After a seek the sound starts afresh with the new position's first pictures, as at Play:
    // nothing written before the seek is heard, and the first voice written is heard at once.
    // Called under the file lock, in the step that begins the seek's round of the sound: a voice
    // frame handed over before the audio thread knows of the restart went to the stopped output,
    // which counts what it is given as played at once (the rest of a recording ran out unheard
    // in a moment while a sound server stood still). Lock order: file, then output.
    void RestartSound();
    // The output stalled while the audio thread played voice taken in sound round `round`: the
    // pacer plays on by the clock. Nothing is done when a seek or a change of the active file has
    // begun a new round since: it cleared the stall for the sound it starts afresh, and a stall
    // set again after that would keep the restarted output held with no voice handed to it.
    void FallBackToClock(uint64_t round);
    // The stalled output consumes again: the next voice frame the pacer meets goes to the sound.
    void TakeSoundBack();
    // Sets one of the threads' events (a control's wake-up).
    void Wake(HANDLE event);
    void Reset();
    // The stop request without the joins: flags, wake-ups, releasing a waiting audio thread.
    void RequestStop();
    // Joins the threads (not the calling one) and closes their handles.
    void JoinThreads();
    // Makes and starts the threads of a play; paused: they start paused (a play made anew by a
    // seek in its last moments). Under the control lock.
    bool StartThreads(bool paused);
    // After a seek made as the last pictures and voice played out: the ending threads are joined
    // and made anew, so that the play goes on from the new position.
    void PlayOn();
    // At the end of the data: waits until the voice written has been heard, a pause included.
    void DrainVoice();
    // The whole stop, under the control lock; never waits for the calling thread. Returns the
    // threads' hold on the group, to be dropped after the lock.
    std::shared_ptr<CSyncGroup> StopLocked();
    // Run last by each thread: finishes a stop asked for by a callback.
    void FinishPendingStop();
    bool OnOwnThread() const;

    std::recursive_mutex m_controlLock; // Play, Stop and AddFile against each other
    CLockSection m_filesLock;
    std::vector<std::unique_ptr<CSyncFilePlayer>> m_files;
    int32_t m_fileCount = 0;

    HANDLE m_pacerThread = nullptr;
    HANDLE m_audioThread = nullptr;
    std::atomic<DWORD> m_pacerId{0};
    std::atomic<DWORD> m_audioId{0};
    std::atomic<bool> m_stopPending{false};  // asked for by a callback, not finished yet
    std::shared_ptr<CSyncGroup> m_keepAlive; // the threads' hold on the group while they run
    // The threads' events, made with the group and closed with it (controls set them without a
    // lock against Stop).
    HANDLE m_pacerEvent = nullptr;   // the pacer's tick wait, cut short by Stop
    HANDLE m_modeEvent = nullptr;    // wakes the idle pacer when the mode changes
    HANDLE m_audioWake = nullptr;    // wakes the idle audio thread when the mode changes
    HANDLE m_channelsIdle = nullptr; // a channel finished its queue

    std::atomic<uint64_t> m_clock{0};
    std::atomic<bool> m_playing{false};
    std::atomic<bool> m_audioRunning{false};
    std::atomic<bool> m_pacerRunning{false};
    std::atomic<bool> m_stopRequested{true};
    std::atomic<bool> m_atEnd{false}; // the play's reads met the end of the data; file lock
    // The pacer met the end of the data: the audio thread plays what voice it was handed, at
    // normal speed, and ends too.
    std::atomic<bool> m_pacerEnded{false};
    std::atomic<int32_t> m_speedLevel{0};
    std::atomic<uint32_t> m_frameInterval{40};
    std::atomic<uint32_t> m_baseInterval{40};
    std::atomic<bool> m_activeHasAudio{false};
    std::atomic<bool> m_soundDrives{false}; // the audio thread paces playback
    std::atomic<bool> m_soundStalled{false};
    std::atomic<bool> m_picturesFirst{false}; // the first sound of this Play waits for pictures
    bool m_priming = false;  // the audio thread writes the first frames ahead of the start
    bool m_heldBack = false; // the last read stopped for a channel behind; audio thread
    std::atomic<uint64_t> m_stalledAt{0}; // the output's PlayedBytes when it stalled
    uint64_t m_soundReached = 0;          // the moment the sound released pictures up to; file lock
    std::atomic<bool> m_voiceSounding{false}; // the audio thread plays a voice frame taken
    DWORD m_soundReachedTick = 0;             // when the sound reached m_soundReached; file lock
    std::atomic<DWORD> m_pausedTick{0};       // when the last Pause came
    // The sound's round: a seek or a change of the active file begins a new one (file lock).
    std::atomic<uint64_t> m_soundRound{0};
    std::atomic<int32_t> m_activeIndex{1};
    std::atomic<bool> m_paused{false};
    std::atomic<bool> m_keyFramesOnly{false};

    std::mutex m_outputLock;
    CAudioOutput m_audio;
    CSoundStartGate m_startGate; // under the output lock
    int32_t m_volumeLevel = -1;  // last SetVolume level, applied again when the output is made
    CUnitQueue m_audioUnits;
    VoiceDecoderState m_voice;
    // Where the voice played ends on the recording's time line; under the output lock, as the
    // voice decoder's state.
    VoiceTimeLine m_voiceTime;

    PlayEnd m_end; // whether and when the end message is posted

    std::mutex m_notifyLock;
    GpsDataCallback m_gpsCallback = nullptr;
    void* m_gpsUser = nullptr;
    GpsRecord m_lastGps{};
    DWORD m_lastGpsParseTick = 0;
    DWORD m_lastGpsSentTick = 0;
    bool m_gpsPending = false;
    GpsRecord m_pendingGps{};
};
