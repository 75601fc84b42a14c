#include "player/recordings/RecordGroup.h"

#include "decoder/qeldecoder/QelDecoder.h"
#include "decoder/toskdecoder/TOSKDecoder.h"
#include "player/recordings/RecordingName.h"

#include <cstdio>
#include <cstring>

const RecordInfoReader& RecordInfoReader::Decoders() {
    static const RecordInfoReader reader{
        [](LPCWSTR path, MediaFileInfo* info) { return QELNET_Stream_GetFileInfo(path, info); },
        [](LPCWSTR path, MediaFileInfoEx* info) { return QEL_GetFileInfoEx(path, info); }};
    return reader;
}

CRecordGroup::CRecordGroup(BOOL perChannel, LPCWSTR title)
    : m_title(title ? title : L""), m_perChannel(perChannel) {
    ParseName(m_title.GetString());
}

void CRecordGroup::ParseName(LPCWSTR title) {
    const std::vector<std::wstring> tokens = SplitRecordingTitle(title ? title : L"");
    CString* fields[] = {&m_date, &m_time, &m_token3, &m_token4};
    for (size_t i = 0; i < 4; ++i)
        *fields[i] = i + 1 < tokens.size() ? tokens[i + 1].c_str() : L"";
    m_startKey = RecordingStartKey(m_date.GetString(), m_time.GetString());
}

BOOL CRecordGroup::IsSameRecording(LPCWSTR title) const {
    const std::vector<std::wstring> tokens = SplitRecordingTitle(title ? title : L"");
    if (tokens.size() < 3)
        return FALSE;
    return tokens[1] == m_date.GetString() && tokens[2] == m_time.GetString();
}

void CRecordGroup::AddChannelFile(LPCWSTR path) {
    m_channelFiles.emplace_back(path);
}

void CRecordGroup::SetFilePath(LPCWSTR path) {
    m_filePath = path;
}

void CRecordGroup::GetChannelFiles(std::vector<CString>& files) const {
    files = m_channelFiles;
}

BOOL CRecordGroup::HasChannelFile(LPCWSTR path) const {
    for (const CString& file : m_channelFiles)
        if (file == path)
            return TRUE;
    return FALSE;
}

int CRecordGroup::GetAlarmType() const {
    if (m_token4.IsEmpty())
        return 0;
    const wchar_t last = m_token4.GetString()[m_token4.GetLength() - 1];
    return (last >= L'0' && last <= L'9') ? last - L'0' : 0;
}

BOOL CRecordGroup::IsAlarm() const {
    const int type = GetAlarmType();
    return type >= 2 && type <= 5;
}

BOOL CRecordGroup::RefreshFileInfo(const RecordInfoReader& reader) {
    const uint32_t cached = GetDuration();
    if (cached != 0 && cached <= kTrustedDuration)
        return FALSE;
    if (m_perChannel) {
        if (m_channelFiles.empty())
            return FALSE;
        MediaFileInfo info{};
        bool read = false;
        {
            const auto files = LockFiles();
            read =
                reader.channelFile && reader.channelFile(m_channelFiles.front().GetString(), &info);
        }
        std::lock_guard<std::mutex> lock(m_infoLock);
        // A play that opened the file meanwhile noted a record this failed read must not undo.
        if (!read && m_channelInfo.Duration != cached)
            return TRUE;
        m_channelInfo = read ? info : MediaFileInfo{};
        return TRUE;
    }
    MediaFileInfoEx info{};
    {
        const auto files = LockFiles();
        if (!reader.singleFile || !reader.singleFile(m_filePath.GetString(), &info))
            info = MediaFileInfoEx{};
    }
    std::lock_guard<std::mutex> lock(m_infoLock);
    m_singleInfo = info;
    return TRUE;
}

BOOL CRecordGroup::NoteChannelFileInfo(const MediaFileInfo& info) {
    std::lock_guard<std::mutex> lock(m_infoLock);
    const uint32_t cached = m_channelInfo.Duration;
    if (!m_perChannel || info.Duration == 0 || (cached != 0 && cached <= kTrustedDuration))
        return FALSE;
    m_channelInfo = info;
    return TRUE;
}

MediaFileInfo CRecordGroup::GetChannelFileInfo() const {
    std::lock_guard<std::mutex> lock(m_infoLock);
    return m_channelInfo;
}

MediaFileInfoEx CRecordGroup::GetSingleFileInfo() const {
    std::lock_guard<std::mutex> lock(m_infoLock);
    return m_singleInfo;
}

uint32_t CRecordGroup::GetDuration() const {
    std::lock_guard<std::mutex> lock(m_infoLock);
    return m_perChannel ? m_channelInfo.Duration : m_singleInfo.Duration;
}

CString CRecordGroup::GetDurationText() const {
    if (m_perChannel && m_channelFiles.empty())
        return CString();
    const uint32_t seconds = GetDuration();
    wchar_t text[32];
    std::swprintf(text, 32, L"%d:%02d:%02d", static_cast<int>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    return CString(text);
}

CString CRecordGroup::GetFileCountText() const {
    const unsigned count = m_perChannel ? static_cast<unsigned>(m_channelFiles.size())
                                        : GetSingleFileInfo().ChannelCount;
    wchar_t text[16];
    std::swprintf(text, 16, L"%u", count);
    return CString(text);
}
