#include "player/avi/AviConversion.h"

#include "player/avi/FrameClock.h"

#include <platform/clock.h>
#include <platform/fs_path.h>
#include <platform/media/sound.h>
#include <platform/media/video_target.h>
#include <platform/media/voice_moment.h>
#include <platform/user.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr UINT kFileEndMessage = WM_APP + 0x125;

// A message-only window of the worker: the decoder decodes the channels for such windows and
// posts its end message to the first one. No display shows their video targets: the decoder hands
// each picture to the conversion (CAviConversion::ReadPicture) and shows it nowhere.
class WorkerWindow {
public:
    WorkerWindow() {
        static const ATOM atom = [] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = DefWindowProcW;
            wc.lpszClassName = L"QelAviExportWindow";
            return RegisterClassW(&wc);
        }();
        (void)atom;
        m_hwnd = CreateWindowExW(0, L"QelAviExportWindow", L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                 nullptr, nullptr, nullptr);
        if (m_hwnd)
            plat::VideoTargetFor(m_hwnd)->SetPresentOnDemand(true);
    }
    ~WorkerWindow() {
        if (m_hwnd) {
            plat::VideoTargetFor(m_hwnd)->SetPictureReader(nullptr);
            plat::RemoveVideoTarget(m_hwnd);
            DestroyWindow(m_hwnd);
        }
    }
    WorkerWindow(const WorkerWindow&) = delete;
    WorkerWindow& operator=(const WorkerWindow&) = delete;
    HWND hwnd() const { return m_hwnd; }

private:
    HWND m_hwnd = nullptr;
};

// The mosaic's ports (bit n: port 65 + n) of the chosen rows, row i being the i-th recorded
// channel; a file that does not say which channels it holds has them in order.
unsigned PortsOfRows(const MediaFileInfoEx& info, unsigned rows) {
    int slots[4] = {0, 1, 2, 3};
    int count = 0;
    for (int slot = 0; slot < 4; ++slot)
        if (info.ChannelEnabled[slot])
            slots[count++] = slot;
    if (count == 0)
        count = 4;
    unsigned mask = 0;
    for (int row = 0; row < count; ++row)
        if (rows & (1u << row))
            mask |= 1u << slots[row];
    return mask;
}

// The ports (bit n: port 65 + n) whose channels the recording has: those it says it holds, or the
// first of its channel count when it does not say.
unsigned RecordedPorts(const MediaFileInfoEx& info) {
    unsigned mask = 0;
    for (int slot = 0; slot < 4; ++slot)
        if (info.ChannelEnabled[slot])
            mask |= 1u << slot;
    if (mask == 0)
        mask =
            info.ChannelCount >= 1 && info.ChannelCount < 4 ? (1u << info.ChannelCount) - 1 : 0xF;
    return mask;
}

} // namespace

CAviConversion::CAviConversion(AviDecoderCalls decoder) : m_decoder(decoder) {
    for (CChannelPictures& channel : m_channels)
        channel.SetFrameSize(kChannelWidth, kChannelHeight);
}

CAviConversion::~CAviConversion() {
    Stop();
}

void CAviConversion::PlaceChannel(int port, const BYTE* channel, BYTE* frame) {
    constexpr int row = kChannelWidth * 3;  // 1056
    constexpr int stride = kFrameWidth * 3; // 2112
    const int slot = port - kFirstPort;
    if (slot < 0 || slot > 3)
        return;
    // Rows are bottom-up: the top of the picture is the upper half of the rows.
    const int firstRow = slot < 2 ? kChannelHeight : 0;
    const int column = (slot % 2) * row;
    for (int y = 0; y < kChannelHeight; ++y)
        std::memcpy(frame + size_t(firstRow + y) * stride + size_t(column),
                    channel + size_t(y) * row, size_t(row));
}

BOOL CAviConversion::Start(const std::wstring& recording, const std::wstring& output,
                           int audioChannel, HWND notify, UINT progressMessage, UINT endMessage,
                           int* writerError, DWORD* systemError) {
    if (writerError)
        *writerError = AVIWRITER_OK;
    if (systemError)
        *systemError = 0;
    if (m_thread)
        return FALSE;
    m_result = {};
    m_writeFailed = false;
    m_voiceEnded = false;
    m_clock.reset();
    m_pictures = {};
    m_mostSamples = 0;
    m_voiceFit = {};
    m_voiceOut.clear();
    m_shownPanes = 0;
    m_framesWritten = 0;
    m_portMask = 0xF;
    for (CChannelPictures& channel : m_channels)
        channel.Clear();
    {
        CScopedSectionLock hold(&m_lock);
        if (!m_writer.Open(output.c_str(), kFrameWidth, kFrameHeight)) {
            if (writerError)
                *writerError = m_writer.GetError();
            if (systemError)
                *systemError = m_writer.GetSystemError();
            return FALSE;
        }
    }
    m_recording = recording;
    m_audioChannel = audioChannel > 0 ? audioChannel : 1;
    m_notify = notify;
    m_progressMessage = progressMessage;
    m_endMessage = endMessage;
    m_stop = false;
    m_thread = CreateThread(nullptr, 0, &CAviConversion::ThreadMain, this, 0, nullptr);
    if (!m_thread) {
        m_stop = true;
        CScopedSectionLock hold(&m_lock);
        m_writer.Discard();
        if (writerError)
            *writerError = AVIWRITER_CREATE_FAILED;
        return FALSE;
    }
    return TRUE;
}

AviConversionResult CAviConversion::Stop() {
    if (!m_thread)
        return m_result;
    m_stop = true;
    WaitForSingleObject(m_thread, INFINITE);
    CloseHandle(m_thread);
    m_thread = nullptr;
    return m_result;
}

DWORD WINAPI CAviConversion::ThreadMain(LPVOID self) {
    static_cast<CAviConversion*>(self)->Run();
    return 0;
}

void CALLBACK CAviConversion::AudioDataCallBack(const int16_t* pcm, int32_t bytes, void* user) {
    if (user && pcm && bytes > 0)
        static_cast<CAviConversion*>(user)->WriteAudio(pcm, bytes);
}

void CAviConversion::WriteAudio(const int16_t* pcm, int32_t bytes) {
    CScopedSectionLock hold(&m_lock);
    // A closed writer, or one whose voice has ended, refuses it (not counted: the conversion is
    // over then).
    if (!m_writer.IsOpen() || m_voiceEnded)
        return;
    const uint64_t samples = uint64_t(bytes) / 2;
    // Each block at its moment on the file's time line: silence goes first where the recording
    // went on without voice (a pause, voice that starts after the pictures), sound that runs
    // behind its moments is squeezed back to them, and sound that runs short of them is stretched
    // to them.
    // Blocks before the recording began (before any picture) go right after the voice before,
    // and still count for the moments of the blocks after them on the same stamp.
    CVoiceFit::Step step;
    uint64_t timestamp = 0;
    if (plat::CurrentVoiceMoment(timestamp)) {
        int64_t at = -1;
        if (m_clock) {
            SeePictures();
            at = m_pictures.Place(timestamp);
        }
        const uint64_t track = uint64_t(m_writer.GetAudioSamplesWritten()) + m_squeeze.Waiting();
        step = m_voiceFit.Next(timestamp, at < 0 ? -1 : at * int64_t(CFrameClock::kSamplesPerMs),
                               samples, track);
        if (step.silence > 0 && !WriteSilence(step.silence))
            return;
    }
    if (step.stretch > 0)
        m_squeeze.Stretch(step.stretch, CVoiceFit::kSqueezeOverSamples, m_voiceOut);
    else
        m_squeeze.Squeeze(step.squeeze, CVoiceFit::kSqueezeOverSamples, m_voiceOut);
    m_squeeze.Put(pcm + step.cut, size_t(samples - step.cut), m_voiceOut);
    WriteVoiceOut();
}

bool CAviConversion::WriteVoiceOut() {
    // Never past the recording's duration: voice that decodes to more sound than its time, or
    // runs ahead of its timestamps, does not lengthen the file.
    uint64_t take = m_voiceOut.size();
    if (m_mostSamples) {
        const uint64_t track = uint64_t(m_writer.GetAudioSamplesWritten());
        take = std::min(take, m_mostSamples > track ? m_mostSamples - track : 0);
    }
    const bool written = take == 0 || m_writer.WriteAudio(m_voiceOut.data(), int32_t(take * 2));
    m_voiceOut.clear();
    if (!written)
        m_writeFailed = true;
    return written;
}

bool CAviConversion::DrainVoice() {
    m_squeeze.Drain(m_voiceOut);
    return WriteVoiceOut();
}

void CAviConversion::SeePictures() {
    if (m_clock)
        m_clock->SeeRecording(m_pictures.Ms());
}

void CAviConversion::ReadPicture(int pane, uint64_t timestampMs,
                                 const std::shared_ptr<const plat::BgrPicture>& picture) {
    const unsigned bit = 1u << pane;
    // The picture is kept (as it was shown: a frame that takes it scales it) before the
    // recording's time moves on with it: a frame that the time lets through finds it.
    CScopedSectionLock hold(&m_lock);
    const int64_t ms = m_pictures.MomentOf(pane, timestampMs);
    if (m_portMask & bit) {
        m_channels[pane].Keep(ms, picture, m_framesWritten);
        m_shownPanes |= bit;
    }
}

int CAviConversion::FramesReached() const {
    return CFrameClock::FramesTo(m_pictures.ReachedByAll(m_portMask, kChannelBehindMs));
}

bool CAviConversion::WaitFirstPictures(HWND endWindow, bool& ended) {
    const unsigned wanted = m_portMask & m_recordedPorts;
    while (!m_stop && !m_writeFailed) {
        const unsigned shown = m_shownPanes;
        int64_t played = 0;
        {
            CScopedSectionLock hold(&m_lock);
            SeePictures();
            const uint64_t track = uint64_t(m_writer.GetAudioSamplesWritten());
            if (!m_clock && (wanted == 0 || shown != 0 || track > 0 || m_pictures.Started())) {
                // The recording has begun: the frames' moments count from here.
                m_clock.emplace();
            }
            if (m_clock)
                played = std::max(m_pictures.Ms(), int64_t(track / CFrameClock::kSamplesPerMs));
        }
        // Every chosen channel shows: frame 0 is the whole mosaic, each channel's first picture.
        if (wanted == 0 || (shown & wanted) == wanted)
            return true;
        // A channel without pictures at the start: the others go on without it after a second
        // of the recording at most (its pictures or its voice), their pictures kept meanwhile.
        if (m_clock && played >= kFirstPicturesMostMs)
            return true;
        if (PeekEnd(endWindow)) {
            ended = true;
            return false;
        }
        Sleep(kStartPollMs);
    }
    return false;
}

bool CAviConversion::EndWithTheVoice(int& frames) {
    uint64_t voice;
    {
        CScopedSectionLock hold(&m_lock);
        m_voiceEnded = true;
        if (!DrainVoice() || m_writer.GetFailedWrites() > 0)
            return false; // the file is not kept
        voice = uint64_t(m_writer.GetAudioSamplesWritten());
    }
    // The frames held for their moments, the pictures of the moment for the others.
    if (!WriteFramesTo(CFrameClock::ToEndWith(voice, frames), frames, false))
        return false;
    // Pictures ahead of the voice (the recording went on without it): silence to their end.
    CScopedSectionLock hold(&m_lock);
    const uint64_t video = uint64_t(frames) * CFrameClock::kSamplesPerFrame;
    return video <= voice || WriteSilence(video - voice);
}

bool CAviConversion::WriteFrame(const std::vector<BYTE>& mosaic) {
    CScopedSectionLock hold(&m_lock);
    return m_writer.WriteVideoFrame(mosaic.data(), kFrameBytes) != FALSE;
}

bool CAviConversion::PeekEnd(HWND endWindow) {
    MSG msg;
    return PeekMessageW(&msg, endWindow, kFileEndMessage, kFileEndMessage, PM_REMOVE) != FALSE;
}

void CAviConversion::Run() {
    m_frame.assign(kFrameBytes, 0);
    // The sound is written, not heard: the decoder's sound buffer, made while it opens the
    // recording on this thread, plays to a null sink that takes it by the clock, so no sound
    // device holds it back behind the pictures (a sound server's idle sink starts a new stream
    // up to 2 s late) and the sound server carries no muted stream.
    plat::ThreadSoundSinkScope quiet(m_soundSink ? m_soundSink
                                                 : std::make_shared<plat::NullSoundSink>());
    WorkerWindow windows[4];
    for (int pane = 0; pane < CPictureTime::kPanes; ++pane)
        if (windows[pane].hwnd())
            plat::VideoTargetFor(windows[pane].hwnd())
                ->SetPictureReader(
                    [this, pane](uint64_t timestampMs,
                                 const std::shared_ptr<const plat::BgrPicture>& picture) {
                        ReadPicture(pane, timestampMs, picture);
                    });
    bool opened = windows[3].hwnd() &&
                  m_decoder.OpenFile(m_recording.c_str(), nullptr, windows[0].hwnd(),
                                     windows[1].hwnd(), windows[2].hwnd(), windows[3].hwnd());
    bool reachedEnd = false;
    if (opened) {
        MediaFileInfoEx info{};
        m_decoder.GetFileInfo(&info);
        m_result.durationSeconds = int(info.Duration);
        m_portMask = PortsOfRows(info, m_channelRows);
        m_recordedPorts = RecordedPorts(info);
        {
            CScopedSectionLock hold(&m_lock);
            for (int pane = 0; pane < CPictureTime::kPanes; ++pane)
                m_panes[pane] = windows[pane].hwnd();
        }
        m_decoder.SetFileEndMsg(windows[0].hwnd(), kFileEndMessage);
        m_decoder.SetPlaySpeed(0); // sound plays at the normal speed only
        m_decoder.SetActivePort(m_audioChannel);
        m_decoder.SetVolume(0); // converting, not listening
        m_decoder.SetAudioDataCallBack(&CAviConversion::AudioDataCallBack, this);
        m_decoder.Play();
        int frames = 0;
        reachedEnd = Capture(windows[0].hwnd(), m_result.durationSeconds, frames);
        // No sound block may reach the writer once it closes.
        m_decoder.SetAudioDataCallBack(nullptr, nullptr);
        // The video ends with the voice: a stop (also one after some sound but before the first
        // picture: the video stream then has its format and the file plays) leaves the file's
        // pictures and voice of one length.
        if (!m_writeFailed)
            EndWithTheVoice(frames);
        m_decoder.Stop();
        // No picture reaches the conversion once it ends (a call in progress ends first).
        for (WorkerWindow& window : windows)
            if (window.hwnd())
                plat::VideoTargetFor(window.hwnd())->SetPictureReader(nullptr);
        m_decoder.SetVolume(100);
        m_decoder.CloseFile();
        CScopedSectionLock hold(&m_lock);
        std::fill(std::begin(m_panes), std::end(m_panes), nullptr);
    }
    {
        CScopedSectionLock hold(&m_lock);
        // What was written takes the output's place only when nothing failed; a recording that
        // could not be opened, or a stop before anything was converted, gave nothing to keep.
        // Otherwise the output stays as it was.
        const bool empty =
            m_writer.GetVideoFramesWritten() == 0 && m_writer.GetAudioSamplesWritten() == 0;
        if (opened && !empty)
            m_writer.Close();
        else
            m_writer.Discard();
        m_result.videoFrames = m_writer.GetVideoFramesWritten();
        m_result.audioSamples = m_writer.GetAudioSamplesWritten();
        m_result.failedWrites = m_writer.GetFailedWrites();
        m_result.systemError = m_writer.GetSystemError();
        if (!opened)
            m_result.outcome = AviConversionOutcome::OpenFailed;
        else if (m_result.failedWrites > 0)
            m_result.outcome = AviConversionOutcome::WriteFailed;
        else if (empty)
            m_result.outcome = AviConversionOutcome::StoppedEmpty;
        else
            m_result.outcome =
                reachedEnd ? AviConversionOutcome::Finished : AviConversionOutcome::Stopped;
    }
    m_frame = {};
    for (CChannelPictures& channel : m_channels)
        channel.Clear();
    // Ended by itself: tell the owner, which then collects the result with Stop.
    if (!m_stop.exchange(true) && m_notify)
        PostMessageW(m_notify, m_endMessage, 0, 0);
}

// Writes the frames as they come due (CFrameClock: the recording's pictures reach their moments)
// until the recording ends or the conversion is stopped; true at the recording's end. With a
// known duration the video and the voice have exactly duration x 10 frames and duration x 8000
// samples: at the end the voice is filled with silence, and frames missing when the decoder ends
// early repeat the last picture; after the last frame the sound still playing is awaited (up to
// kEndGraceMs). `frames`: the frames written.
bool CAviConversion::Capture(HWND endWindow, int durationSeconds, int& frames) {
    const int lastFrame = durationSeconds > 0 ? durationSeconds * 10 : -1;
    bool ended = false;
    {
        CScopedSectionLock hold(&m_lock);
        m_mostSamples = lastFrame > 0 ? uint64_t(lastFrame) * CFrameClock::kSamplesPerFrame : 0;
    }
    // The frames start once every chosen channel has shown its first picture, so that the first
    // frame is the whole mosaic (the channels decode on threads of their own, and the first
    // picture of one comes before the others'), and are timed from there by the recording's
    // pictures: a decoder slow to start (a loaded machine) puts neither black frames before the
    // sound nor its start-up between them.
    if (!WaitFirstPictures(endWindow, ended) && (m_stop || m_writeFailed || !ended))
        return false;
    {
        CScopedSectionLock hold(&m_lock);
        if (!m_clock) // ended before anything showed
            m_clock.emplace();
    }
    while (!ended && !m_stop && frames != lastFrame && !m_writeFailed) {
        if (PeekEnd(endWindow)) {
            ended = true;
            break; // the rest is filled below
        }
        int reached = 0;
        {
            CScopedSectionLock hold(&m_lock);
            SeePictures();
            const uint64_t track =
                uint64_t(m_writer.GetAudioSamplesWritten()) + m_squeeze.Waiting();
            if (!WriteSilence(m_clock->SilenceDue(track)))
                return false;
            reached = FramesReached();
        }
        if (frames >= reached) {
            // The next frame's pictures have not come yet: they come every 40 ms or so.
            Sleep(kPicturesPollMs);
            continue;
        }
        if (!WriteFramesTo(lastFrame > 0 ? std::min(reached, lastFrame) : reached, frames, true))
            return false; // a write error ends the conversion
    }
    if (m_stop || m_writeFailed)
        return false;
    const DWORD waitFrom = GetTickCount();
    while (!ended && !m_stop && GetTickCount() - waitFrom < kEndGraceMs) {
        ended = PeekEnd(endWindow);
        if (!ended)
            Sleep(20);
    }
    // The whole duration is in the file even when the decoder's end did not come in time.
    if (m_stop || !(ended || frames == lastFrame))
        return false;
    // The recording is over: the voice goes to its end (its duration, or as far as its pictures
    // went), silent where the decoder gave none, and the pictures with it.
    uint64_t track = 0;
    {
        CScopedSectionLock hold(&m_lock);
        SeePictures();
        if (!DrainVoice())
            return false;
        track = uint64_t(m_writer.GetAudioSamplesWritten());
        const uint64_t end = m_mostSamples ? m_mostSamples
                                           : uint64_t(std::max<int64_t>(m_clock->MomentMs(), 0)) *
                                                 CFrameClock::kSamplesPerMs;
        if (end > track && !WriteSilence(end - track))
            return false;
        track = uint64_t(m_writer.GetAudioSamplesWritten());
    }
    return WriteFramesTo(std::max(CFrameClock::ToEndWith(track, frames), lastFrame), frames, true);
}

bool CAviConversion::WriteFramesTo(int to, int& frames, bool progress) {
    for (; frames < to; ++frames) {
        for (int pane = 0; pane < CPictureTime::kPanes; ++pane) {
            if (!(m_portMask & (1u << pane)))
                continue; // not chosen: stays black
            if (const std::vector<BYTE>* picture = m_channels[pane].ForFrame(frames))
                PlaceChannel(kFirstPort + pane, picture->data(), m_frame.data());
        }
        if (!WriteFrame(m_frame))
            return false;
        m_framesWritten = frames + 1;
        if (progress && (frames + 1) % kFramesPerProgress == 0 && m_notify)
            PostMessageW(m_notify, m_progressMessage, 0, 0);
    }
    return true;
}

bool CAviConversion::WriteSilence(uint64_t samples) {
    static const std::vector<int16_t> quiet(CFrameClock::kSamplesPerFrame, 0);
    if (samples == 0)
        return true;
    // The voice before goes first; the track then went on without it.
    if (!DrainVoice())
        return false;
    m_voiceFit.Restart();
    if (m_mostSamples) {
        const uint64_t track = uint64_t(m_writer.GetAudioSamplesWritten());
        samples = std::min(samples, m_mostSamples > track ? m_mostSamples - track : 0);
    }
    while (samples > 0) {
        const uint64_t part = std::min<uint64_t>(samples, quiet.size());
        if (!m_writer.WriteAudio(quiet.data(), int32_t(part * 2))) {
            m_writeFailed = true;
            return false;
        }
        samples -= part;
    }
    return true;
}
