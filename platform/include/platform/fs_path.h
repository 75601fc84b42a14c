// std::filesystem::path to and from the wide paths of the Win32-shaped interfaces.
//
// The standard library converts between a std::wstring and a path through the "C" locale's code
// conversion, which throws on every character beyond ASCII (in the "C" and the "C.UTF-8" locale
// alike): a folder named in Chinese, with an en dash or an emoji would fail. So a path is never
// made from a wide string (path(std::wstring), path = L"...") nor read as one (path.wstring(),
// generic_wstring()); these two do it, spelling the name as the file layer does (plat::Utf8Path,
// plat::WidePathFromUtf8): UTF-8 on the disk, '\' as '/', the undecodable bytes of a name read
// from the disk kept through U+DC80..U+DCFF.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace plat {

std::filesystem::path PathFromWide(std::wstring_view path);
// A null pointer is the empty path.
std::filesystem::path PathFromWide(const wchar_t* path);
std::wstring WideFromPath(const std::filesystem::path& path);

} // namespace plat
