// CMultiChannelPlayer plays one recording that holds up to four channels in one file (versions
// 0x200 and 0x300): one video channel per recorded channel, each drawing into one of four windows,
// the sound of one chosen channel, GPS records to a callback, and a posted message at the end.
//
// Threads: Play starts a pacer and, when the file has sound, an audio thread. The pacer reads n
// video frames per channel per tick (tick = max(frame interval, 40 ms), n = how many intervals
// fit into it, all but the last decode-only; n = 1 at level 0); ticks keep their own schedule. At
// level 0 the sound drives from the moment the pacer meets a voice frame of the active channel: the
// audio thread then reads until two voice frames of that channel wait. The video read on the way
// waits beside them and goes to its channel when the sound reaches it: with a voice frame of
// timestamp t written, the pictures up to t, and then, as the output plays that frame, those up to
// t plus the milliseconds of it played, so that each picture is shown at its own time whatever
// the length of the voice frames. After each frame written the thread waits
// for notifications of the sound buffer until at most 20 ms of the sound written are left to play.
// When the active channel's voice stops coming (a channel without voice, a header that claims sound
// the file does not carry), the audio thread hands the pacing back to the pacer after a few video
// frames; nothing reads the file ahead. When the output stops consuming what was written (a
// stalled or lost sound server) for kSoundStallMs (a server that has not played anything since
// the output started: CAudioOutput::kStartWaitMs), the pacer plays on by the clock without sound
// until the output consumes again (the next voice frame it meets then hands the pacing back), or
// the next Play, seek, active port, PlaySound or Resume. Meanwhile the active channel's voice
// still goes to the audio callback, decoded but not written, so the callback gets every block of
// what is played whatever the output does. StopSound silences the voice until a control starts
// the sound again (Play, Resume, SetSpeed(0) and PlaySound): the recording plays on as one
// without voice (the pacer by the clock, the pictures read with the voice each at its moment from
// the one the sound reached, also in the last second, the voice frames dropped unheard and not
// handed to the audio data callback), also across seeks, pauses and speeds other than 0; the
// sound then starts afresh with the pictures of its moment, as after a seek. Each control changes
// its flags and the output in one step under the output lock (StopSound and the end of a
// StopSound under the file lock too), so that controls from two threads take effect one after the
// other, and wakes the threads after. The first voice frame of a Play is
// written, and the sound output started, only once the pictures of its moment are on the screen
// (decoder/common/PicturesOnScreen.h). Ticks wait on the platform clock, so
// tests drive them with a manual clock; otherwise the threads sleep until something changes: a
// pacer whose sound drives until the mode changes, an idle audio thread until a control or a
// hand-over wakes it, an audio thread that waits for the channels until a channel's queue runs
// empty.
//
// When the data ends, each channel's last picture is shown (never left decode-only), and the end
// message waits until the channels' queues are empty, so a close on the message loses nothing.
// The pictures held after the last voice play out at the play's speed (another speed starts
// their time afresh), a pause holds them, the voice left and the end message, and a seek made
// before the end message plays on from its position (the ending threads are made anew). When the
// end message may be posted is PlayEnd's to decide (decoder/common/PlayEnd.h): not after a stop,
// once per play, held by a pause, none while a seek plays on. At the end the sound output is
// held, so that no control plays what it still holds after the end message.
//
// A read for n frames per channel ends when every channel got its n frames or when a channel
// that already got them has another frame: that frame is kept for the next read, so a channel
// without frames (a dead camera) neither stalls the others nor makes one read drain the file.
//
// The file is read under one lock by whichever thread reads, including a seek from the caller's
// thread. A recorded channel whose window could not be opened (no window given) is read and
// paced like the others, its pictures dropped instead of shown: the position, the voice and the
// GPS records come without windows. Play, Stop and Close take the API
// lock, so one thread may close or release while another plays. Stop from a callback (on the
// pacer or the audio thread) does not wait for its own thread: the threads end when the callback
// returns, and the next Play, Stop or Close joins them. Stop and Close never wait for threads
// that were not started, and Stop releases an audio thread held by a stopped output. The output
// lock guards the sound buffer and its write cursor against the caller's sound controls. The
// threads' events live as long as the player: the controls that wake the threads take no lock
// against Close.
#pragma once

#include "decoder/toskdecoder/CMultiChannelFile.h"
#include "decoder/toskdecoder/CVideoChannel.h"
#include "decoder/toskdecoder/CxSyncObject.h"
#include "decoder/toskdecoder/TOSKDecoder.h"

#include "decoder/common/CAudioOutput.h"
#include "decoder/common/MediaFormat.h"
#include "decoder/common/MemUnit.h"
#include "decoder/common/PicturesOnScreen.h"
#include "decoder/common/PlayEnd.h"
#include "decoder/common/SoundMoment.h"
#include "decoder/common/VoiceDecoder.h"
#include "decoder/common/VoiceTimeLine.h"

#include <platform/sync.h>
#include <platform/types.h>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>

namespace tosk {

class CMultiChannelPlayer {
public:
    // The size of the picture CopyFrameData delivers.
    static constexpr int32_t kCopyWidth = 352;
    static constexpr int32_t kCopyHeight = 288;
    static constexpr int32_t kCopyBytes = kCopyWidth * kCopyHeight * 3;
    // CopyFrameData's ports: 65 to 68 name channels 1 to 4.
    static constexpr int32_t kFirstCopyPort = 65;
    // Stack size of the pacer and the audio thread.
    static constexpr size_t kThreadStack = 200000;
    // Video frames per open channel read without a voice frame of the active channel after which
    // the sound no longer drives (pictures within the last voice frame's time do not count).
    static constexpr uint32_t kVideoWithoutVoice = 3;
    // Milliseconds of the clock without any sound consumed, while sound waits to be played, after
    // which the output counts as stalled.
    static constexpr DWORD kSoundStallMs = 200;
    // Pictures per open channel that may wait for their moment; beyond that (voice whose
    // timestamps never reach the video's) the oldest go to their channels at once.
    static constexpr size_t kHeldPerChannel = 32;
    // A channel holding this many units decodes behind: the audio thread reads no further.
    static constexpr uint32_t kChannelBacklog = 3;

    CMultiChannelPlayer();
    // Closes the file (stopping the threads) first.
    ~CMultiChannelPlayer();
    CMultiChannelPlayer(const CMultiChannelPlayer&) = delete;
    CMultiChannelPlayer& operator=(const CMultiChannelPlayer&) = delete;

    // Opens a recording whose recorded channels draw, in channel order, into window1 to window4.
    // A file already open is closed first. FALSE for a file that is not a recording of version
    // 0x200 or 0x300 or has no frame rate. The threads start with Play.
    BOOL Open(const wchar_t* path, const VideoMargins* margins, HWND window1, HWND window2,
              HWND window3, HWND window4);
    // Stops, closes the file and the channels, and resets everything, including the end message
    // and the callbacks.
    void Close();
    bool IsOpen() const { return m_open.load(); }
    // Counts the files opened: a close asked for from a callback closes only the file it meant.
    uint64_t OpenGeneration() const { return m_generation.load(); }
    // Close, unless another file has been opened since `generation` was read.
    void CloseIfStill(uint64_t generation);
    // True on the pacer or the audio thread, i.e. inside a callback.
    bool OnOwnThread() const;
    // The stop request without the join, for a callback: the threads end once it has returned.
    void AskStop() { RequestStop(); }

    // n: 1-based among the recorded channels; other values are ignored.
    void SetActivePort(int32_t n);
    // Starts (or, after Stop or the end of the file, restarts) the threads, and a sound stopped
    // by StopSound. FALSE without a file or when a thread cannot be made.
    BOOL Play();
    // Ends and joins the threads; the file stays open.
    void Stop();
    void Pause();
    // Also starts a sound stopped by StopSound.
    void Resume();
    int32_t GetSpeed() const { return m_speedLevel.load(); }
    // Level 0 also starts a sound stopped by StopSound; other levels keep it stopped.
    void SetSpeed(int32_t level);
    BOOL SetPos(int32_t second);
    // Seconds played of the active channel.
    int32_t GetPos() const;
    void SetFileEndMsg(HWND window, UINT message);
    void SetVolume(int32_t level);
    int32_t GetVolume();
    // Silences the voice, the recording playing on by the clock, until Play, Resume,
    // SetSpeed(0) or PlaySound starts the sound again.
    void StopSound();
    void PlaySound();
    // port: channel 1 to 4.
    BOOL DrawFileFrame(int32_t port, HDC dc, const POINT* at);
    BOOL CapturePicture(int32_t port, const wchar_t* path);
    void RefreshPlay(int32_t port);
    // port 65 to 68: channel 1 to 4's current picture as 352 x 288 blue-green-red rows from the
    // bottom up (scaled when the channel's pictures have another size). On entry *length is the
    // buffer's capacity, on return the picture's size. FALSE when there is no such picture or the
    // buffer is too small.
    BOOL CopyFrameData(int32_t port, void* buffer, int32_t* length);
    void SetAudioDataCallBack(QEL_AudioDataCallBack callback, void* user);
    void SetGPSDataCallBack(QEL_GPSDataCallBack callback, void* user);
    BOOL GetFileInfo(MediaFileInfoEx* out);

    // State, for tests of the engine.
    int32_t ActiveChannel() const { return m_activeChannel.load(); }
    uint32_t FrameInterval() const { return m_frameInterval.load(); }
    int32_t ChannelCount() const { return m_channelCount; }
    bool IsChannelOpen(int slot) const { return slot >= 0 && slot < 4 && m_opened[slot]; }
    uint8_t ChannelSlot(int i) const { return i >= 0 && i < 4 ? m_channelMap[i] : 0; }
    HWND ChannelWindow(int slot) const;
    // slot 0 to 3.
    const CVideoChannel& Channel(int slot) const { return m_channel[slot & 3]; }
    bool IsPlaying() const { return m_pacer != nullptr; }
    bool SoundDrives() const { return m_soundDrives.load(); }
    bool SoundStalled() const { return m_soundStalled.load(); }

private:
    void ResetState();
    // paused: the threads start paused (a play made anew by a seek in its last moments).
    bool StartThreads(bool paused);
    // After a seek made as the last pictures and voice played out: the ending threads are joined
    // and made anew, so that the play goes on from the new position.
    void PlayOn();
    void JoinThreads();
    void WakeThreads();
    // Wakes a pacer that waits while the sound drives, to look at the mode again.
    void WakePacerIdle();
    // What Play, Resume, SetSpeed(0) and PlaySound do to the sound: a sound stopped by StopSound
    // starts afresh, and the output starts when the sound plays (level 0, not paused). Wakes the
    // threads.
    void StartSound();
    // The stop request without the join: flags, wake-ups, releasing a waiting audio thread.
    void RequestStop();
    DWORD PacerMain();
    DWORD AudioMain();
    // Reads until every open channel got n video frames; FALSE at the end of the data.
    // honourStop: give up early when a stop is requested.
    bool ReadVideo(uint32_t n, bool honourStop);
    // Reads until two audio frames of the active channel wait (more while its sound runs behind
    // its moments: VoiceReadFallsShort), or until the active channel's voice is found missing
    // (the sound then stops driving); FALSE at the end of the data. *readAny tells whether
    // anything was read.
    bool AudioPrefill(bool* readAny);
    // The active channel's voice read does not reach the time the sound will have reached after
    // another frame (VoiceTimeLine::ReadFallsShort). Under the file lock.
    // Whether the audio thread reads on with voice queued: the voice read falls short of the
    // sound's time, and pictures may still wait for their moment. Under the file lock.
    bool ReadsOn();
    bool VoiceReadFallsShort();
    bool IsActiveVoice(uint8_t kind, uint8_t channel) const;
    // A voice frame of the active channel that the stalled output does not play.
    bool IsPassedVoice(uint8_t kind, uint8_t channel) const;
    // Decodes a voice frame for the audio callback alone: the callback gets the voice as it is
    // played (on the recording's time line), also while the output is stalled and the clock
    // paces.
    void PassVoice(CxMemUnit* unit);
    // Queues a voice frame of the active channel; from here the sound sets the pace.
    void HandOverToSound(CxMemUnit* voice);
    // The frame kept back by the last read first, then the file's next one.
    bool ReadFrame(CxMemUnit** unit);
    void DropPending();
    // Channels the file records (each paced, whether or not its window opened).
    uint32_t RecordedChannels() const;
    bool IsRecorded(uint8_t channel) const;
    // A picture read goes to its channel, or is dropped when the channel has no window.
    void ToChannel(uint8_t channel, CxMemUnit* unit);
    void OnGpsFrame(CxMemUnit* unit);
    // At the end of the data: waits until the channels have taken what was read (or a stop comes),
    // so that a stop on the end message loses no picture. `wake`: the calling thread's own event.
    void WaitForPictures(HANDLE wake);
    // At the end of the data: waits until the voice written has been heard, a pause included.
    void DrainVoice();
    bool SoundAhead();
    uint64_t SoundPlayed();
    bool VoiceQueued();
    // At the end of the data: the pictures still held after the last voice go to their channels
    // at their own pace (the platform clock), from the moment the sound reached; returns once
    // the last one's time is over, the recording's end.
    void PlayOutHeldVideo();
    // Where the pictures stand once the voice has stopped: the moment the sound reached, and
    // the time since. File lock.
    uint64_t SoundMomentNow() const;
    // The same for the play-out at the end of the data, at the play's speed. File lock.
    uint64_t PlayOutMomentNow() const;
    // Waits until at most 20 ms of the sound written are left to play, handing over the pictures
    // of the moments played; false when the output consumed nothing for kSoundStallMs.
    bool WaitForSound(const SoundMoment& moment);
    // Before the first sound of a Play: hands the held pictures up to the moment of `voice` to
    // their channels and waits until they are on the screen.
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
    // pacer plays on by the clock. Nothing is done when a seek has begun a new round since: it
    // cleared the stall for the sound it starts afresh, and a stall set again after that would
    // keep the restarted output held with no voice handed to it.
    void FallBackToClock(uint64_t round);
    // The stalled output consumes again: the next voice frame the pacer meets goes to the sound.
    void TakeSoundBack();
    // Pictures read by the audio thread, waiting for the sound to reach them (file lock).
    void HoldVideo(CxMemUnit* unit);
    // Hands the held pictures before `until` (ms) to their channels; `all`: every one.
    // The channels given a picture, a bit each (bit 0: channel 1).
    uint32_t ReleaseHeldVideo(uint64_t until, bool all);
    void DropHeldVideo();
    void NoteActiveVideo(uint64_t ts);
    CxMemUnit* PopAudio();
    void ReleaseAudioList();
    bool AnyQueued(uint32_t atLeast);
    static void ReleaseUnit(CxMemUnit* unit);
    static void AudioTrampoline(const BYTE* pcm, uint32_t bytes, void* self);

    std::recursive_mutex m_apiLock; // Open, Close and what reaches the channels from outside
    std::atomic<bool> m_open{false};
    std::atomic<uint64_t> m_generation{0};

    std::unique_ptr<plat::Thread> m_pacer;
    std::unique_ptr<plat::Thread> m_audioThread;
    std::atomic<bool> m_fileHasAudio{false};
    std::atomic<int32_t> m_speedLevel{0};
    std::atomic<bool> m_paused{false};
    std::atomic<bool> m_stopRequested{true};
    std::atomic<bool> m_pacerRunning{false};
    std::atomic<bool> m_audioRunning{false};
    std::atomic<bool> m_atEnd{false};
    PlayEnd m_end;                            // whether and when the end message is posted
    std::atomic<bool> m_soundDrives{false};   // the audio thread paces playback
    std::atomic<bool> m_soundStalled{false};  // the output stopped consuming: the clock paces
    std::atomic<bool> m_soundOff{false};      // StopSound: no voice until PlaySound
    std::atomic<bool> m_picturesFirst{false}; // the first sound of this Play waits for pictures
    std::atomic<bool> m_voiceSounding{false}; // the audio thread plays a voice frame taken
    bool m_priming = false;     // the audio thread writes the first frames ahead of the start
    SoundMoment m_primedMoment; // the last of them
    std::atomic<uint64_t> m_stalledAt{0};  // the output's PlayedBytes when it stalled
    std::atomic<uint64_t> m_soundRound{0}; // the sound's round: a seek begins one (file lock)
    std::atomic<DWORD> m_pacerId{0};
    std::atomic<DWORD> m_audioId{0};
    std::atomic<uint32_t> m_frameInterval{40};
    std::atomic<uint32_t> m_baseInterval{40};
    // The threads' events, made with the player and closed with it (controls set them without a
    // lock against Close).
    HANDLE m_pacerEvent = nullptr;   // auto-reset: the pacer's tick wait; a stop cuts it short
    HANDLE m_pacerIdle = nullptr;    // auto-reset: wakes the pacer while the sound drives
    HANDLE m_audioWake = nullptr;    // auto-reset: the audio thread's wait for a mode change
    HANDLE m_channelsIdle = nullptr; // auto-reset: a channel's queue ran empty
    std::atomic<int32_t> m_activeChannel{0};
    uint8_t m_channelMap[4] = {};
    ChannelRecord m_channels[4] = {};
    bool m_opened[4] = {};
    std::deque<CxMemUnit*> m_audioList;
    CxCriticalSection m_audioLock;
    std::atomic<uint64_t> m_currentTs{0};
    std::atomic<uint64_t> m_firstTs{0};
    CVideoChannel m_channel[4];
    CMultiChannelFile m_file;
    CxCriticalSection m_fileLock;
    CxMemUnit* m_pending = nullptr;     // under the file lock
    std::deque<CxMemUnit*> m_heldVideo; // under the file lock
    uint32_t m_videoSinceVoice = 0;     // under the file lock
    SoundMoment m_lastVoice;            // the active channel's last voice read; file lock
    uint64_t m_soundReached = 0;        // the moment the sound released pictures up to; file lock
    DWORD m_soundReachedTick = 0;       // ... and when; file lock
    uint64_t m_lastPictureTs = 0;       // the last picture handed to a channel; file lock
    std::atomic<DWORD> m_pausedTick{0}; // when the last Pause came
    int32_t m_framesPerSecond = 25;
    std::recursive_mutex
        m_outputLock; // the sound buffer, but for the audio thread's notification wait
    CAudioOutput m_audio;
    CSoundStartGate m_startGate; // under the output lock
    std::mutex m_callbackLock;
    QEL_AudioDataCallBack m_audioCallback = nullptr;
    void* m_audioUser = nullptr;
    QEL_GPSDataCallBack m_gpsCallback = nullptr;
    void* m_gpsUser = nullptr;
    GpsRecord m_lastGps{};
    uint32_t m_lastGpsParseTick = 0;
    uint32_t m_lastGpsSentTick = 0;
    MediaFileInfoEx m_info{};
    VoiceDecoderState m_voice;
    // Where the voice played ends on the recording's time line; under the output lock, as the
    // voice decoder's state.
    VoiceTimeLine m_voiceTime;
    int32_t m_channelCount = 0;
};

} // namespace tosk
