// A stream registered for a recording file. Opening it reads nothing and it never yields a frame:
// files are played through sync groups.
#pragma once

#include "decoder/qeldecoder/CxMediaStream.h"

class CxFileStream : public CxMediaStream {
public:
    using CxMediaStream::CxMediaStream;
    BOOL Open(const wchar_t* path) {
        (void)path;
        return TRUE;
    }
};
