#include "decoder/qeldecoder/CSyncFilePlayer.h"

#include "decoder/qeldecoder/CSyncGroup.h"

#include <algorithm>
#include <cstring>

BOOL CSyncFilePlayer::Open(const wchar_t* path, HWND pane, const VideoMargins* margins,
                           MediaFileInfo* info) {
    StopAll();
    if (!path || !margins)
        return FALSE;
    m_reader = OpenReader(path, FALSE);
    if (!m_reader)
        return FALSE;
    if (info) {
        std::memset(info, 0, sizeof *info);
        m_reader->GetInfo(info);
    }
    // Positions count from the recording's first picture, also after a seek made before the
    // threads read anything.
    m_firstTs = m_reader->FirstVideoTimestamp();
    const uint32_t fps = std::min<uint32_t>(m_reader->GetFramesPerSecond(), 255);
    if (!m_channel.Open(static_cast<uint8_t>(fps), int32_t(m_reader->GetWidth()),
                        int32_t(m_reader->GetHeight()), pane, margins)) {
        m_reader.reset();
        return FALSE;
    }
    return TRUE;
}

void CSyncFilePlayer::StopAll() {
    DropPending();
    DropHeld();
    m_videoSinceVoice = 0;
    m_channel.StopThread();
    m_channel.Close();
    if (m_reader)
        m_reader->Close();
}

BOOL CSyncFilePlayer::HasAudio() const {
    return m_reader && m_reader->HasAudio() ? TRUE : FALSE;
}

uint32_t CSyncFilePlayer::FrameInterval() const {
    return m_reader ? std::max<uint32_t>(m_reader->GetFrameInterval(), 1) : 40;
}

int32_t CSyncFilePlayer::Position() const {
    const uint64_t first = m_firstTs.load();
    // Pictures held for the sound are read but not yet shown.
    const uint64_t current = m_holding.load() ? m_shownTs.load() : m_currentTs.load();
    if (first == 0 || current < first)
        return 0;
    return static_cast<int32_t>(std::min<uint64_t>((current - first) / 1000, INT32_MAX));
}

int32_t CSyncFilePlayer::Duration() const {
    return m_reader ? static_cast<int32_t>(std::min<uint32_t>(m_reader->GetDuration(), INT32_MAX))
                    : 0;
}

void CSyncFilePlayer::NoteVideo(uint64_t timestamp) {
    m_currentTs.store(timestamp);
    if (m_firstTs.load() == 0)
        m_firstTs.store(timestamp);
}

bool CSyncFilePlayer::ReadNext(BOOL keyFramesOnly, CxMemUnit** unit) {
    if (m_pending) {
        *unit = m_pending;
        m_pending = nullptr;
        return true;
    }
    *unit = nullptr;
    return m_reader->ReadFrame(keyFramesOnly, unit) && *unit;
}

void CSyncFilePlayer::DropPending() {
    CSyncGroup::ReleaseUnit(m_pending);
    m_pending = nullptr;
}

bool CSyncFilePlayer::IsActiveVoice(const MediaFrameHeader& header) const {
    return FrameKind(header.Type) == kFrameKindAudio && m_index == m_group->ActiveIndex() &&
           m_group->SpeedLevel() == 0 && !m_group->SoundStalled();
}

void CSyncFilePlayer::HoldVideo(CxMemUnit* unit) {
    m_heldVideo.push_back(unit);
    m_holding = true;
    while (m_heldVideo.size() > kHeldLimit)
        PushHeldFront();
}

void CSyncFilePlayer::PushHeldFront() {
    CxMemUnit* unit = m_heldVideo.front();
    m_heldVideo.pop_front();
    m_shownTs = FrameTimestamp(LoadRecord<MediaFrameHeader>(unit->GetData()));
    m_channel.Push(unit);
    m_holding = !m_heldVideo.empty();
}

void CSyncFilePlayer::ReleaseHeld(uint64_t until, bool all) {
    while (!m_heldVideo.empty()) {
        CxMemUnit* unit = m_heldVideo.front();
        if (!all && FrameTimestamp(LoadRecord<MediaFrameHeader>(unit->GetData())) >= until)
            break;
        PushHeldFront();
    }
}

bool CSyncFilePlayer::HeldFront(uint64_t* timestamp) const {
    if (m_heldVideo.empty())
        return false;
    *timestamp = FrameTimestamp(LoadRecord<MediaFrameHeader>(m_heldVideo.front()->GetData()));
    return true;
}

void CSyncFilePlayer::DropHeld() {
    for (CxMemUnit* unit : m_heldVideo)
        CSyncGroup::ReleaseUnit(unit);
    m_heldVideo.clear();
    m_holding = false;
}

BOOL CSyncFilePlayer::Seek(uint32_t second) {
    if (!m_reader)
        return FALSE;
    DropPending();
    DropHeld();
    m_videoSinceVoice = 0;
    m_channel.Flush();
    m_currentTs.store(m_reader->Seek(second));
    // Key-frames-only play goes on from the key frame sought: the frame read below moves the
    // cursor past this entry, as when normal play reads it.
    CFrameIndex& index = m_reader->GetIndex();
    if (second < index.GetCount())
        index.SetCursor(second);
    return ReadVideo(1, FALSE);
}

void CSyncFilePlayer::CatchUp(uint64_t until, BOOL keyFramesOnly) {
    if (!m_reader)
        return;
    ReleaseHeld(0, true); // the pictures held come first
    const uint64_t interval = m_group->BaseIntervalMs();
    CxMemUnit* held = nullptr; // the last picture read: shown when nothing follows
    while (m_currentTs.load() + interval <= until) {
        CxMemUnit* unit = nullptr;
        if (!ReadNext(keyFramesOnly, &unit))
            break;
        const MediaFrameHeader header = LoadRecord<MediaFrameHeader>(unit->GetData());
        switch (FrameKind(header.Type)) {
        case kFrameKindVideo:
            NoteVideo(FrameTimestamp(header));
            if (IsClock())
                m_group->SetClockTs(FrameTimestamp(header));
            if (held) {
                held->SetTag(CxMemUnit::kTagDecodeOnly);
                m_channel.Push(held);
            }
            held = unit;
            break;
        case kFrameKindGps:
            m_group->OnGpsUnit(unit);
            CSyncGroup::ReleaseUnit(unit);
            break;
        default:
            CSyncGroup::ReleaseUnit(unit);
            break;
        }
    }
    if (held) {
        held->SetTag(CxMemUnit::kTagShow);
        m_channel.Push(held);
    }
}

BOOL CSyncFilePlayer::ReadVideo(uint32_t n, BOOL keyFramesOnly, bool mayHandOver) {
    if (!m_reader || n == 0)
        return FALSE;
    if (m_channel.QueueCount() >= n)
        return TRUE;
    // Pictures read with the voice and still held (the sound stopped setting the pace) are older
    // than anything the reader gives now: they are this tick's pictures, in their order.
    if (!m_heldVideo.empty()) {
        // The voice read before is played first: its sound hands them over meanwhile.
        if (m_group->VoiceSounding())
            return TRUE;
        // From the moment the sound reached, at the pictures' pace.
        if (const uint64_t now = m_group->SoundMomentNow()) {
            ReleaseHeld(now + 1, false);
            // The last of them shown: the voice right behind them comes back at this moment.
            if (m_heldVideo.empty() && mayHandOver)
                HandOverVoiceBehind(keyFramesOnly);
            return TRUE;
        }
        for (uint32_t i = 0; i < n && !m_heldVideo.empty(); ++i) {
            const bool shown = i + 1 == n || m_heldVideo.size() == 1;
            m_heldVideo.front()->SetTag(shown ? CxMemUnit::kTagShow : CxMemUnit::kTagDecodeOnly);
            PushHeldFront();
        }
        return TRUE;
    }
    const int64_t last = int64_t(n) - 1;
    // A decode-only picture goes to the channel once the next frame is read: when the data ends
    // instead, it is the file's last picture and is shown.
    CxMemUnit* held = nullptr;
    auto pushHeld = [&](int32_t tag) {
        if (held) {
            held->SetTag(tag);
            m_channel.Push(held);
            held = nullptr;
        }
    };
    for (int64_t i = 0; i < int64_t(n); ++i) {
        CxMemUnit* unit = nullptr;
        if (!ReadNext(keyFramesOnly, &unit)) {
            pushHeld(CxMemUnit::kTagShow);
            return FALSE;
        }
        if (FrameKind(LoadRecord<MediaFrameHeader>(unit->GetData()).Type) == kFrameKindVideo)
            pushHeld(CxMemUnit::kTagDecodeOnly);
        const MediaFrameHeader header = LoadRecord<MediaFrameHeader>(unit->GetData());
        if (mayHandOver && IsActiveVoice(header)) {
            pushHeld(CxMemUnit::kTagShow);
            m_videoSinceVoice = 0;
            m_lastVoice = SoundMoment::Following(m_lastVoice, unit);
            m_group->HandOverToSound(unit, m_currentTs.load());
            return TRUE;
        }
        switch (FrameKind(header.Type)) {
        case kFrameKindVideo: {
            const uint64_t ts = FrameTimestamp(header);
            NoteVideo(ts);
            bool settles = false; // a frame of another file that caught up with the clock
            if (IsClock())
                m_group->SetClockTs(ts);
            else if (m_group->IsLate(ts))
                --i; // does not count
            else
                settles = true;
            if (i == last || settles) {
                unit->SetTag(CxMemUnit::kTagShow);
                m_channel.Push(unit);
            } else {
                held = unit;
            }
            if (settles)
                return TRUE;
            break;
        }
        case kFrameKindGps:
            m_group->OnGpsUnit(unit);
            CSyncGroup::ReleaseUnit(unit);
            --i;
            break;
        default:
            CSyncGroup::ReleaseUnit(unit);
            --i;
            break;
        }
    }
    pushHeld(CxMemUnit::kTagShow);
    if (mayHandOver)
        HandOverVoiceBehind(keyFramesOnly);
    return TRUE;
}

void CSyncFilePlayer::HandOverVoiceBehind(BOOL keyFramesOnly) {
    // A voice frame right behind the pictures read hands over now, so that the sound starts
    // with the pictures of its moment; anything else is kept for the next read.
    if (m_index != m_group->ActiveIndex())
        return;
    CxMemUnit* next = nullptr;
    if (!ReadNext(keyFramesOnly, &next))
        return;
    if (IsActiveVoice(LoadRecord<MediaFrameHeader>(next->GetData()))) {
        m_videoSinceVoice = 0;
        m_lastVoice = SoundMoment::Following(m_lastVoice, next);
        m_group->HandOverToSound(next, m_currentTs.load());
    } else {
        m_pending = next;
    }
}

BOOL CSyncFilePlayer::AudioPrefill() {
    if (!m_reader)
        return FALSE;
    // The active file tops the voice queued up to two frames, and reads on while the sound runs
    // behind its moments further than that voice reaches (the pictures of the time the sound
    // reaches are read with it). The others read until they have caught up with the clock file,
    // whatever voice they carry.
    int audio = 0;
    const bool active = m_index == m_group->ActiveIndex();
    if (active)
        audio = int(std::min<size_t>(m_group->QueuedAudioUnits(), 2));
    // With voice queued, the pictures read ahead of the sound stop at what may wait for their
    // moment: voice stamped in long batches comes again only after seconds of pictures, which
    // are read as the sound reaches them, not let go ahead of it.
    while (
        !IsClock() || audio < 2 ||
        (active && m_heldVideo.size() < kHeldLimit && m_group->VoiceReadFallsShort(m_lastVoice))) {
        if (!IsClock() && !m_group->IsLate(m_currentTs.load()))
            return TRUE;
        // A file that claims sound but carries none must not be read whole into the queue.
        if (m_channel.QueueCount() >= kPrefillQueueLimit)
            return TRUE;
        CxMemUnit* unit = nullptr;
        if (!ReadNext(FALSE, &unit))
            return FALSE;
        const MediaFrameHeader header = LoadRecord<MediaFrameHeader>(unit->GetData());
        switch (FrameKind(header.Type)) {
        case kFrameKindVideo: {
            const uint64_t ts = FrameTimestamp(header);
            if (m_heldVideo.empty())
                m_shownTs = m_currentTs.load(); // the moment shown until the sound reaches ts
            NoteVideo(ts);
            if (IsClock())
                m_group->SetClockTs(ts);
            unit->SetTag(CxMemUnit::kTagShow);
            HoldVideo(unit);
            // The active file's voice stopped coming: the pacer plays on from here, the
            // pictures held first, at their pace from the moment the sound reached.
            if (m_index == m_group->ActiveIndex() && !m_lastVoice.Covers(ts) &&
                ++m_videoSinceVoice > kVideoWithoutVoice) {
                m_group->HandBackToPacer();
                return TRUE;
            }
            break;
        }
        case kFrameKindAudio:
            if (m_index == m_group->ActiveIndex() && m_group->SpeedLevel() == 0) {
                m_lastVoice = SoundMoment::Following(m_lastVoice, unit);
                m_group->QueueAudio(unit);
                m_videoSinceVoice = 0;
            } else {
                CSyncGroup::ReleaseUnit(unit);
            }
            ++audio;
            break;
        case kFrameKindGps:
            m_group->OnGpsUnit(unit);
            CSyncGroup::ReleaseUnit(unit);
            break;
        default:
            CSyncGroup::ReleaseUnit(unit);
            break;
        }
    }
    return TRUE;
}
