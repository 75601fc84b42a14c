// A file the user agreed to replace (answered Yes in the save dialog's question), as it was when
// the user agreed: the same file (device and inode), of the same size and with the same
// modification and change times. A later question about the same output is not asked again while
// the file is still that one; a file changed since, or another file at the path, is asked about.
#pragma once

#include <ctime>
#include <string>
#include <sys/types.h>

class CReplaceConsent {
public:
    // Notes the file at `path` (a UTF-8 path; a symbolic link followed) as it is now; without a
    // regular file there nothing is noted.
    void Note(const std::string& path);
    // The file at `path` is the one noted, unchanged.
    bool Covers(const std::string& path) const;
    void Forget() { m_noted = false; }

private:
    bool m_noted = false;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    off_t m_size = 0;
    timespec m_modified{};
    timespec m_changed{};
};
