/*
 * Turns text that reaches the player from outside into arguments, full paths and wide strings. The
 * three functions are independent and keep no state; bad input gives an empty result or, for a
 * path, the input itself.
 */
#include "player/frame/CommandLine.h"

#include <platform/files.h>
#include <platform/text.h>

#include <cstdint>
#include <cstring>

std::vector<std::wstring> SplitCommandLine(const wchar_t* commandLine) {
    std::vector<std::wstring> args;
    if (!commandLine)
        return args;
    const wchar_t* p = commandLine;
    for (;;) {
        while (*p == L' ' || *p == L'\t')
            ++p;
        if (!*p)
            break;
        std::wstring arg;
        bool quoted = false;
        // Blanks end the argument only outside quotes, and an unclosed quote runs to the end of
        // the line. A bare "" still yields an empty argument.
        while (*p && (quoted || (*p != L' ' && *p != L'\t'))) {
            if (*p == L'\\') {
                size_t slashes = 0;
                while (*p == L'\\') {
                    ++slashes;
                    ++p;
                }
                if (*p == L'"') {
                    // Before a quote each pair of backslashes gives one, and an odd one left over
                    // makes the quote literal. Three backslashes and a quote give one backslash
                    // and a quote character; with two, the quote opens or closes a group.
                    arg.append(slashes / 2, L'\\');
                    if (slashes % 2) {
                        arg.push_back(L'"');
                        ++p;
                    }
                } else {
                    arg.append(slashes, L'\\');
                }
            } else if (*p == L'"') {
                // Inside quotes a doubled quote stands for one quote character, and the group
                // stays open.
                if (quoted && p[1] == L'"') {
                    arg.push_back(L'"');
                    p += 2;
                } else {
                    quoted = !quoted;
                    ++p;
                }
            } else {
                arg.push_back(*p++);
            }
        }
        args.push_back(std::move(arg));
    }
    return args;
}

std::wstring FullCommandLinePath(const std::wstring& path) {
    if (path.empty())
        return path;
    std::vector<wchar_t> buffer(path.size() + 512);
    DWORD length =
        GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    // On success the length excludes the terminator, so it is below the buffer size. The second
    // call can still fail if the working folder changed in between; the check after it covers
    // that.
    if (length >= buffer.size()) { // the size needed, with the terminator
        buffer.resize(length);
        length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(),
                                  nullptr);
    }
    if (length == 0 || length >= buffer.size())
        return path;
    return std::wstring(buffer.data(), length);
}

CString CopyDataText(const void* data, size_t bytes, size_t maxUnits) {
    if (!data || bytes == 0 || bytes % 2 != 0 || maxUnits == 0)
        return CString();
    const auto* bytesIn = static_cast<const unsigned char*>(data);
    std::u16string units;
    const size_t count = bytes / 2;
    for (size_t i = 0; i < count && units.size() + 1 < maxUnits; ++i) {
        char16_t unit;
        // The block may lie at an odd address, so each unit is copied out, not read through a cast
        // pointer.
        std::memcpy(&unit, bytesIn + i * 2, 2);
        if (unit == 0)
            break;
        units.push_back(unit);
    }
    // UTF-16 to the wide text of this system (a lone surrogate becomes U+FFFD).
    std::wstring text;
    for (size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A pair
        // cut in half by maxUnits ends as U+FFFD.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            text.push_back(
                static_cast<wchar_t>(0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00)));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            text.push_back(L'\xFFFD');
        } else {
            text.push_back(static_cast<wchar_t>(u));
        }
    }
    return CString(text.c_str());
}
