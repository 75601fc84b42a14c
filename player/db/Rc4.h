// The RC4 stream cipher (ARCFOUR), used only inside the page cipher's key derivation.
#pragma once

#include <cstddef>
#include <cstdint>

// XORs `length` bytes of `data` in place with the key stream of `key`; the state starts afresh on
// every call.
void Rc4Crypt(const uint8_t* key, size_t keyLength, uint8_t* data, size_t length);
