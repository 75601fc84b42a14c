/*
 * Turns a record field into display text; a null field gives an empty string.
 */
#include "manager/trees/RecordText.h"

#include <platform/text.h>

CStringW RecordText(const char* field, size_t size) {
    if (!field)
        return CStringW();
    std::wstring wide = plat::AnsiToWide(std::string_view(field, strnlen(field, size)));
    return CStringW(wide.c_str());
}
