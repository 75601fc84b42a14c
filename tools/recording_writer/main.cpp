// recording_writer: writes a test recording. Run with --help for the options.
#include "RecordingWriter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <string>

namespace {

// Goes to standard output. main calls it for --help and returns 0, and also when no output path
// was given, where it returns 2.
void Usage() {
    std::puts(
        "usage: recording_writer [options] OUTPUT\n"
        "  --version V          0x101, 0x102 (default), 0x200 or 0x300\n"
        "  --seconds N          length (default 2)\n"
        "  --size WxH           picture size (default 352x288)\n"
        "  --fps N              frames per second (default 25)\n"
        "  --gop N              frames between key frames (default: fps)\n"
        "  --channels N         0x200/0x300: interleaved channels 1..N (default 1)\n"
        "  --audio              add G.726 voice frames (one per 40 ms per channel)\n"
        "  --voice-kbps N       voice rate: 16 (default), 24, 32 or 40 kbit/s\n"
        "  --voice-ms N         milliseconds of voice per frame (default 40)\n"
        "  --voice-channels L   channels that carry voice, e.g. 1,3 (default: all)\n"
        "  --empty-channels L   0x200/0x300: channels enabled without any frame, e.g. 3\n"
        "  --gps                add a GPS frame per second\n"
        "  --index PLACE        none, header, trailer or side (default: trailer; 0x101: header)\n"
        "  --no-trailer         leave the trailer out\n"
        "  --name TEXT          recording name (default REC0001)\n"
        "  --header-duration N  write N as the header's duration\n"
        "  --trailer-duration N write N as the trailer's duration\n"
        "  --truncate-to N      cut the file to N bytes\n"
        "  --cut N              drop N bytes at the end\n"
        "  --garbage-before I:N insert N bytes of garbage before frame I\n"
        "  --break-magic I      give frame I a wrong magic\n"
        "  --es PATH            also write channel 1's H.264 elementary stream\n"
        "  --list               print the frames written");
}

// Base 0 lets strtoul choose the base from the prefix, so 0x200 reads as 512 and 25 as decimal,
// while a leading zero means octal: 010 gives 8. Text left over after the number, as in 25fps,
// ends the program with status 2, so callers need no check of their own.
unsigned long Number(const char* text) {
    char* end = nullptr;
    unsigned long v = std::strtoul(text, &end, 0);
    if (!end || *end) {
        std::fprintf(stderr, "recording_writer: not a number: %s\n", text);
        std::exit(2);
    }
    return v;
}

} // namespace

int main(int argc, char** argv) {
    // Options only overwrite single fields, so whatever is not given keeps the default that these
    // two types set themselves.
    recwriter::RecordingSpec spec;
    recwriter::Damage damage;
    std::string output, esPath;
    // The two Set flags record an explicit choice. The defaults for the key frame distance and the
    // index place depend on --fps and --version, which may come later on the command line, so they
    // are settled after the loop.
    bool list = false, gopSet = false, indexSet = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Fetches the current option's value and moves i past it, so a branch must call it exactly
        // once; a second call would swallow the next option. The next argument is taken as it
        // stands, even when it starts with a dash.
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "recording_writer: %s needs a value\n", arg.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            Usage();
            return 0;
        } else if (arg == "--version") {
            spec.file.version = static_cast<uint32_t>(Number(value()));
        } else if (arg == "--seconds") {
            spec.seconds = static_cast<int>(Number(value()));
        } else if (arg == "--size") {
            unsigned w = 0, h = 0;
            // Both numbers must be read, non-zero and even: 352x288 passes, 353x288 and 352 alone
            // are refused.
            if (std::sscanf(value(), "%ux%u", &w, &h) != 2 || !w || !h || w % 2 || h % 2) {
                std::fprintf(stderr, "recording_writer: --size wants WxH (even numbers)\n");
                return 2;
            }
            spec.file.width = static_cast<uint16_t>(w);
            spec.file.height = static_cast<uint16_t>(h);
        } else if (arg == "--fps") {
            spec.file.framesPerSecond = static_cast<uint8_t>(Number(value()));
        } else if (arg == "--gop") {
            spec.gop = static_cast<int>(Number(value()));
            gopSet = true;
        } else if (arg == "--channels") {
            spec.channels = static_cast<int>(Number(value()));
        } else if (arg == "--audio") {
            spec.audio = true;
        } else if (arg == "--voice-kbps") {
            spec.voiceKbps = static_cast<int>(Number(value()));
        } else if (arg == "--voice-ms") {
            spec.voiceMs = static_cast<int>(Number(value()));
        } else if (arg == "--voice-channels" || arg == "--empty-channels") {
            // One parser serves both channel lists, since they differ only in the field that
            // receives the mask.
            const std::string list = value();
            // Channel n sets bit n - 1, so 1,3 becomes binary 101, or 5. Repeating a channel
            // changes nothing because the bits are ORed, and commas are merely skipped.
            uint8_t mask = 0;
            for (char ch : list) {
                if (ch >= '1' && ch <= '4')
                    mask = static_cast<uint8_t>(mask | (1u << (ch - '1')));
                else if (ch != ',') {
                    std::fprintf(stderr, "recording_writer: %s wants channels 1 to 4, e.g. 1,3\n",
                                 arg.c_str());
                    return 2;
                }
            }
            (arg == "--voice-channels" ? spec.voiceMask : spec.emptyChannelMask) = mask;
        } else if (arg == "--gps") {
            spec.gps = true;
        } else if (arg == "--index") {
            std::string place = value();
            indexSet = true;
            if (place == "none")
                spec.file.index = recwriter::IndexPlace::None;
            else if (place == "header")
                spec.file.index = recwriter::IndexPlace::Header;
            else if (place == "trailer")
                spec.file.index = recwriter::IndexPlace::Trailer;
            else if (place == "side")
                spec.file.index = recwriter::IndexPlace::SideFile;
            else {
                std::fprintf(stderr, "recording_writer: unknown index place %s\n", place.c_str());
                return 2;
            }
        } else if (arg == "--no-trailer") {
            spec.file.trailer = false;
        } else if (arg == "--name") {
            spec.file.name = value();
        } else if (arg == "--header-duration") {
            spec.file.headerDuration = static_cast<uint32_t>(Number(value()));
        } else if (arg == "--trailer-duration") {
            spec.file.trailerDuration = static_cast<uint32_t>(Number(value()));
        } else if (arg == "--truncate-to") {
            damage.truncateTo = Number(value());
        } else if (arg == "--cut") {
            damage.cutFromEnd = Number(value());
        } else if (arg == "--garbage-before") {
            unsigned long frame = 0, length = 0;
            // The frame comes first, then the length: 3:100 puts 100 bytes before frame 3.
            if (std::sscanf(value(), "%lu:%lu", &frame, &length) != 2) {
                std::fprintf(stderr, "recording_writer: --garbage-before wants I:N\n");
                return 2;
            }
            std::vector<uint8_t> garbage(length);
            // The filler depends only on the position, so the same command gives the same bytes on
            // every run. It starts 0x5D, 0xD0 and repeats after 256 bytes.
            for (size_t k = 0; k < garbage.size(); ++k)
                garbage[k] = static_cast<uint8_t>((k * 131 + 7) ^ 0x5A);
            // Entries accumulate, so the option can be repeated to place garbage at several
            // frames.
            damage.garbageBefore.emplace_back(frame, std::move(garbage));
        } else if (arg == "--break-magic") {
            // Repeatable too: the frame numbers add up in a list.
            damage.breakMagic.push_back(Number(value()));
        } else if (arg == "--es") {
            esPath = value();
        } else if (arg == "--list") {
            list = true;
        } else if (!arg.empty() && arg[0] == '-') {
            // This test must stay behind the known options, as it catches whatever else begins
            // with a dash. A mistyped option therefore stops the run instead of becoming the
            // output path.
            std::fprintf(stderr, "recording_writer: unknown option %s\n", arg.c_str());
            return 2;
        } else {
            // With several plain arguments the last one wins.
            output = arg;
        }
    }
    if (output.empty()) {
        Usage();
        return 2;
    }
    // Without --gop, the distance between key frames equals the frame rate, which makes one key
    // frame per second: --fps 12 gives 12. A rate of zero falls back to 25.
    if (!gopSet)
        spec.gop = spec.file.framesPerSecond ? spec.file.framesPerSecond : 25;
    // Version 0x101 moves the index to the header unless --index was given. An explicit choice is
    // kept, whatever the version.
    if (!indexSet && spec.file.version == recwriter::kVersion101)
        spec.file.index = recwriter::IndexPlace::Header;

    // Failures while writing arrive as exceptions and end with status 1, which keeps them apart
    // from the status 2 of a wrong command line.
    try {
        // The returned layout feeds the later steps: the elementary stream, the frame list and the
        // summary are taken from it, not from reading the file back.
        recwriter::Layout layout = recwriter::WriteRecording(output, spec, damage);
        if (!esPath.empty()) {
            std::vector<uint8_t> es = recwriter::ElementaryStream(layout, 1);
            // Binary mode matters on Windows, where text mode would turn each 0x0A byte of the
            // stream into two bytes.
            std::ofstream out(esPath, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(es.data()),
                      static_cast<std::streamsize>(es.size()));
            // A failed open also leaves the stream in a failed state, so this one test after the
            // write covers it. The recording itself has been written by then.
            if (!out) {
                std::fprintf(stderr, "recording_writer: cannot write %s\n", esPath.c_str());
                return 1;
            }
        }
        // The casts match the %llu format, whatever integer types the fields have. A frame that is
        // not complete is marked as cut.
        if (list)
            for (const auto& f : layout.frames)
                std::printf("%10llu type 0x%02x key %d ts %llu len %zu%s\n",
                            static_cast<unsigned long long>(f.offset), f.typeByte, f.key ? 1 : 0,
                            static_cast<unsigned long long>(f.timestampMs), f.payload.size(),
                            f.complete ? "" : " (cut)");
        std::printf("%s: %zu frames, %llu bytes, duration %u s, %zu index entries\n",
                    output.c_str(), layout.frames.size(),
                    static_cast<unsigned long long>(layout.fileSize), layout.duration,
                    layout.index.size());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
