// What the main window asks of the rest of the program and of the user: the modal dialogs it
// opens, the folder and save-file choices, message boxes and the folder scan. The defaults are
// the program's own; tests replace single entries. The About and options dialogs belong to the
// program's start-up code, which installs them (FrameServices::Program).
#pragma once

#include "player/recordings/FolderScan.h"
#include "player/recordings/ScanCondition.h"

#include <platform/cstring.h>
#include <platform/types.h>

#include <functional>

class CRecordGroup;
class CScanWorker;
class IAviExportFrame;

struct FrameServices {
    // Modal dialogs; `parent` is the active window.
    std::function<void(HWND parent)> about;
    std::function<void(HWND parent)> options;
    std::function<void(HWND parent)> format;
    std::function<void(HWND parent, CRecordGroup* group, IAviExportFrame* frame)> convertAvi;
    // The search dialog: true (and the condition filled) when the user chose "Search".
    std::function<bool(HWND parent, ScanCondition& condition)> search;
    // The folder to import; false when the user cancelled.
    std::function<bool(HWND parent, CString& folder)> browseFolder;
    // Scans a condition into `groups` (the wait dialog).
    std::function<void(HWND parent, const ScanCondition& condition, RecordGroupList& groups)> scan;
    // Shows a scan started ahead until it ends (the wait dialog on the running scan).
    std::function<void(HWND parent, CScanWorker& running)> showScan;
    // The save-file dialog for a snapshot: `path` holds the proposed name and receives the
    // chosen path; false when cancelled. An existing file was confirmed by the user.
    std::function<bool(HWND parent, CString& path)> saveSnapshotAs;
    // A message box with a string-table text.
    std::function<int(UINT stringId, UINT type)> message;
    // A message box with a text of the language file.
    std::function<int(const CString& text, UINT type)> messageText;

    // The program's entries for every service (the About and options dialogs stay empty until
    // the program sets them).
    static FrameServices Default();
    // The process's services: what a main frame made without its own gets.
    static FrameServices& Program();
};
