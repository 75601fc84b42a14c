// Base64 with the standard alphabet and '=' padding.
#pragma once

#include <cstddef>
#include <string>

class CBase64Coding {
public:
    CBase64Coding() = default;
    virtual ~CBase64Coding() = default;

    // Room that Encode needs for `length` input bytes: the text, one CR LF pair and the NUL.
    static size_t EncodedSize(size_t length) { return (length + 2) / 3 * 4 + 3; }

    // Writes the encoded text of `data` to `output` followed by a NUL. After the 72nd character
    // one CR LF pair is inserted (once only). `output` must hold EncodedSize(length) bytes.
    // Always true.
    virtual bool Encode(const void* data, size_t length, char* output);

    // The encoded text on one line, with no line break at all: the form that header fields
    // such as Proxy-Authorization need.
    static std::string EncodeLine(const void* data, size_t length);
};
