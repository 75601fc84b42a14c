/*
 * Decides whether a play that ran out posts its end message: the controls set flags under one
 * lock, and Post sleeps on them until they settle the answer.
 */
#include "decoder/common/PlayEnd.h"

#include <platform/user.h>

void PlayEnd::SetMessage(HWND window, UINT message) {
    std::lock_guard lock(m_lock);
    m_window = window;
    m_message = message;
}

void PlayEnd::Begin(bool paused) {
    std::lock_guard lock(m_lock);
    m_stopped = false;
    m_posted = false;
    m_playsOn = false;
    m_paused = paused;
}

void PlayEnd::Stop() {
    {
        std::lock_guard lock(m_lock);
        m_stopped = true;
        m_paused = false;
    }
    m_changed.notify_all();
}

void PlayEnd::Pause() {
    std::lock_guard lock(m_lock);
    m_paused = true;
}

void PlayEnd::Resume() {
    {
        std::lock_guard lock(m_lock);
        m_paused = false;
    }
    m_changed.notify_all();
}

bool PlayEnd::SeekPlaysOn() {
    {
        std::lock_guard lock(m_lock);
        // The play is already over here, so m_playsOn stays clear and the caller gets false.
        if (m_stopped || m_posted)
            return false;
        m_playsOn = true;
    }
    m_changed.notify_all();
    return true;
}

bool PlayEnd::PlaysOn() {
    std::lock_guard lock(m_lock);
    return m_playsOn;
}

void PlayEnd::Post() {
    std::unique_lock lock(m_lock);
    // Sleeps only while paused with the other three flags clear. Stop clears m_paused too, so the
    // test below tells it from a resume.
    m_changed.wait(lock, [this] { return m_stopped || m_playsOn || m_posted || !m_paused; });
    if (m_stopped || m_playsOn || m_posted)
        return;
    m_posted = true;
    // Posted under the lock: a stop comes wholly before it or after it.
    if (m_window)
        PostMessageW(m_window, m_message, 0, 0);
}
