// The other process of the instance-channel test.
//   instance_peer hold <name> <seconds>     holds the named mutex; exit 0 when it got it
//   instance_peer send <name> <title> <text|@size>
//       expects the name taken, finds the window by title and sends it the text (or `size`
//       letters) as WM_COPYDATA, UTF-16 with its NUL; prints the result. Exit codes: 0 sent (result
//       printed), 3 no window found, 4 the name was not taken, 5 the send failed.
#include <platform/sync.h>
#include <platform/text.h>
#include <platform/user.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "hold") == 0) {
        const std::wstring name = plat::Utf8ToWide(argv[2]);
        HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
        const bool taken = GetLastError() == ERROR_ALREADY_EXISTS;
        std::printf("%s\n", taken ? "taken" : "held");
        std::fflush(stdout);
        ::sleep(static_cast<unsigned>(std::atoi(argv[3])));
        CloseHandle(mutex);
        return taken ? 4 : 0;
    }
    if (argc != 5 || std::strcmp(argv[1], "send") != 0)
        return 2;
    const std::wstring name = plat::Utf8ToWide(argv[2]);
    HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
    const bool held = GetLastError() == ERROR_ALREADY_EXISTS;
    struct Closer {
        HANDLE handle;
        ~Closer() { CloseHandle(handle); }
    } closer{mutex};
    if (!held)
        return 4;
    HWND window = FindWindowW(nullptr, plat::Utf8ToWide(argv[3]).c_str());
    if (!window)
        return 3;
    const std::wstring wide =
        argv[4][0] == '@' ? std::wstring(std::atoi(argv[4] + 1), L'x') : plat::Utf8ToWide(argv[4]);
    // The block is UTF-16 with its NUL.
    std::u16string text;
    for (wchar_t c : wide) {
        if (c >= 0x10000) {
            text += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            text += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            text += static_cast<char16_t>(c);
        }
    }
    COPYDATASTRUCT cds{7, static_cast<DWORD>((text.size() + 1) * 2), text.data()};
    SetLastError(0);
    const LRESULT result = SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
    if (result == 0 && GetLastError() != 0)
        return 5;
    std::printf("%ld\n", static_cast<long>(result));
    return 0;
}
