// ZORClient: the management client of the fleet server.
#include "manager/app/TestMessages.h"
#include "manager/app/ZORManagerApp.h"

#include <platform/qt_display.h>

int main(int argc, char** argv) {
    plat::StartQtDisplay(argc, argv);
    // Installed before Init, so that the message boxes of a failed start are logged too.
    InstallTestMessageLog();
    int code = 0;
    {
        // The inner scope destroys the application before the display is stopped.
        CZORManagerApp app;
        if (!app.Init(nullptr)) {
            code = app.GetExitCode();
        } else {
            code = app.Run();
            app.Term();
        }
    }
    plat::StopQtDisplay();
    return code;
}
