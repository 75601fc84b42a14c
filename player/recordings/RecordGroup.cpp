/*
 * Splits a title into tokens, keeps the paths of the recording's files and caches what the
 * decoders report about them. ParseName notes where the tokens lie, and the getters cut them out
 * of the title on demand. RefreshFileInfo and NoteChannelFileInfo fill the cache that the duration
 * and count texts read. m_fileLock covers the opening of files and m_infoLock the cached records;
 * RefreshFileInfo takes them one after the other, never nested, so a slow read does not hold up
 * readers of the records.
 */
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

// Splits after the last '/': "/media/card/a.h264" gives "/media/card/" and "a.h264". Without a
// slash the folder is an empty string, not a null pointer, so Path still returns the name.
CRecordGroup::File CRecordGroup::File::OfPath(LPCWSTR path) {
    const std::wstring_view all = path ? path : L"";
    const size_t slash = all.rfind(L'/');
    const size_t split = slash == std::wstring_view::npos ? 0 : slash + 1;
    return File{std::make_shared<const std::wstring>(all.substr(0, split)),
                CString(all.substr(split))};
}

CString CRecordGroup::File::Path() const {
    // A null folder marks a File that was never set.
    if (!folder)
        return CString();
    std::wstring path;
    path.reserve(folder->size() + size_t(name.GetLength()));
    path += *folder;
    path += name.GetString();
    return CString(std::move(path));
}

// Compares in two parts to avoid building the joined path. The length test comes first, so the
// later substr stays within `path`.
bool CRecordGroup::File::Is(std::wstring_view path) const {
    return folder && path.size() == folder->size() + size_t(name.GetLength()) &&
           path.starts_with(*folder) && path.substr(folder->size()) == name.Str();
}

void CRecordGroup::ParseName(LPCWSTR title) {
    const std::wstring_view text = title ? title : L"";
    const std::wstring_view own = m_title.Str();
    // An empty m_parsed means that the places refer to m_title, so the usual case, a group parsing
    // its own title, stores no second copy.
    if (text == own)
        m_parsed.clear();
    else
        m_parsed.assign(text);
    const std::wstring_view parsed = m_parsed.empty() ? own : std::wstring_view(m_parsed);
    std::wstring_view tokens[5];
    const size_t count = RecordingTitleTokens(parsed, tokens, 5);
    // Token 0 of the title is skipped, and each place is reset first so that a missing token reads
    // as empty. With three tokens, places 0 and 1 are filled and 2 and 3 stay empty.
    for (size_t i = 0; i < m_tokens.size(); ++i) {
        m_tokens[i] = Place{};
        if (i + 1 < count)
            m_tokens[i] = Place{uint32_t(tokens[i + 1].data() - parsed.data()),
                                uint32_t(tokens[i + 1].size())};
    }
    // Must follow the loop, since both getters read the places just set.
    m_startKey = RecordingStartKey(GetDateToken(), GetTimeToken());
}

// Only tokens 1 and 2 are compared, so titles that differ in their first token or after the time
// still match.
BOOL CRecordGroup::IsSameRecording(LPCWSTR title) const {
    std::wstring_view tokens[3];
    if (RecordingTitleTokens(title ? title : L"", tokens, 3) < 3)
        return FALSE;
    return tokens[1] == GetDateToken() && tokens[2] == GetTimeToken();
}

void CRecordGroup::AddChannelFile(LPCWSTR path) {
    m_channelFiles.push_back(File::OfPath(path));
}

void CRecordGroup::SetFilePath(LPCWSTR path) {
    m_file = File::OfPath(path);
}

void CRecordGroup::AddChannelFile(const SharedFolder& folder, std::wstring_view name) {
    m_channelFiles.push_back(File{folder, CString(name)});
}

void CRecordGroup::SetFilePath(const SharedFolder& folder, std::wstring_view name) {
    m_file = File{folder, CString(name)};
}

void CRecordGroup::GetChannelFiles(std::vector<CString>& files) const {
    files.clear();
    files.reserve(m_channelFiles.size());
    for (const File& file : m_channelFiles)
        files.push_back(file.Path());
}

BOOL CRecordGroup::HasChannelFile(LPCWSTR path) const {
    const std::wstring_view wanted = path ? path : L"";
    for (const File& file : m_channelFiles)
        if (file.Is(wanted))
            return TRUE;
    return FALSE;
}

int CRecordGroup::GetAlarmType() const {
    const std::wstring_view token4 = Token(3);
    if (token4.empty())
        return 0;
    const wchar_t last = token4.back();
    return (last >= L'0' && last <= L'9') ? last - L'0' : 0;
}

BOOL CRecordGroup::IsAlarm() const {
    const int type = GetAlarmType();
    return type >= 2 && type <= 5;
}

BOOL CRecordGroup::RefreshFileInfo(const RecordInfoReader& reader) {
    // A cached 5000 is kept, while 0 or 5001 leads to a new read. The value is also remembered to
    // detect a record noted during that read.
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
            // Only the first channel file is read; its record stands for the whole group.
            read = reader.channelFile &&
                   reader.channelFile(m_channelFiles.front().Path().GetString(), &info);
        }
        std::lock_guard<std::mutex> lock(m_infoLock);
        // A play that opened the file meanwhile noted a record this failed read must not undo.
        if (!read && m_channelInfo.Duration != cached)
            return TRUE;
        // A successful read replaces even a record noted meanwhile. A failed one stores zeros, so
        // the next refresh tries again.
        m_channelInfo = read ? info : MediaFileInfo{};
        return TRUE;
    }
    MediaFileInfoEx info{};
    {
        const auto files = LockFiles();
        if (!reader.singleFile || !reader.singleFile(m_file.Path().GetString(), &info))
            info = MediaFileInfoEx{};
    }
    // No check for a noted record is needed here, because NoteChannelFileInfo refuses single-file
    // groups.
    std::lock_guard<std::mutex> lock(m_infoLock);
    m_singleInfo = info;
    return TRUE;
}

BOOL CRecordGroup::NoteChannelFileInfo(const MediaFileInfo& info) {
    std::lock_guard<std::mutex> lock(m_infoLock);
    // Reads the field directly: GetDuration would lock m_infoLock a second time, and std::mutex is
    // not recursive.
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
    // One read serves all three parts, so they agree even if a refresh stores a new record
    // meanwhile. For example, 3725 seconds give "1:02:05", and a record not yet read gives
    // "0:00:00".
    const uint32_t seconds = GetDuration();
    wchar_t text[32];
    std::swprintf(text, 32, L"%d:%02d:%02d", static_cast<int>(seconds / 3600),
                  static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
    return CString(text);
}

CString CRecordGroup::GetFileCountText() const {
    // The per-channel count comes from the list and is right at once; the single-file count is 0
    // until the record has been read.
    const unsigned count = m_perChannel ? static_cast<unsigned>(m_channelFiles.size())
                                        : GetSingleFileInfo().ChannelCount;
    wchar_t text[16];
    std::swprintf(text, 16, L"%u", count);
    return CString(text);
}
