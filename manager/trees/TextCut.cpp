#include "manager/trees/TextCut.h"

#include <platform/text.h>

#include <cstring>

namespace {

// Length in bytes of the character that starts at `text` (`left` bytes remain).
size_t CharLength(unsigned codePage, const unsigned char* text, size_t left) {
    const unsigned char lead = text[0];
    switch (codePage) {
    case 936: // simplified Chinese (GBK)
    case 949: // Korean
    case 950: // traditional Chinese
        return lead >= 0x81 && lead <= 0xFE ? 2 : 1;
    case 54936: // GB 18030: four bytes when a digit follows the lead byte
        if (lead < 0x81 || lead > 0xFE)
            return 1;
        return left > 1 && text[1] >= 0x30 && text[1] <= 0x39 ? 4 : 2;
    case 932: // Japanese
        return (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC) ? 2 : 1;
    case CP_UTF8:
        if (lead >= 0xF0)
            return 4;
        if (lead >= 0xE0)
            return 3;
        if (lead >= 0xC0)
            return 2;
        return 1;
    default:
        return 1;
    }
}

} // namespace

size_t FitTextBytes(const char* source, size_t sourceSize, size_t capacity, unsigned codePage) {
    if (!source || capacity == 0)
        return 0;
    if (codePage == 0 || codePage == CP_THREAD_ACP)
        codePage = plat::GetLegacyCodePage();
    const size_t length = strnlen(source, sourceSize);
    const size_t room = capacity - 1;
    size_t fit = 0;
    while (fit < length) {
        size_t step = CharLength(codePage, reinterpret_cast<const unsigned char*>(source) + fit,
                                 length - fit);
        // A character cut short by the end of the text counts byte by byte.
        if (fit + step > length)
            step = 1;
        if (fit + step > room)
            break;
        fit += step;
    }
    return fit;
}

void CopyTextCut(char* target, size_t capacity, const char* source, size_t sourceSize,
                 unsigned codePage) {
    if (!target || capacity == 0)
        return;
    const size_t fit = FitTextBytes(source, sourceSize, capacity, codePage);
    if (fit)
        std::memcpy(target, source, fit);
    std::memset(target + fit, 0, capacity - fit);
}
