// Feeds arbitrary bytes to the recording readers as a file: open (for playing and for
// information), every frame, seeks, key-frames-only reads.
// Byte 36 of a recording is not read by anything, so bit 0 there chooses a side file from the
// input's last 64 bytes.
#include "decoder/common/FileReader.h"
#include "decoder/common/FileReaderV120.h"
#include "decoder/common/FileReaderV300.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

std::string TempPath() {
    const char* dir = getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/qel_recording_fuzz_" +
           std::to_string(getpid()) + ".rec";
}

bool WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool ok = size == 0 || std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && ok;
}

void Exercise(CxFileReader& reader, const std::wstring& path, BOOL infoOnly) {
    if (!reader.Open(path.c_str(), infoOnly))
        return;
    MediaFileInfo info;
    reader.GetInfo(&info);
    (void)reader.GetFrameInterval();
    CMemUnitPool* pool = CMemUnitPool::Get();
    CxMemUnit* unit = nullptr;
    // Every frame read advances the file, so this ends; the bound only keeps runs short.
    for (int i = 0; i < 4096 && reader.ReadFrame(FALSE, &unit); ++i)
        pool->Release(&unit);
    for (uint32_t second : {0u, 1u, 3u, reader.GetDuration(), 0xFFFFFFFFu}) {
        reader.Seek(second);
        for (int i = 0; i < 4 && reader.ReadFrame(FALSE, &unit); ++i)
            pool->Release(&unit);
    }
    reader.Seek(0);
    for (int i = 0; i < 256 && reader.ReadFrame(TRUE, &unit); ++i)
        pool->Release(&unit);
    reader.Close();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CMemUnitPool::Init(40, nullptr);
    static const std::string path = TempPath();
    static const std::string side = path + ".idx";
    if (!WriteFile(path, data, size))
        return 0;
    if (size > 100 && (data[36] & 1))
        WriteFile(side, data + size - 64, 64);
    else
        std::remove(side.c_str());
    const std::wstring wide(path.begin(), path.end());
    {
        CFileReaderV120 v120;
        Exercise(v120, wide, FALSE);
        Exercise(v120, wide, TRUE);
    }
    {
        CFileReaderV300 v300;
        Exercise(v300, wide, FALSE);
        Exercise(v300, wide, TRUE);
    }
    if (auto reader = OpenReader(wide.c_str(), TRUE))
        reader->Close();
    // Nothing is left behind when the run ends.
    std::remove(path.c_str());
    std::remove(side.c_str());
    return 0;
}
