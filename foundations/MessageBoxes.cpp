/*
 * Keeps one process-wide caption and funnels the message box variants into the overload that takes
 * an owner, which reads the caption at each call.
 */
#include "foundations/MessageBoxes.h"

#include "foundations/LanguageMgr.h"

namespace {

// Built on first use, so it is ready even for a call made during static initialisation.
CString& Caption() {
    static CString caption;
    return caption;
}

// The string-table text in the program's language.
CString TableText(UINT id) {
    return CLanguageMgr::LoadResString(id);
}

} // namespace

void SetMessageBoxCaption(const CString& programName) {
    Caption() = programName;
}

const CString& MessageBoxCaption() {
    return Caption();
}

int ShowMessage(LPCWSTR text, UINT type) {
    return ShowMessage(GetActiveWindow(), text, type);
}

int ShowMessage(HWND owner, LPCWSTR text, UINT type) {
    return MessageBoxW(owner, text, Caption().GetString(), type);
}

int ShowMessageById(UINT stringId, UINT type) {
    // The temporary string lives until the full expression ends, so its pointer stays valid while
    // the box is open.
    return ShowMessage(TableText(stringId).GetString(), type);
}

int ShowMessageById(HWND owner, UINT stringId, UINT type) {
    return ShowMessage(owner, TableText(stringId).GetString(), type);
}
