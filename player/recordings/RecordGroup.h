// One recording as the player lists and plays it: the title shared by its files, the tokens of
// that title, and either one file of the single-file format (played by TOSKDecoder) or up to four
// per-channel files (played as one sync group by QelDecoder).
//
// The folder scan creates and fills groups; afterwards only RefreshFileInfo changes a group, on
// the group-information thread, while the main thread may read the durations and texts: the two
// information records are guarded by a lock, so a reader never sees a half-written record.
//
// A folder of thousands of recordings makes thousands of groups, so a group holds each text once:
// the tokens are places in the title, and a file is its folder's path (one string shared by every
// file the scan found in that folder) and its name.
#pragma once

#include "decoder/common/MediaFormat.h"

#include <platform/cstring.h>
#include <platform/types.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// A folder's path with its last '/' ("/media/card/2013/"), shared by the files found in it.
using SharedFolder = std::shared_ptr<const std::wstring>;

// How RefreshFileInfo reads the information records; the default calls the decoder libraries
// (QELNET_Stream_GetFileInfo, QEL_GetFileInfoEx).
struct RecordInfoReader {
    std::function<BOOL(LPCWSTR path, MediaFileInfo* info)> channelFile;
    std::function<BOOL(LPCWSTR path, MediaFileInfoEx* info)> singleFile;

    static const RecordInfoReader& Decoders();
};

class CRecordGroup {
public:
    // A cached duration outside 1..kTrustedDuration seconds is read again by RefreshFileInfo.
    static constexpr uint32_t kTrustedDuration = 5000;

    CRecordGroup(BOOL perChannel, LPCWSTR title);
    CRecordGroup(const CRecordGroup&) = delete;
    CRecordGroup& operator=(const CRecordGroup&) = delete;

    // Fills the four tokens and the start key from the title.
    void ParseName(LPCWSTR title);
    // The title's date and time tokens equal this group's (case-sensitive); FALSE for a title of
    // fewer than three tokens.
    BOOL IsSameRecording(LPCWSTR title) const;

    void AddChannelFile(LPCWSTR path);
    void SetFilePath(LPCWSTR path);
    // The same with the path as a shared folder and the file's name in it (as the scan adds them).
    void AddChannelFile(const SharedFolder& folder, std::wstring_view name);
    void SetFilePath(const SharedFolder& folder, std::wstring_view name);
    // Empties `files` and copies the channel files into it, in the order they were found.
    void GetChannelFiles(std::vector<CString>& files) const;
    BOOL HasChannelFile(LPCWSTR path) const;
    // The single file's full path (empty when there is none).
    CString GetFilePath() const { return m_file.Path(); }
    size_t GetChannelFileCount() const { return m_channelFiles.size(); }
    BOOL IsPerChannel() const { return m_perChannel; }
    uint64_t GetStartKey() const { return m_startKey; }
    const CString& GetTitle() const { return m_title; }
    std::wstring_view GetDateToken() const { return Token(0); }
    std::wstring_view GetTimeToken() const { return Token(1); }

    // The digit that ends token 4 (0 when it is not a digit or the token is empty).
    int GetAlarmType() const;
    // Alarm types 2 to 5.
    BOOL IsAlarm() const;

    // Reads the information record of the group's format when its cached duration is 0 or over
    // kTrustedDuration seconds; a failed read leaves the record zeroed, unless the record was
    // filled by NoteChannelFileInfo meanwhile. TRUE when it read.
    BOOL RefreshFileInfo(const RecordInfoReader& reader = RecordInfoReader::Decoders());
    // What opening the first channel file for play learned of it. Readers hold a recording without
    // sharing, so a refresh cannot read a channel file that is playing: the play's own record
    // takes the place of a cached duration that would be read again. FALSE when nothing changed.
    BOOL NoteChannelFileInfo(const MediaFileInfo& info);
    // Held while the group's files are opened: by the information read for as long as it has a
    // file open, and by a play while it opens them. Readers hold a recording without sharing, so
    // a play that met the information read half-way could not open its file.
    std::unique_lock<std::mutex> LockFiles() const {
        return std::unique_lock<std::mutex>(m_fileLock);
    }
    // Copies of the records (zero until read).
    MediaFileInfo GetChannelFileInfo() const;
    MediaFileInfoEx GetSingleFileInfo() const;

    // Seconds, from the record of the group's format.
    uint32_t GetDuration() const;
    // "%d:%02d:%02d"; empty for a per-channel group without channel files.
    CString GetDurationText() const;
    // The number of channel files (per-channel) or of enabled channels (single file).
    CString GetFileCountText() const;
    // The vehicle text of the GPS list: empty.
    CString GetPlateText() const { return CString(); }

private:
    // A file: its folder's shared path and its name.
    struct File {
        SharedFolder folder;
        CString name;

        static File OfPath(LPCWSTR path);
        CString Path() const;
        bool Is(std::wstring_view path) const;
    };
    // Token 1 to 4 of the title ParseName was given: places in it.
    struct Place {
        uint32_t at = 0;
        uint32_t length = 0;
    };

    // Token 1 + `i`.
    std::wstring_view Token(size_t i) const {
        const std::wstring_view parsed =
            m_parsed.empty() ? std::wstring_view(m_title.Str()) : std::wstring_view(m_parsed);
        return parsed.substr(m_tokens[i].at, m_tokens[i].length);
    }

    CString m_title;
    // The title ParseName was given when it is not m_title (empty otherwise).
    std::wstring m_parsed;
    std::array<Place, 4> m_tokens{};
    mutable std::mutex m_infoLock;
    mutable std::mutex m_fileLock;
    MediaFileInfo m_channelInfo{};
    MediaFileInfoEx m_singleInfo{};
    File m_file;
    std::vector<File> m_channelFiles;
    BOOL m_perChannel = FALSE;
    uint64_t m_startKey = 0;
};
