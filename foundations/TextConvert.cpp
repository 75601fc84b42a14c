/*
 * Adapts the platform converters to the CString types; Utf8ToWide measures its input with strlen,
 * while the others pass on what Str() returns.
 */
#include "foundations/TextConvert.h"

#include <platform/text.h>

#include <cstring>

CString Utf8ToWide(CStringA text) {
    const char* s = text.GetString();
    return CString(plat::Utf8ToWide(std::string_view(s, std::strlen(s))));
}

CStringA WideToUtf8(CString text) {
    return CStringA(plat::WideToUtf8(text.Str()));
}

CStringA WideToAnsi(CString text) {
    return CStringA(plat::WideToAnsi(text.Str()));
}

CString AnsiToWide(CStringA text) {
    return CString(plat::AnsiToWide(text.Str()));
}
