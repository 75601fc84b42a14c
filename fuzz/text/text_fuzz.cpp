// Outside bytes through the code-page converters and the number parsers. Checks the round trips
// that must hold, so a wrong result is found as well as a crash.
#include <platform/numbers.h>
#include <platform/text.h>

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    // Strictly valid UTF-8 re-encodes to the same bytes; anything decodes without failing.
    std::wstring wide;
    if (plat::Utf8ToWideStrict(bytes, wide) && plat::WideToUtf8(wide) != bytes)
        std::abort();
    const std::wstring lenient = plat::Utf8ToWide(bytes);
    std::string again;
    if (!plat::WideToUtf8Strict(lenient, again))
        std::abort(); // replacements are valid Unicode

    // The legacy code page: what decodes strictly encodes back to the same bytes.
    std::wstring ansiWide;
    if (plat::AnsiToWideStrict(bytes, ansiWide)) {
        std::string back;
        if (!plat::WideToAnsiStrict(ansiWide, back) || back != bytes)
            std::abort();
    }
    (void)plat::AnsiToWide(bytes);

    // Win32 calls with the size query first, as callers use them.
    if (size > 0 && size < 1 << 20) {
        const int n =
            MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(size), nullptr, 0);
        if (n > 0) {
            std::wstring out(static_cast<size_t>(n), L'\0');
            if (MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(size), out.data(),
                                    n) != n)
                std::abort();
        }
    }

    // Numbers: the lenient parsers stop inside the text.
    const char* end = nullptr;
    (void)plat::StrToD(bytes.c_str(), &end);
    if (end < bytes.c_str() || end > bytes.c_str() + bytes.size())
        std::abort();
    (void)plat::StrToL(bytes.c_str(), &end, 10);
    (void)plat::AtoI(bytes.c_str());
    (void)plat::WtoF(lenient.c_str());
    double d;
    int i;
    (void)plat::ParseDouble(std::string_view(bytes), d);
    (void)plat::ParseInt(std::string_view(bytes), i);
    return 0;
}
