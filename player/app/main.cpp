// TOSKPlayer: the recording player. The first argument, when given, is a recording (or a folder
// of recordings) to open.
#include "player/app/TOSKPlayerApp.h"

#include <platform/qt_display.h>

#include <cstdio>
#include <string>

CTOSKPlayerApp _Module;

int main(int argc, char** argv) {
    // The folder of a recording named on the command line is walked while the display opens.
    // The display takes its own options (they start with '-') out of the arguments: those wait.
    if (argc > 1 && argv[1][0] != '-')
        _Module.ScanAhead(CommandLineOfArgument(argv[1]).c_str());
    if (!plat::StartQtDisplay(argc, argv)) {
        _Module.ScanAhead(nullptr); // stops the walk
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
