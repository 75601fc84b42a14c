// Advisory hold on a recording file, shared between this library and other processes that use it:
// a player holds its recording shared while it is open; the duration repair writes only when it
// can hold the file exclusively, so it never changes a recording that someone is playing.
#pragma once

#include <string>

namespace tosk {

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
    void Release();
    bool IsHeld() const { return m_fd >= 0; }

private:
    bool Hold(const std::string& utf8Path, int operation);

    int m_fd = -1;
};

} // namespace tosk
