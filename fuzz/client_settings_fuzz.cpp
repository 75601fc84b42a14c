// The management client's settings file: any file must parse without harm, and what is written
// back must read back to the same values.
#include "manager/core/ConfigData.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CConfigData first;
    first.SetSecretStore(nullptr);
    first.ParseText(reinterpret_cast<const char*>(data), size);
    const std::string written = first.ToText();
    CConfigData second;
    second.SetSecretStore(nullptr);
    second.ParseText(written.data(), written.size());
    if (second.ToText() != written)
        std::abort();
    return 0;
}
