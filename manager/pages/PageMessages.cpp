#include "manager/pages/PageMessages.h"

#include "foundations/StringTable.h"

#include <platform/shell.h>

#include <string>

int ShowPageMessage(HWND owner, UINT id, UINT type) {
    std::wstring text;
    FindTableString(id, text);
    return MessageBoxW(owner, text.c_str(), L"ZORClient", type);
}
