// Arbitrary bytes opened as a skin archive: every entry is looked up by its name and extracted.
// An entry that reads must have exactly the size its directory announced.
#include "ui/core/resources/DxZipArchive.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using ZeDiruvu::CDxMemBuffer;
using ZeDiruvu::CDxZipArchive;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 0x7FFFFFFF)
        return 0;
    CDxZipArchive archive;
    if (!archive.OpenFromMemory(data, static_cast<DWORD>(size)))
        return 0;
    for (int i = 0; i < archive.GetEntryCount(); ++i) {
        std::wstring name = archive.GetEntryName(i);
        DWORD announced = archive.GetEntrySize(name.c_str());
        CDxMemBuffer entry;
        if (archive.ExtractEntry(name.c_str(), entry) && entry.GetSize() != announced)
            std::abort();
        archive.ExtractEntry(i, entry);
    }
    return 0;
}
