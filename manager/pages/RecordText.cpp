/*
 * Converts record texts between UTF-16 and the 8-bit code page, encoding into a temporary string
 * first so that a text is checked whole before the record is touched.
 */
#include "manager/pages/RecordText.h"

#include "manager/core/ClientUtility.h"

#include <platform/text.h>

#include <cstring>
#include <string>

CStringW RecordTextToWide(const char* member, size_t size) {
    return FieldToText(member, size);
}

namespace {

bool Encode(const CStringW& text, std::string* out) {
    out->clear();
    if (text.IsEmpty())
        return true;
    BOOL lossy = FALSE;
    // The first call only measures; the second fills the buffer and sets the flag that counts.
    int bytes = WideCharToMultiByte(CP_ACP, 0, text.GetString(), text.GetLength(), nullptr, 0,
                                    nullptr, &lossy);
    if (bytes <= 0)
        return false;
    out->resize(static_cast<size_t>(bytes));
    lossy = FALSE;
    WideCharToMultiByte(CP_ACP, 0, text.GetString(), text.GetLength(), out->data(), bytes, nullptr,
                        &lossy);
    return !lossy;
}

} // namespace

size_t RecordTextBytes(const CStringW& text) {
    std::string bytes;
    // The result is ignored, so a text with replaced characters is still measured.
    Encode(text, &bytes);
    return bytes.size();
}

bool StoreRecordText(const CStringW& text, char* member, size_t size) {
    std::string bytes;
    // Size 0 is ruled out first, as size - 1 would wrap around. A member of 8 bytes takes at most
    // 7, and a zero inside the text would end it early for readers.
    if (size == 0 || !Encode(text, &bytes) || bytes.size() > size - 1 ||
        bytes.find('\0') != std::string::npos)
        return false;
    std::memset(member, 0, size);
    std::memcpy(member, bytes.data(), bytes.size());
    return true;
}
