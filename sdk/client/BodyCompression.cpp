/*
 * Packs and unpacks packet bodies with zlib, each call handling one whole body in memory. On
 * failure both functions return false and leave `*length` untouched.
 */
#include "sdk/client/BodyCompression.h"

#include "sdk/client/PacketHeader.h"

#include <zlib.h>

bool InflateBody(char* destination, int* length, const void* source, int sourceLength) {
    if (!destination || !length || !source || sourceLength <= 0)
        return false;
    // zlib may write up to this many bytes, so `destination` must have that much room; the
    // incoming `*length` is not consulted.
    uLongf size = MAX_PACKET_BODY;
    int rc = uncompress(reinterpret_cast<Bytef*>(destination), &size,
                        static_cast<const Bytef*>(source), static_cast<uLong>(sourceLength));
    if (rc != Z_OK)
        return false;
    *length = static_cast<int>(size);
    return true;
}

bool DeflateBody(char* destination, int* length, const void* source, int sourceLength) {
    if (!destination || !length || !source || sourceLength <= 0 ||
        static_cast<uint32_t>(sourceLength) > MAX_PACKET_BODY)
        return false;
    uLongf size = MAX_PACKET_BODY;
    int rc = compress(reinterpret_cast<Bytef*>(destination), &size,
                      static_cast<const Bytef*>(source), static_cast<uLong>(sourceLength));
    // Data that hardly compresses can grow, so a body near the limit may not fit and fails here.
    if (rc != Z_OK)
        return false;
    *length = static_cast<int>(size);
    return true;
}
