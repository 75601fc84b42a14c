/*
 * Lists one folder's matching entries with a one-entry lookahead. FindFile fetches the first match
 * into m_next and takes the root folder from the pattern's full path; FindNextFile then moves that
 * entry to m_current and fetches the one after it. The getters for name, times, attributes and
 * size read m_current alone, so they give empty, zero or FALSE until FindNextFile has been called.
 */
#include "foundations/FileFind.h"

#include <cwchar>

namespace {

constexpr size_t kMaxPattern = MAX_PATH - 1;

bool IsSeparator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

} // namespace

CFileFind::CFileFind() = default;

// During destruction the virtual CloseContext resolves to this class's version, not to a derived
// override.
CFileFind::~CFileFind() {
    Close();
}

CString CFileFind::GetFileName() const {
    return m_current ? CString(m_current->cFileName) : CString();
}

CString CFileFind::GetFilePath() const {
    CString path = m_root;
    if (path.IsEmpty() || !IsSeparator(path[path.GetLength() - 1]))
        path += m_separator;
    return path + GetFileName();
}

CString CFileFind::GetFileTitle() const {
    const CString path = GetFilePath();
    int start = 0;
    for (int i = 0; i < path.GetLength(); ++i)
        if (IsSeparator(path[i]))
            start = i + 1;
    CString name = path.Mid(start);
    // Only the last dot counts: "a.tar.gz" gives "a.tar", and ".cfg" gives an empty title.
    const int dot = name.ReverseFind(L'.');
    return dot < 0 ? name : name.Left(dot);
}

CString CFileFind::GetFileURL() const {
    return CString(L"file://") + GetFilePath();
}

CString CFileFind::GetRoot() const {
    return m_root;
}

template <typename Get> BOOL CFileFind::CopyTime(Get get, CTime& time) const {
    if (!m_current)
        return FALSE;
    time = CTime(get(*m_current));
    return TRUE;
}

template <typename Get> BOOL CFileFind::CopyTime(Get get, FILETIME* time) const {
    if (!m_current || !time)
        return FALSE;
    *time = get(*m_current);
    return TRUE;
}

namespace {
const auto kWrite = [](const WIN32_FIND_DATAW& d) { return d.ftLastWriteTime; };
const auto kAccess = [](const WIN32_FIND_DATAW& d) { return d.ftLastAccessTime; };
const auto kCreation = [](const WIN32_FIND_DATAW& d) { return d.ftCreationTime; };
} // namespace

BOOL CFileFind::GetLastWriteTime(CTime& time) const {
    return CopyTime(kWrite, time);
}
BOOL CFileFind::GetLastWriteTime(FILETIME* time) const {
    return CopyTime(kWrite, time);
}
BOOL CFileFind::GetLastAccessTime(CTime& time) const {
    return CopyTime(kAccess, time);
}
BOOL CFileFind::GetLastAccessTime(FILETIME* time) const {
    return CopyTime(kAccess, time);
}
BOOL CFileFind::GetCreationTime(CTime& time) const {
    return CopyTime(kCreation, time);
}
BOOL CFileFind::GetCreationTime(FILETIME* time) const {
    return CopyTime(kCreation, time);
}

BOOL CFileFind::MatchesMask(DWORD mask) const {
    return m_current && (m_current->dwFileAttributes & mask) != 0;
}

BOOL CFileFind::IsDots() const {
    if (!MatchesMask(FILE_ATTRIBUTE_DIRECTORY))
        return FALSE;
    const wchar_t* name = m_current->cFileName;
    return std::wcscmp(name, L".") == 0 || std::wcscmp(name, L"..") == 0;
}

BOOL CFileFind::IsDirectory() const {
    return MatchesMask(FILE_ATTRIBUTE_DIRECTORY);
}

ULONGLONG CFileFind::GetLength() const {
    if (!m_current)
        return 0;
    // Widened before the shift, since the high half is a 32-bit value: high 1 and low 5 give
    // 4294967301.
    return (static_cast<ULONGLONG>(m_current->nFileSizeHigh) << 32) | m_current->nFileSizeLow;
}

BOOL CFileFind::FindFile(LPCWSTR pattern, DWORD) {
    Close();
    if (!pattern)
        pattern = L"*.*";
    if (std::wcslen(pattern) > kMaxPattern) {
        SetLastError(ERROR_BAD_ARGUMENTS);
        return FALSE;
    }
    m_next = std::make_unique<WIN32_FIND_DATAW>();
    m_search = FindFirstFileW(pattern, m_next.get());
    if (m_search == INVALID_HANDLE_VALUE) {
        // Kept across Close, whose own system calls could replace the error the caller is to read.
        const DWORD error = GetLastError();
        Close();
        SetLastError(error);
        return FALSE;
    }
    wchar_t full[MAX_PATH];
    const DWORD length = GetFullPathNameW(pattern, MAX_PATH, full, nullptr);
    if (length == 0 || length >= MAX_PATH) {
        m_root.Empty();
        Close();
        SetLastError(ERROR_INVALID_NAME);
        return FALSE;
    }
    m_root = full;
    int cut = -1;
    for (int i = 0; i < m_root.GetLength(); ++i)
        if (IsSeparator(m_root[i]))
            cut = i;
    // The root keeps its separator when it is the top folder, so paths never double it.
    m_root = cut == 0 ? m_root.Left(1) : cut > 0 ? m_root.Left(cut) : CString();
    return TRUE;
}

BOOL CFileFind::FindNextFile() {
    if (!m_search)
        return FALSE;
    // The first call needs a second buffer for the swap, or m_next would be null at the fetch
    // below. Later calls reuse the two buffers in turn.
    if (!m_current)
        m_current = std::make_unique<WIN32_FIND_DATAW>();
    std::swap(m_current, m_next);
    return FindNextFileW(m_search, m_next.get());
}

void CFileFind::CloseContext() {
    FindClose(m_search);
}

// Can be called repeatedly. A failed FindFile leaves INVALID_HANDLE_VALUE in m_search, which must
// not reach FindClose. m_root is kept, so GetRoot still answers afterwards.
void CFileFind::Close() {
    m_current.reset();
    m_next.reset();
    if (m_search && m_search != INVALID_HANDLE_VALUE) {
        CloseContext();
        m_search = nullptr;
    }
    m_search = nullptr;
}
