// Converts one recording to an AVI file as the player's export does, in a process of its own, so
// that a test can hold the whole process up (SIGSTOP, then SIGCONT) as a busy machine does.
// Arguments: the recording, the output file, the audio channel. Prints "started" once the
// conversion runs, and when it has ended "frames N samples M outcome K".
#include "player/avi/AviConversion.h"

#include <platform/fs_path.h>
#include <platform/user.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s recording output channel\n", argv[0]);
        return 2;
    }
    constexpr UINT kProgress = WM_APP + 1, kEnd = WM_APP + 2;
    if (!QEL_InitDecoder(nullptr))
        return 1;
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"AviExportRunWindow";
    RegisterClassW(&wc);
    const HWND window = CreateWindowExW(0, L"AviExportRunWindow", L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                        nullptr, nullptr, nullptr);
    CAviConversion conversion;
    if (!conversion.Start(plat::WideFromPath(argv[1]), plat::WideFromPath(argv[2]),
                          std::atoi(argv[3]), window, kProgress, kEnd, nullptr))
        return 1;
    std::printf("started\n");
    std::fflush(stdout);
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    bool ended = false;
    while (!ended && std::chrono::steady_clock::now() < until) {
        MSG msg;
        while (PeekMessageW(&msg, window, 0, 0, PM_REMOVE))
            ended = ended || msg.message == kEnd;
        if (!ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const AviConversionResult result = conversion.Stop();
    std::printf("frames %d samples %d outcome %d\n", result.videoFrames, result.audioSamples,
                int(result.outcome));
    DestroyWindow(window);
    QEL_ReleaseDecoder();
    return ended ? 0 : 1;
}
