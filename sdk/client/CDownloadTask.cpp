/*
 * Writes one download's bytes to the end of a local file, whose size on opening becomes the offset
 * to resume from.
 */
#include "sdk/client/CDownloadTask.h"

#include <platform/files.h>
#include <platform/text.h>

#include <sys/stat.h>

bool CDownloadTask::Open(const char* localPath) {
    // This clears the ids too, so they must be set after Open, not before it.
    Close();
    m_resumeOffset = 0;
    if (!localPath || !*localPath)
        return false;
    // The caller's text in the ANSI code page, spelt as the file system names it.
    const std::string path = plat::Utf8Path(plat::AnsiToWide(localPath));
    const bool exists = PathFileExistsA(localPath) != FALSE;
    FILE* file = std::fopen(path.c_str(), exists ? "ab+" : "wb");
    if (!file)
        return false;
    m_file.reset(file);
    // An append stream need not start positioned at its end, so without this seek ftello might not
    // give the file's size.
    if (fseeko(file, 0, SEEK_END) != 0) {
        Close();
        return false;
    }
    const off_t end = ftello(file);
    if (end < 0) {
        Close();
        return false;
    }
    m_resumeOffset = end;
    return true;
}

bool CDownloadTask::Write(const void* data, size_t length) {
    if (!m_file)
        return false;
    // A zero length skips fwrite, so data may then be null, and the call succeeds if the flush
    // does.
    const size_t written = length ? std::fwrite(data, 1, length, m_file.get()) : 0;
    const bool flushed = std::fflush(m_file.get()) == 0;
    return written == length && flushed;
}

int64_t CDownloadTask::Size() const {
    if (!m_file)
        return 0;
    const off_t at = ftello(m_file.get());
    return at < 0 ? 0 : at;
}

void CDownloadTask::Close() {
    m_file.reset();
    m_id = 0;
    m_devId.clear();
}
