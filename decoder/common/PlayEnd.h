// The end of a play: whether, and when, its end message is posted. Each player (a sync group, a
// TOSKDecoder player) has one; its threads ask it to post once the play has ended by itself, its
// controls tell it of a stop, a pause and a seek. The rules, whichever thread reaches the end:
// - no end message after a stop: once Stop has returned, none of the play is posted;
// - one end message per play (Begin starts a play: Play, or a play made anew by a seek);
// - a pause holds it: asked for while paused, it is posted at the resume (or not, at a stop or a
//   seek that plays on);
// - none while a seek made after the data ended plays on from its position: that play ends anew.
// Its lock is taken last, after any of the player's own.
#pragma once

#include <platform/types.h>

#include <condition_variable>
#include <mutex>

class PlayEnd {
public:
    // Where the end message goes; no window: none is posted.
    void SetMessage(HWND window, UINT message);
    // A play starts, paused or not: it may end once.
    void Begin(bool paused);
    // A stop is asked for: nothing more of the play is posted, and an end waiting for a resume is
    // let go without one.
    void Stop();
    void Pause();
    void Resume();
    // A seek. True when the play is to go on from the new position (its threads made anew):
    // unless stopped or ended already, its end then comes only with the next Begin. Called only
    // once the play's data has ended, from a thread that can make the play anew.
    bool SeekPlaysOn();
    // A seek made after the data ended plays on (SeekPlaysOn), until the next Begin.
    bool PlaysOn();
    // The play has ended by itself: posts the end message, once, unless stopped or a seek plays
    // on. While paused, waits for the resume (a stop or a seek let it go without posting).
    void Post();

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    HWND m_window = nullptr;
    UINT m_message = 0;
    bool m_stopped = true; // no play, or a stop asked for
    bool m_posted = false;
    bool m_paused = false;
    bool m_playsOn = false;
};
