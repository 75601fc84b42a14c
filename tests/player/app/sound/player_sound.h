// What the tests of TOSKPlayer's sound share: the recordings with voice they play, the player
// started on one into a private sound server, and busy loops beside it.
#pragma once

#include "platform/media/sound_server.h"
#include "platform/media/stall_watch.h"
#include "player/app/sound/busy_loops.h"

#include <RecordingWriter.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace qeltest {

constexpr int kPlayerRate = 8000;
constexpr int kPlayerLoud = 300;

// A case's name as a test name: what is not a letter or digit becomes '_'.
template <class Info> std::string ParamName(const Info& info) {
    std::string name = info.param.name;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
}

// The two layouts of a recording, each played by its own decoder library.
struct LayoutCase {
    const char* name;
    bool perChannel; // per-channel files (QelDecoder) instead of one file (TOSKDecoder)
};

inline void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.name;
}

inline constexpr LayoutCase kLayoutCases[] = {
    {"four channels in one file", false},
    {"per-channel files", true},
};

// Writes a recording of `seconds` with a 440 Hz voice into `folder`: four channels in one file
// (TOSKDecoder), or `files` per-channel files (QelDecoder); returns the file the player is started
// on.
inline std::string WriteVoiceRecording(const std::filesystem::path& folder, bool perChannel,
                                       int seconds, int files = 2) {
    recwriter::RecordingSpec spec;
    spec.file.version = recwriter::kVersion300;
    spec.seconds = seconds;
    spec.audio = true;
    spec.gps = true;
    if (!perChannel) {
        spec.channels = 4;
        const auto path = folder / "QEL_20240102_083000_N0_01.h264";
        recwriter::WriteRecording(path.string(), spec);
        return path.string();
    }
    spec.channels = 1;
    for (int c = 1; c <= files; ++c)
        recwriter::WriteRecording(
            (folder / ("QEL_20240102_101000_C" + std::to_string(c) + "_01.h264")).string(), spec);
    return (folder / "QEL_20240102_101000_C1_01.h264").string();
}

// Starts the player on `recording` headless, its sound forced onto `server`.
inline pid_t StartPlayer(const SoundServer& server, const std::string& recording) {
    const std::string home = server.Folder().string();
    std::vector<std::string> env = server.Env();
    env.insert(env.end(), {"QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + home + "/config",
                           "XDG_DATA_HOME=" + home + "/data", "XDG_CACHE_HOME=" + home + "/cache",
                           "QEL_SOUND_OUTPUT=server"});
    return Spawn({QEL_PLAYER, recording}, env);
}

// Looks at the monitor's file every 100 ms until the tone has started and then stayed away for a
// second, or `ms` passed.
inline void WaitForToneToEnd(const std::filesystem::path& raw, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        const auto pcm = ReadPcm(raw);
        const Span tone = LoudSpan(pcm, kPlayerLoud);
        if (tone.end > 0 && pcm.size() > tone.end + kPlayerRate)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

} // namespace qeltest
