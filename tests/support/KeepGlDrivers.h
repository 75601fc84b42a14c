// Keeps the GL drivers that the process has loaded (Mesa's "*_dri.so" modules) mapped until it
// ends. The GL library unloads its driver when the display connection closes; the driver's own
// statics then vanish and the few blocks they held look leaked to LeakSanitizer at exit, with no
// frame it can name (the module is gone). Call it while the display is still open.
#pragma once

#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <string>
#include <vector>

namespace testsupport {

inline void KeepGlDrivers() {
    std::vector<std::string> drivers;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            const char* name = info->dlpi_name;
            const size_t length = name ? std::strlen(name) : 0;
            if (length > 7 && std::strcmp(name + length - 7, "_dri.so") == 0)
                static_cast<std::vector<std::string>*>(data)->push_back(name);
            return 0;
        },
        &drivers);
    // Not loaded again: marked never to be unloaded. The handle is deliberately not closed.
    for (const std::string& driver : drivers)
        dlopen(driver.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

} // namespace testsupport
