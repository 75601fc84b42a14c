// Helpers for the codec tests: run an encoder into a fresh buffer, run a decoder over a body, and
// compare encoded bodies entry by entry with bodies built independently (sdk/support/WireBody.h).
#pragma once

#include "sdk/client/bsp/BStruct.h"
#include "sdk/support/WireBody.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace codectest {

template <class M>
std::string Encode(int (*encoder)(const M*, bsp::BStruct*), const M& message,
                   size_t capacity = 4 << 20) {
    std::vector<char> buffer(capacity);
    bsp::BStruct body;
    body.InitWrite(buffer.data(), static_cast<int>(buffer.size()));
    EXPECT_EQ(encoder(&message, &body), 1);
    return std::string(body.GetData(), static_cast<size_t>(body.GetSize()));
}

template <class M>
std::string EncodeRecord(void (*encoder)(const M*, bsp::BStruct*), const M& record) {
    std::vector<char> buffer(1 << 16);
    bsp::BStruct body;
    body.InitWrite(buffer.data(), static_cast<int>(buffer.size()));
    encoder(&record, &body);
    return std::string(body.GetData(), static_cast<size_t>(body.GetSize()));
}

// A field of a byte-packed record, by value. The comparison macros take their arguments by
// reference, and a packed field need not be aligned for its type.
template <class T> T Val(T field) {
    return field;
}

// Decodes into message as it is (the caller zero-fills it, as the receive handlers do).
template <class M>
void DecodeInto(int (*decoder)(bsp::BStruct*, M*), const std::string& bytes, M& message) {
    bsp::BStruct body;
    ASSERT_TRUE(body.InitRead(bytes.data(), static_cast<int>(bytes.size())));
    EXPECT_EQ(decoder(&body, &message), 1);
}

// A zero-filled record on the heap (list replies are too big for the stack).
template <class M> std::unique_ptr<M> Zeroed() {
    return std::make_unique<M>();
}

template <size_t N> void SetText(char (&field)[N], const char* text) {
    std::memset(field, 0, N);
    std::strncpy(field, text, N - 1);
}

// Compares two bodies entry by entry (names in order, values as hex) for readable failures.
inline void ExpectSameBody(const std::string& actual, const std::string& expected) {
    auto a = wire::Parse(actual);
    auto e = wire::Parse(expected);
    ASSERT_TRUE(a.has_value()) << "the encoded body does not parse";
    ASSERT_TRUE(e.has_value()) << "the expected body does not parse";
    std::vector<std::string> as, es;
    for (auto& [name, value] : *a)
        as.push_back(name + "=" + wire::Hex(value));
    for (auto& [name, value] : *e)
        es.push_back(name + "=" + wire::Hex(value));
    EXPECT_EQ(as, es);
    EXPECT_EQ(actual, expected);
}

} // namespace codectest
