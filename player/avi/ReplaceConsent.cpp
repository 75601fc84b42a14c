/*
 * Takes a snapshot of a file's identity, size and times with stat, and later compares a fresh stat
 * with it field by field.
 */
#include "player/avi/ReplaceConsent.h"

#include <sys/stat.h>

namespace {

bool Same(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

} // namespace

void CReplaceConsent::Note(const std::string& path) {
    struct stat st;
    m_noted = ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    if (!m_noted)
        return;
    m_device = st.st_dev;
    m_inode = st.st_ino;
    m_size = st.st_size;
    m_modified = st.st_mtim;
    // The change time also moves when only the permissions change or an older modification time is
    // put back.
    m_changed = st.st_ctim;
}

bool CReplaceConsent::Covers(const std::string& path) const {
    struct stat st;
    return m_noted && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           st.st_dev == m_device && st.st_ino == m_inode && st.st_size == m_size &&
           Same(st.st_mtim, m_modified) && Same(st.st_ctim, m_changed);
}
