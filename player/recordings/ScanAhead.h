// A folder scan started before the window that shows it exists: the player starts the walk of
// its command line's folder as soon as it knows it is the running instance, so that the walk of a
// folder of thousands of recordings runs while the program loads its skin and builds its window.
// The scan dialog then shows the walk from where it is and ends with it (CDlgWait), and the main
// frame takes the groups found.
#pragma once

#include "player/recordings/ScanWorker.h"

class CScanAhead {
public:
    // Starts the walk of the condition's root.
    explicit CScanAhead(ScanCondition condition);
    // Stops and joins the walk.
    ~CScanAhead() = default;
    CScanAhead(const CScanAhead&) = delete;
    CScanAhead& operator=(const CScanAhead&) = delete;

    const CString& Root() const { return m_worker.Scanner().Condition().rootPath; }
    CScanWorker& Worker() { return m_worker; }
    // The groups found, in the order found; waits for the walk's end first.
    RecordGroupList TakeGroups();

private:
    RecordGroupList m_groups;
    CScanWorker m_worker; // after the groups it fills: it ends first
};
