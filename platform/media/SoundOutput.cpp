#include <platform/media/pulse_sound_sink.h>
#include <platform/media/sound_output.h>
#include <platform/registry.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>

namespace plat {
namespace {

// How long the choice waits for a server to answer.
constexpr DWORD kChoiceWaitMs = 150;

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
    auto server = std::make_shared<PulseSoundSink>();
    if (output == SoundOutput::Server)
        return server;
    // A server answers a connection within moments; one that took it and does not answer (a
    // stopped server) is there all the same: its buffers play on null sinks until it answers.
    if (server->WaitConnected(kChoiceWaitMs) || server->ServerPresent())
        return server;
    return std::make_shared<NullSoundSink>();
}

} // namespace plat
