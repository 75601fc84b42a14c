#include "foundations/MessageBoxes.h"

#include "foundations/StringTable.h"

namespace {

CString& Caption() {
    static CString caption;
    return caption;
}

CString TableText(UINT id) {
    std::wstring text;
    FindTableString(id, text);
    return CString(text.c_str());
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
    return ShowMessage(TableText(stringId).GetString(), type);
}

int ShowMessageById(HWND owner, UINT stringId, UINT type) {
    return ShowMessage(owner, TableText(stringId).GetString(), type);
}
