// The single-instance lock: a lock file in the user's runtime folder ($XDG_RUNTIME_DIR, else the
// temporary folder with the user's id in the name), held with flock for the life of the process.
// A second process finds it taken. Nothing is handed to the first instance.
#pragma once

#include <string>

class CInstanceLock {
public:
    explicit CInstanceLock(const std::string& name);
    ~CInstanceLock();
    CInstanceLock(const CInstanceLock&) = delete;
    CInstanceLock& operator=(const CInstanceLock&) = delete;

    // True when this process holds the lock; false when another does (or the file cannot be
    // made, which is not taken as another instance: IsHeldElsewhere() tells the two apart).
    bool IsHeld() const { return m_fd >= 0; }
    bool IsHeldElsewhere() const { return m_elsewhere; }
    const std::string& Path() const { return m_path; }

    // The lock file's path for a name.
    static std::string PathFor(const std::string& name);

private:
    int m_fd = -1;
    bool m_elsewhere = false;
    std::string m_path;
};
