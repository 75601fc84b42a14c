// One running download: the server's number for it (its DownPort), the local file it is written
// into, and the device it comes from. The file holds exactly the bytes received so far: every
// write is flushed at once, and a write that does not reach the file whole is reported, so a later
// download to the same file resumes where the file really ends.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

class CDownloadTask {
public:
    CDownloadTask() = default;
    ~CDownloadTask() { Close(); }
    CDownloadTask(const CDownloadTask&) = delete;
    CDownloadTask& operator=(const CDownloadTask&) = delete;

    // Opens the local file for appending (an existing one) or creates it. The path is a narrow
    // text in the ANSI code page, as the caller gave it. False when it cannot be opened; the
    // resume offset is then 0.
    bool Open(const char* localPath);
    // The file's size when it was opened: where the download resumes.
    int64_t ResumeOffset() const { return m_resumeOffset; }

    // Appends and flushes. False when the bytes did not all reach the file.
    bool Write(const void* data, size_t length);
    // The file's current size; 0 without a file.
    int64_t Size() const;
    // Closes the file and forgets the ids.
    void Close();
    bool IsOpen() const { return m_file != nullptr; }

    uint32_t GetId() const { return m_id; }
    void SetId(uint32_t id) { m_id = id; }
    const std::string& GetDevId() const { return m_devId; }
    void SetDevId(const char* devId) { m_devId = devId ? devId : ""; }

private:
    struct FileCloser {
        void operator()(FILE* file) const { std::fclose(file); }
    };

    uint32_t m_id = 0;
    std::unique_ptr<FILE, FileCloser> m_file;
    std::string m_devId;
    int64_t m_resumeOffset = 0;
};
