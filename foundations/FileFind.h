// CFileFind: the entries of one folder that match a wildcard pattern.
//
// Calling order: FindFile(pattern); then, while the last result was TRUE, FindNextFile() and read
// the current entry through the getters. FindNextFile() makes the entry fetched ahead current and
// fetches the next one; FALSE means the entry that just became current is the last (process it,
// then stop). Callers skip IsDots() entries and descend into IsDirectory() ones.
//
// Paths that this class builds use '/' between the root and the name.
#pragma once

#include <platform/cstring.h>
#include <platform/ctime.h>
#include <platform/files.h>

#include <memory>

class CFileFind {
public:
    CFileFind();
    virtual ~CFileFind();
    CFileFind(const CFileFind&) = delete;
    CFileFind& operator=(const CFileFind&) = delete;

    virtual CString GetFileName() const;
    // Root, a separator unless the root already ends in one, and the name.
    virtual CString GetFilePath() const;
    // The name without its extension (the part from its last '.').
    virtual CString GetFileTitle() const;
    virtual CString GetFileURL() const;
    virtual CString GetRoot() const;
    // Times of the current entry; FALSE (and the output untouched) without one.
    virtual BOOL GetLastWriteTime(CTime& time) const;
    virtual BOOL GetLastWriteTime(FILETIME* time) const;
    virtual BOOL GetLastAccessTime(CTime& time) const;
    virtual BOOL GetLastAccessTime(FILETIME* time) const;
    virtual BOOL GetCreationTime(CTime& time) const;
    virtual BOOL GetCreationTime(FILETIME* time) const;
    // A current entry exists and has at least one attribute bit of the mask.
    virtual BOOL MatchesMask(DWORD mask) const;
    // The current entry is the folder "." or "..".
    virtual BOOL IsDots() const;
    // Starts a search (NULL means "*.*"); FALSE with the last error set when nothing can be
    // listed: ERROR_BAD_ARGUMENTS for a pattern over 259 characters, ERROR_INVALID_NAME when the
    // pattern has no full path, otherwise FindFirstFileW's error.
    virtual BOOL FindFile(LPCWSTR pattern = nullptr, DWORD unused = 0);
    virtual BOOL FindNextFile();
    virtual void CloseContext();

    BOOL IsDirectory() const;
    ULONGLONG GetLength() const;
    void Close();

private:
    template <typename Get> BOOL CopyTime(Get get, CTime& time) const;
    template <typename Get> BOOL CopyTime(Get get, FILETIME* time) const;

    std::unique_ptr<WIN32_FIND_DATAW> m_current;
    std::unique_ptr<WIN32_FIND_DATAW> m_next;
    HANDLE m_search = nullptr;
    CString m_root;
    wchar_t m_separator = L'/';
};
