// The settings store's text form: any file must parse without harm, and what is written back must
// read back to the same contents.
#include "SettingsData.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const plat::detail::SettingsData first = plat::detail::ParseSettings(text);
    const std::string written = plat::detail::FormatSettings(first);
    const plat::detail::SettingsData second = plat::detail::ParseSettings(written);
    if (plat::detail::FormatSettings(second) != written)
        std::abort();
    return 0;
}
