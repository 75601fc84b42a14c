/*
 * Translates path names between wide strings and the UTF-8 bytes used on disk, and turns
 * backslashes into slashes on the way out. A byte from the disk that is not valid UTF-8 travels
 * through the wide form as a lone surrogate, 0xDC00 plus the byte, and Encode turns it back into
 * that byte. WidePathFromUtf8 and Encode must therefore keep to the same mapping. The detail
 * helpers add ANSI conversion, the Win32 way of filling a caller's buffer and the choice of an
 * error code for a failed path call.
 */
#include "PathText.h"

#include <platform/files.h>
#include <platform/fs_path.h>
#include <platform/text.h>

#include <cerrno>
#include <cstring>
#include <cwchar>
#include <sys/stat.h>

namespace plat {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one well-formed UTF-8 sequence at `p`; returns its length, or 0 when the bytes there are
// not one (overlong forms, surrogates and values above U+10FFFF included).
size_t DecodeUtf8(const unsigned char* p, size_t left, char32_t& out) {
    unsigned char b = p[0];
    if (b < 0x80) {
        out = b;
        return 1;
    }
    size_t len;
    char32_t c;
    char32_t min;
    if ((b & 0xE0) == 0xC0) {
        // min is the smallest value that needs this many bytes; the bytes C0 80 would decode to 0,
        // which is below 0x80, and are refused as overlong.
        len = 2, c = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        len = 3, c = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        len = 4, c = b & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (left < len)
        return 0;
    for (size_t i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (p[i] & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    out = c;
    return len;
}

} // namespace

namespace {

std::string Encode(const wchar_t* text, size_t length) {
    std::string out;
    out.reserve(length);
    for (const wchar_t* p = text; p != text + length; ++p) {
        char32_t c = static_cast<char32_t>(*p);
        if (c == U'\\') {
            out += '/';
        } else if (c >= 0xDC80 && c <= 0xDCFF) {
            out += static_cast<char>(c - 0xDC00); // an undecodable byte of a name from the disk
        } else if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
            // Other surrogates and values above U+10FFFF have no UTF-8 form, so U+FFFD takes their
            // place.
            AppendUtf8(out, kReplacement);
        } else {
            AppendUtf8(out, c);
        }
    }
    return out;
}

} // namespace

std::string Utf8Path(const wchar_t* path) {
    return path ? Encode(path, std::wcslen(path)) : std::string();
}

std::string Utf8Path(const std::wstring& path) {
    // Going through c_str() ends the path at the first embedded NUL.
    return Utf8Path(path.c_str());
}

std::wstring WidePathFromUtf8(const std::string& name) {
    std::wstring out;
    out.reserve(name.size());
    const auto* p = reinterpret_cast<const unsigned char*>(name.data());
    size_t left = name.size();
    while (left) {
        char32_t c;
        size_t n = DecodeUtf8(p, left, c);
        if (n == 0) {
            // Only this one byte is consumed and decoding resumes at the next. A lone 0xE9 at the
            // end of a name becomes 0xDCE9, which Encode writes as 0xE9 again.
            out += static_cast<wchar_t>(0xDC00 + *p);
            n = 1;
        } else {
            out += static_cast<wchar_t>(c);
        }
        p += n;
        left -= n;
    }
    return out;
}

std::filesystem::path PathFromWide(std::wstring_view path) {
    return std::filesystem::path(Encode(path.data(), path.size()));
}

std::filesystem::path PathFromWide(const wchar_t* path) {
    return path ? PathFromWide(std::wstring_view(path)) : std::filesystem::path();
}

std::wstring WideFromPath(const std::filesystem::path& path) {
    return WidePathFromUtf8(path.native());
}

namespace detail {

std::string AnsiPathToUtf8(const char* path) {
    return path ? Utf8Path(AnsiToWide(path)) : std::string();
}

std::string WideToAnsiName(const std::wstring& name) {
    return WideToAnsi(name);
}

DWORD CopyOut(const std::wstring& text, DWORD size, wchar_t* buffer) {
    // The terminator has to fit as well: "abc" with size 3 returns 4 and leaves the buffer alone,
    // while size 4 copies and returns 3. A result below `size` thus means success.
    if (!buffer || size <= text.size())
        return static_cast<DWORD>(text.size() + 1);
    std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    return static_cast<DWORD>(text.size());
}

DWORD CopyOut(const std::string& text, DWORD size, char* buffer) {
    if (!buffer || size <= text.size())
        return static_cast<DWORD>(text.size() + 1);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
}

DWORD PathError(int err, const std::string& path) {
    if (err == ENOENT) {
        std::string::size_type slash = path.find_last_of('/');
        // Without a slash the folder is the current one, and with its only slash in front it is
        // the root, so neither needs a stat. For "/a/b/c" the folder tested is "/a/b".
        if (slash != std::string::npos && slash > 0) {
            struct stat st;
            if (::stat(path.substr(0, slash).c_str(), &st) != 0)
                return ERROR_PATH_NOT_FOUND;
        }
        return ERROR_FILE_NOT_FOUND;
    }
    if (err == ENOTDIR)
        return ERROR_PATH_NOT_FOUND;
    if (err == ENAMETOOLONG)
        return ERROR_FILENAME_EXCED_RANGE;
    return Win32ErrorFromErrno(err);
}

} // namespace detail
} // namespace plat
