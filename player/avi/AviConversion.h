// The conversion of one recording of the single-file format to an AVI file: TOSKDecoder plays the
// recording at normal speed on a worker thread; once every chosen channel the recording has shows
// its first picture (or the recording has played 1 s without one of them), the four channel
// pictures (ports 65 to 68, 352 x 288 each) are put together as a 704 x 576 mosaic (65 top left,
// 66 top right, 67 bottom left, 68 bottom right) and written as one video frame per 100 ms of the
// recording; every sound block the decoder plays is written as it comes (the decoder's audio
// callback). The recording's time is what the decoder did: how far the pictures it showed went
// (their timestamps, CPictureTime) and the timestamps of the voice it hands over. The decoder
// hands every picture it shows to the conversion (a reader on the pane's video target), so none
// is missed where it shows several at once; each is kept with its own moment (CChannelPictures);
// frame n is written once the chosen channels' pictures reach n x 100 ms, each channel with its
// newest picture at or before that moment, never a later one. Each voice block goes at its moment
// (CVoiceFit): after silence where the recording went on without voice, squeezed back where the
// sound runs longer than its stamps and stretched where it runs shorter (CVoiceSqueeze); the
// track follows the pictures with silence where no voice comes (CFrameClock). A machine that holds
// the process up or starves the decoder slows the export but neither lengthens the file nor moves
// its frames; a stop ends pictures and voice together. The conversion ends at the recording's end
// (the decoder's end message; the video and the voice are filled to the recording's duration, 10
// frames and 8000 samples a second, and never go past it) or when stopped. The file is written
// beside the output under a temporary name and takes the output's place when the conversion
// finished or was stopped with everything written; a failed conversion (or one that never ends: a
// killed program) leaves the output as it was.
//
// The decoder's sound plays on a null sink of the conversion's own (paced by the clock, never
// reaching the sound server). The decoder is left stopped, without a recording, without the
// audio callback and at full volume. The caller stops the video panes' playback before Start (the
// decoder has one player).
#pragma once

#include "decoder/toskdecoder/TOSKDecoder.h"
#include "player/avi/AviWriter.h"
#include "player/avi/ChannelPictures.h"
#include "player/avi/FrameClock.h"
#include "player/avi/PictureTime.h"
#include "player/avi/VoiceFit.h"
#include "player/avi/VoiceSqueeze.h"

#include "foundations/LockSection.h"

#include <platform/media/sound.h>
#include <platform/sync.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The decoder calls the conversion makes; by default TOSKDecoder's exports.
struct AviDecoderCalls {
    BOOL (*OpenFile)(const wchar_t*, const VideoMargins*, HWND, HWND, HWND, HWND) = QEL_OpenFile;
    void (*CloseFile)() = QEL_CloseFile;
    BOOL (*GetFileInfo)(MediaFileInfoEx*) = QEL_GetFileInfo;
    void (*SetActivePort)(int32_t) = QEL_SetActivePort;
    void (*SetPlaySpeed)(int32_t) = QEL_SetPlaySpeed;
    BOOL (*SetVolume)(int32_t) = QEL_SetVolume;
    BOOL (*SetFileEndMsg)(HWND, UINT) = QEL_SetFileEndMsg;
    BOOL (*SetAudioDataCallBack)(QEL_AudioDataCallBack, void*) = QEL_SetAudioDataCallBack;
    BOOL (*Play)() = QEL_Play;
    BOOL (*Stop)() = QEL_Stop;
};

enum class AviConversionOutcome {
    None,         // nothing ran
    Finished,     // the recording was converted to its end
    Stopped,      // stopped before the end, what was written is a valid file
    StoppedEmpty, // stopped before anything was converted: no file, the output left as it was
    WriteFailed,  // writes failed: the incomplete file was deleted, the output left as it was
    OpenFailed,   // the decoder could not open the recording: nothing written, output as it was
};

struct AviConversionResult {
    AviConversionOutcome outcome = AviConversionOutcome::None;
    int videoFrames = 0;
    int audioSamples = 0;
    int failedWrites = 0;
    DWORD systemError = 0;   // why the first write failed (CAviWriter::GetSystemError)
    int durationSeconds = 0; // the recording's, 0 when unknown
};

class CAviConversion {
public:
    static constexpr int kChannelWidth = 352;
    static constexpr int kChannelHeight = 288;
    static constexpr int kChannelBytes = kChannelWidth * kChannelHeight * 3; // 304128
    static constexpr int kFrameWidth = 2 * kChannelWidth;                    // 704
    static constexpr int kFrameHeight = 2 * kChannelHeight;                  // 576
    static constexpr int kFrameBytes = kFrameWidth * kFrameHeight * 3;       // 1216512
    static constexpr int kFirstPort = 65;
    // How often the decoder's first pictures are looked for.
    static constexpr DWORD kStartPollMs = 10;
    // The most of the recording the first frame waits for a chosen channel's first picture: a
    // channel without pictures at the start does not hold the export.
    static constexpr int64_t kFirstPicturesMostMs = 1000;
    // How often the frames look for the next pictures (they come every 40 ms or so).
    static constexpr DWORD kPicturesPollMs = 10;
    // The most a chosen channel whose pictures lag behind the others' (it decodes on a thread of
    // its own; its pictures stopped coming) holds a frame back, of the recording.
    static constexpr int64_t kChannelBehindMs = 300;
    static constexpr int kFramesPerProgress = 10;
    // How long to wait for the decoder's end after the last frame of the duration.
    static constexpr DWORD kEndGraceMs = 15000;

    explicit CAviConversion(AviDecoderCalls decoder = {});
    ~CAviConversion();
    CAviConversion(const CAviConversion&) = delete;
    CAviConversion& operator=(const CAviConversion&) = delete;

    // Opens the AVI file (704 x 576); FALSE with the writer's error (AviWriterError) and the
    // system's reason (CAviWriter::GetSystemError) when it cannot. Then starts the worker, which
    // opens `recording` in the decoder and plays it with the sound of `audioChannel` (1-based among
    // the recorded channels). `notify` gets `progressMessage` (0, 0) after every 10 frames and
    // `endMessage` (0, 0) once when the worker ended by itself (recording converted, a write
    // failed, or it could not be opened).
    BOOL Start(const std::wstring& recording, const std::wstring& output, int audioChannel,
               HWND notify, UINT progressMessage, UINT endMessage, int* writerError,
               DWORD* systemError = nullptr);
    // The channels that go into the mosaic: bit i for the i-th recorded channel (the dialog's
    // rows); the others stay black. All of them unless set; set before Start.
    void SetChannelRows(unsigned rows) { m_channelRows = rows; }
    // The sink the decoder's sound plays to while converting: a null sink of the conversion's own
    // unless set (a test's sink that stalls). The file takes the voice whatever the sink does.
    // Set before Start.
    void SetSoundSink(std::shared_ptr<plat::SoundSink> sink) { m_soundSink = std::move(sink); }
    // Stops the worker when it runs (a stop by the user), waits for it and closes the file.
    AviConversionResult Stop();
    BOOL IsRunning() const { return m_thread != nullptr; }

    // Puts one 352 x 288 bottom-up channel picture into the 704 x 576 bottom-up mosaic.
    static void PlaceChannel(int port, const BYTE* channel, BYTE* frame);

private:
    static DWORD WINAPI ThreadMain(LPVOID self);
    static void CALLBACK AudioDataCallBack(const int16_t* pcm, int32_t bytes, void* user);
    void Run();
    bool Capture(HWND endWindow, int durationSeconds, int& frames);
    // On the decoder's thread of pane `pane`: the picture it shows, of timestamp `timestampMs`.
    // It counts for the recording's time (m_pictures) and, for a chosen channel, is kept as it
    // is with its moment for the frames to come (m_channels), which take it at 352 x 288.
    void ReadPicture(int pane, uint64_t timestampMs,
                     const std::shared_ptr<const plat::BgrPicture>& picture);
    // Under m_lock: how far the decoder's pictures went (m_pictures), told to the frame clock.
    void SeePictures();
    // Under m_lock: the frames whose moment every chosen channel's pictures reached.
    int FramesReached() const;
    // Waits until every chosen channel the recording has shows its first picture, or the
    // recording played kFirstPicturesMostMs without one of them; false when stopped first, or
    // ended (`ended` set) before any picture. Starts the frame clock once the recording has begun.
    bool WaitFirstPictures(HWND endWindow, bool& ended);
    // Ends the voice (blocks still on their way are left out) and writes the frames that make
    // the video as long as it; false when a write failed.
    bool EndWithTheVoice(int& frames);
    // Writes frames up to `to` (`frames`: written so far), each with every chosen channel's
    // picture of its moment; `progress`: tells the owner every 10.
    bool WriteFramesTo(int to, int& frames, bool progress);
    bool WriteFrame(const std::vector<BYTE>& mosaic);
    // Under m_lock: `samples` of silence into the voice, after what waits to be squeezed (never
    // past the duration); false (and the conversion failed) when a write failed.
    bool WriteSilence(uint64_t samples);
    // Under m_lock: writes the voice that waits to be squeezed.
    bool DrainVoice();
    // Under m_lock: writes m_voiceOut (never past the duration) and empties it.
    bool WriteVoiceOut();
    void WriteAudio(const int16_t* pcm, int32_t bytes);
    bool PeekEnd(HWND endWindow);

    AviDecoderCalls m_decoder;
    CAviWriter m_writer;
    CLockSection m_lock; // guards the writer
    HANDLE m_thread = nullptr;
    std::atomic<bool> m_stop{true};
    std::atomic<bool> m_writeFailed{false}; // a sound block could not be written
    bool m_voiceEnded = false;              // under m_lock: no more sound blocks are written
    std::optional<CFrameClock> m_clock;     // under m_lock: from the recording's beginning on
    CPictureTime m_pictures;                // under m_lock
    std::atomic<unsigned> m_shownPanes{0};  // bit n: pane n showed a picture
    std::atomic<int> m_framesWritten{0};
    HWND m_panes[CPictureTime::kPanes] = {}; // the decoder's windows, while it has the recording
    uint64_t m_mostSamples = 0;              // under m_lock: the duration's voice, 0 when unknown
    CVoiceFit m_voiceFit;                    // under m_lock
    CVoiceSqueeze m_squeeze;                 // under m_lock
    std::vector<int16_t> m_voiceOut;         // under m_lock: the voice on its way to the writer
    // Each pane's pictures for the frames to come, kept on the pane's thread, taken (and scaled
    // to 352 x 288) on the worker's.
    CChannelPictures m_channels[CPictureTime::kPanes];
    std::wstring m_recording;
    int m_audioChannel = 1;
    unsigned m_channelRows = 0xF;
    std::shared_ptr<plat::SoundSink> m_soundSink;
    std::atomic<unsigned> m_portMask{0xF}; // bit n: port 65 + n goes into the mosaic
    unsigned m_recordedPorts = 0xF;        // bit n: the recording has port 65 + n's channel
    HWND m_notify = nullptr;
    UINT m_progressMessage = 0;
    UINT m_endMessage = 0;
    std::vector<BYTE> m_frame;
    AviConversionResult m_result;
};
