// A media stream plays one channel that arrives frame by frame from outside the library,
// addressed by a port: a pacer thread and an audio thread built like a sync group's take whole
// frames from the stream (PopFrame), decode the video into one window and play the sound.
// Derived streams say where frames come from.
#pragma once

#include "decoder/common/CAudioOutput.h"
#include "decoder/common/CVideoChannel.h"
#include "decoder/common/MediaFormat.h"
#include "decoder/common/MemUnit.h"
#include "decoder/common/UnitQueue.h"
#include "decoder/common/VoiceDecoder.h"
#include "decoder/common/VoiceTimeLine.h"

#include "foundations/LockSection.h"

#include <platform/types.h>

#include <atomic>
#include <cstdint>
#include <mutex>

class CxMediaStream {
public:
    static constexpr uint32_t kMinTickMs = 40;

    CxMediaStream(int32_t port, HWND window, const VideoMargins* margins);
    virtual ~CxMediaStream();
    CxMediaStream(const CxMediaStream&) = delete;
    CxMediaStream& operator=(const CxMediaStream&) = delete;

    // The base ignores the data.
    virtual int32_t InputData(const uint8_t* packet, int32_t length);
    // Starts the threads; TRUE also when they already run.
    virtual BOOL Play();
    // Joins the threads; returns at once when they ended by themselves.
    virtual void Stop();
    // The next whole frame, or NULL; the caller owns it. The base has none.
    virtual CxMemUnit* PopFrame();

    void Pause() { m_paused = true; }
    void Resume();
    int32_t GetSpeed() const { return m_speedLevel.load(); }
    // A stream is paced by its frame rate: the level decides who paces (the sound at level 0)
    // and whether sound plays.
    void SetSpeed(int32_t level);
    BOOL SaveSnapshot(const wchar_t* path) { return m_channel.SaveSnapshot(path); }

    int32_t Port() const { return m_port; }
    bool IsPlaying() const { return m_threadsStarted; }
    bool IsPaused() const { return m_paused.load(); }
    uint32_t FrameIntervalMs() const { return m_frameInterval.load(); }
    CVideoChannel& Channel() { return m_channel; }

protected:
    // Wakes the threads when new frames arrive. The threads sleep without a time-out while they
    // have nothing to do: new input, SetSpeed, Resume and Stop wake them.
    void NotifyInput();
    static void ReleaseUnit(CxMemUnit* unit);

    int32_t m_port;
    HWND m_window;
    VideoMargins m_margins{};
    std::atomic<uint64_t> m_currentTs{0};
    std::atomic<uint64_t> m_firstTs{0};
    std::atomic<bool> m_soundOn{true};
    bool m_live = false;
    CVideoChannel m_channel;
    std::atomic<uint32_t> m_frameInterval{40};
    uint32_t m_baseInterval = 0;

private:
    static DWORD WINAPI PacerMain(LPVOID self);
    static DWORD WINAPI AudioMain(LPVOID self);
    void PacerLoop();
    void AudioLoop();
    BOOL ReadVideo(uint32_t n);
    BOOL AudioPrefill();
    void PlayAudioList();
    void CloseEvents();
    void StartSound();
    void StopSound();

    CLockSection m_controlLock;
    HANDLE m_pacerEvent = nullptr;
    HANDLE m_audioWake = nullptr;
    HANDLE m_pacerThread = nullptr;
    HANDLE m_audioThread = nullptr;
    std::atomic<bool> m_threadsStarted{false};
    std::atomic<bool> m_paused{false};
    std::atomic<bool> m_stopRequested{true};
    std::atomic<int32_t> m_speedLevel{0};
    CUnitQueue m_audioUnits;
    std::mutex m_outputLock;
    CAudioOutput m_audio;
    VoiceDecoderState m_voice;
    // Where the voice played ends on the stream's time line; under the output lock, as the
    // voice decoder's state.
    VoiceTimeLine m_voiceTime;
    // Bytes of sound written that no notification was waited for yet (the audio thread's).
    uint32_t m_soundOwed = 0;
};
