#include <platform/media/pulse_sound_sink.h>
#include <platform/media/sound_output.h>
#include <platform/registry.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

namespace plat {
namespace {

SoundOutput Parse(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (text == "server")
        return SoundOutput::Server;
    if (text == "null")
        return SoundOutput::Null;
    return SoundOutput::Auto;
}

std::string SettingText() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\QelSuite\\Sound", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return {};
    WCHAR value[32] = {};
    DWORD type = 0, size = sizeof value - sizeof(WCHAR);
    std::string text;
    if (RegQueryValueExW(key, L"Output", nullptr, &type, reinterpret_cast<LPBYTE>(value), &size) ==
            ERROR_SUCCESS &&
        type == REG_SZ)
        for (const WCHAR* p = value; *p && p < value + 31; ++p)
            text += *p < 128 ? char(*p) : '?';
    RegCloseKey(key);
    return text;
}

} // namespace

SoundOutput SoundOutputChoice() {
    if (const char* env = std::getenv("QEL_SOUND_OUTPUT"); env && *env)
        return Parse(env);
    return Parse(SettingText());
}

std::shared_ptr<SoundSink> ChooseSoundSink(SoundOutput output) {
    if (output == SoundOutput::Null)
        return std::make_shared<NullSoundSink>();
    // Also when no server answers yet: a desktop's server may start after the program (a
    // session's start, a crash and its restart). Meanwhile each buffer plays on a null sink of
    // its own and asks the server again every retry period, so the sound comes once it is there.
    return std::make_shared<PulseSoundSink>();
}

} // namespace plat
