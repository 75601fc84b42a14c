// The player program's application object: start-up (Init), the main frame and its message loop
// (Run) and shutdown (Term), in the order the program depends on.
//
// Exit codes: 0 after a normal close and for a second start that handed its argument to the
// running player (or found no player window to hand it to); 1 when the start failed (decoders,
// map database, skin archive, main frame), after the message that says why (also written to
// standard error).
//
// Single instance: the named mutex "CTOSKPlayerApp" (a lock file between this user's processes);
// a second start finds the window titled "TOSKPlayer" and sends it its command line as
// WM_COPYDATA (UTF-16 with its terminating NUL; empty when started without an argument, which
// only raises the window). The command line is the first argument made a full path, quoted as
// the frame splits. The
// file type of recordings is registered at install time and from the options dialog, not on every
// start.
#pragma once

#include <platform/atl_module.h>
#include <platform/cstring.h>
#include <platform/types.h>

#include <memory>
#include <string>

namespace ZeDiruvu {
class CDxSystem;
class CDxZipArchive;
} // namespace ZeDiruvu

class CMainFrame;
class CScanAhead;

inline constexpr int kExitOk = 0;
inline constexpr int kExitStartFailed = 1;

class CTOSKPlayerApp : public CAppModule {
public:
    CTOSKPlayerApp();
    ~CTOSKPlayerApp() override;

    // Starts the walk of the command line's folder (a folder may hold thousands of recordings),
    // before anything else, so that it runs while the program starts; the frame's scan dialog
    // shows the rest of it. A second start stops it at Init's single-instance check; an empty
    // command line only stops a walk started before.
    void ScanAhead(LPCWSTR commandLine);
    // Start-up; FALSE ends the program with ExitCode() (Term is not run then).
    BOOL Init(HINSTANCE instance, LPCWSTR commandLine);
    // Creates and shows the main frame, opens the command line in it and runs the message loop.
    // The program's exit code: kExitOk after a normal close, kExitStartFailed without a frame.
    int Run(LPCWSTR commandLine, int showCommand);
    void Term();

    BOOL InitDecoder();
    void UninitDecoder();

    // The main frame while its window exists, else NULL.
    CMainFrame* GetMainFrame() const;
    // The exit code after Init returned FALSE.
    int ExitCode() const { return m_exitCode; }

    // How long a second start waits for the running player's window (it may still be starting).
    static constexpr DWORD kFindWindowWaitMs = 3000;

private:
    BOOL HandOver(LPCWSTR commandLine);
    BOOL Fail(int exitCode);

    CMainFrame* m_mainFrame = nullptr;
    ZeDiruvu::CDxSystem* m_system = nullptr;
    ZeDiruvu::CDxZipArchive* m_archive = nullptr;
    HANDLE m_instanceMutex = nullptr;
    // The walk of the command line's folder, from ScanAhead until Run hands it to the frame.
    std::unique_ptr<CScanAhead> m_scanAhead;
    bool m_decodersStarted = false;
    int m_exitCode = kExitOk;
};

// The command line that stands for one argument: in double quotes, with the quotes inside and the
// backslashes before them escaped (the Windows splitting rules that the frame reads it with).
// Empty for an empty argument.
std::wstring QuoteArgument(const std::wstring& argument);

// The command line a start builds from its first argument (a file name in the bytes of the
// program's arguments): the argument's full, normal path (read against this process's working
// folder, so that a running player it is handed to finds the same file), quoted.
std::wstring CommandLineOfArgument(const char* argument);

// The program's one application object.
extern CTOSKPlayerApp _Module;
