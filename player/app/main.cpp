// TOSKPlayer: the recording player. The first argument, when given, is a recording (or a folder
// of recordings) to open.
#include "player/app/TOSKPlayerApp.h"

#include <platform/qt_display.h>

#include <cstdio>
#include <string>

CTOSKPlayerApp _Module;

int main(int argc, char** argv) {
    if (!plat::StartQtDisplay(argc, argv)) {
        std::fprintf(stderr, "TOSKPlayer: no display could be opened\n");
        return kExitStartFailed;
    }
    const std::wstring commandLine = argc > 1 ? CommandLineOfArgument(argv[1]) : std::wstring();
    int code = kExitOk;
    if (!_Module.Init(nullptr, commandLine.c_str())) {
        code = _Module.ExitCode();
    } else {
        code = _Module.Run(commandLine.c_str(), SW_SHOW);
        _Module.Term();
    }
    plat::StopQtDisplay();
    return code;
}
