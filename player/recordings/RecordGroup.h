// One recording as the player lists and plays it: the title shared by its files, the tokens of
// that title, and either one file of the single-file format (played by TOSKDecoder) or up to four
// per-channel files (played as one sync group by QelDecoder).
//
// The folder scan creates and fills groups; afterwards only RefreshFileInfo changes a group, on
// the group-information thread, while the main thread may read the durations and texts: the two
// information records are guarded by a lock, so a reader never sees a half-written record.
#pragma once

#include "decoder/common/MediaFormat.h"

#include <platform/cstring.h>
#include <platform/types.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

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
    // Empties `files` and copies the channel files into it, in the order they were found.
    void GetChannelFiles(std::vector<CString>& files) const;
    BOOL HasChannelFile(LPCWSTR path) const;
    const CString& GetFilePath() const { return m_filePath; }
    size_t GetChannelFileCount() const { return m_channelFiles.size(); }
    BOOL IsPerChannel() const { return m_perChannel; }
    uint64_t GetStartKey() const { return m_startKey; }
    const CString& GetTitle() const { return m_title; }
    const CString& GetDateToken() const { return m_date; }
    const CString& GetTimeToken() const { return m_time; }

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
    CString m_title;
    CString m_date;
    CString m_time;
    CString m_token3;
    CString m_token4;
    mutable std::mutex m_infoLock;
    mutable std::mutex m_fileLock;
    MediaFileInfo m_channelInfo{};
    MediaFileInfoEx m_singleInfo{};
    CString m_filePath;
    std::vector<CString> m_channelFiles;
    BOOL m_perChannel = FALSE;
    uint64_t m_startKey = 0;
};
