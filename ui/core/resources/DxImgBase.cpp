/*
 * Supplies the shared defaults of the image classes, chiefly loading a file by reading it whole
 * and passing the bytes to the derived class's LoadFromMemory.
 */
#include "ui/core/resources/DxImgBase.h"

#include <platform/files.h>

#include <vector>

namespace ZeDiruvu {

BOOL CDxImgBase::LoadFromResource(HINSTANCE, LPCWSTR, WORD) {
    return FALSE;
}

BOOL CDxImgBase::LoadFromFile(LPCWSTR path) {
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return FALSE;
    LARGE_INTEGER size{};
    std::vector<BYTE> bytes;
    DWORD read = 0;
    // Empty files and those of 1 GiB or more are refused, which also keeps the size within a
    // DWORD.
    bool ok = GetFileSizeEx(file, &size) && size.QuadPart > 0 && size.QuadPart < 0x40000000;
    if (ok) {
        bytes.resize(static_cast<size_t>(size.QuadPart));
        // A short read counts as failure, and then LoadFromMemory is not called, so the image
        // object stays as it was.
        ok = ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) &&
             read == bytes.size();
    }
    CloseHandle(file);
    return ok && LoadFromMemory(bytes.data(), read);
}

BOOL CDxImgBase::GetSize(SIZE& size) {
    if (IsNull())
        return FALSE;
    size = SIZE{GetWidth(), GetHeight()};
    return TRUE;
}

void CDxImgBase::LoadAttributes(pugi::xml_node) {}

} // namespace ZeDiruvu
