// zlib (RFC 1950) bodies: compressed bodies carry PKT_FLAG_COMPRESSED and inflate to at most
// MAX_PACKET_BODY bytes.
#pragma once

// Inflates `source` into `destination`, which must hold MAX_PACKET_BODY bytes, and sets
// `length`. False for null pointers, an empty source, damaged data or a result that would not
// fit.
bool InflateBody(char* destination, int* length, const void* source, int sourceLength);

// Compresses at zlib's default level into `destination`, which must hold MAX_PACKET_BODY bytes.
bool DeflateBody(char* destination, int* length, const void* source, int sourceLength);
