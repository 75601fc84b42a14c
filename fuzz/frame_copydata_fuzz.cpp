// Input: the bytes of a WM_COPYDATA block from any local process. The text is read only inside
// the block, ends at the first NUL or the size, never exceeds the buffer, and splits into
// arguments none of which is longer than the text.
#include "player/frame/CommandLine.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact copy, so that a read past the block is a heap overflow the sanitizer sees.
    std::vector<uint8_t> block(data, data + size);
    for (size_t maxUnits : {size_t(1), size_t(8), size_t(4096)}) {
        const CString text = CopyDataText(block.empty() ? nullptr : block.data(), size, maxUnits);
        const size_t length = size_t(text.GetLength());
        if (length >= maxUnits || length > size / 2)
            std::abort();
        for (const std::wstring& arg : SplitCommandLine(text.GetString()))
            if (arg.size() > length)
                std::abort();
    }
    return 0;
}
