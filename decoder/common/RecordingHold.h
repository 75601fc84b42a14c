// Advisory hold on a recording file, shared between both decoder libraries and other processes
// that use them: every recording reader holds its file shared while it is open; the duration
// repair writes only when it can hold the file exclusively, so it never changes a recording that
// someone is playing.
#pragma once

#include <string>

class CRecordingHold {
public:
    CRecordingHold() = default;
    ~CRecordingHold() { Release(); }
    CRecordingHold(const CRecordingHold&) = delete;
    CRecordingHold& operator=(const CRecordingHold&) = delete;

    // Holds `utf8Path` shared (readers); false when the file cannot be opened or another holds it
    // exclusively.
    bool HoldShared(const std::string& utf8Path);
    // Holds `utf8Path` exclusively, without waiting; false when anyone else holds it.
    bool HoldExclusive(const std::string& utf8Path);
    // Takes an exclusive hold on an open descriptor, without waiting; false when anyone else
    // holds the file. The descriptor stays the caller's.
    static bool TryExclusive(int fd);
    void Release();
    bool IsHeld() const { return m_fd >= 0; }

private:
    bool Hold(const std::string& utf8Path, int operation);

    int m_fd = -1;
};
