/*
 * Mixes the key into a 256-byte table, then XORs the data with bytes drawn from it.
 */
#include "player/db/Rc4.h"

#include <utility>

void Rc4Crypt(const uint8_t* key, size_t keyLength, uint8_t* data, size_t length) {
    uint8_t state[256];
    for (int i = 0; i < 256; ++i) {
        state[i] = uint8_t(i);
    }
    uint8_t j = 0;
    for (int i = 0; i < 256; ++i) {
        // The key repeats across the table, so keyLength must not be zero.
        j = uint8_t(j + state[i] + key[i % keyLength]);
        std::swap(state[i], state[j]);
    }
    uint8_t i = 0;
    j = 0;
    for (size_t n = 0; n < length; ++n) {
        i = uint8_t(i + 1);
        j = uint8_t(j + state[i]);
        std::swap(state[i], state[j]);
        data[n] ^= state[uint8_t(state[i] + state[j])];
    }
}
