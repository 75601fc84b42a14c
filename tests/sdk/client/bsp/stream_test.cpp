/*
 * Checks a Stream that keeps a position in a caller's buffer, and the free little-endian helpers.
 * Init opens the buffer for writing and InitRead for reading only. A successful call moves the
 * position past the bytes it handled, while a refused one leaves it, so the same stream can be
 * used again after a failure. Byte blocks carry a two-byte length in front, which counts towards
 * the room they need.
 */
#include "sdk/client/bsp/Bsp.h"
#include "sdk/support/WireBody.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

struct WriteCase {
    const char* name;
    std::function<bool(bsp::Stream&)> write;
    std::string bytes;
};

TEST(Stream, WritesLittleEndianValues) {
    // Expected strings with a zero byte are given an explicit length, since a plain literal would
    // end at the first zero. For example, 1.0f is 0x3F800000 and lies in memory as 00 00 80 3F.
    const WriteCase cases[] = {
        {"int8", [](bsp::Stream& s) { return s.WriteInt8('\x81'); }, "\x81"},
        {"int16", [](bsp::Stream& s) { return s.WriteInt16(0x1234); }, "\x34\x12"},
        {"int16 negative", [](bsp::Stream& s) { return s.WriteInt16(-2); }, "\xFE\xFF"},
        {"int32", [](bsp::Stream& s) { return s.WriteInt32(0x01020304); },
         std::string("\x04\x03\x02\x01", 4)},
        {"long is 4 bytes", [](bsp::Stream& s) { return s.WriteLong(-1); }, std::string(4, '\xFF')},
        {"int64", [](bsp::Stream& s) { return s.WriteInt64(0x0102030405060708LL); },
         std::string("\x08\x07\x06\x05\x04\x03\x02\x01", 8)},
        {"float", [](bsp::Stream& s) { return s.WriteFloat(1.0f); },
         std::string("\x00\x00\x80\x3F", 4)},
        {"double", [](bsp::Stream& s) { return s.WriteDouble(-2.0); },
         std::string("\x00\x00\x00\x00\x00\x00\x00\xC0", 8)},
        {"bytes", [](bsp::Stream& s) { return s.WriteBytes("xy", 2); },
         std::string("\x02\x00xy", 4)},
        {"empty bytes", [](bsp::Stream& s) { return s.WriteBytes(nullptr, 0); },
         std::string("\x00\x00", 2)},
    };
    for (const auto& c : cases) {
        char buffer[16] = {};
        bsp::Stream stream;
        stream.Init(buffer, sizeof buffer);
        ASSERT_TRUE(c.write(stream)) << c.name;
        // Taking the position as the length also catches a write that moves too far or not far
        // enough.
        EXPECT_EQ(std::string(buffer, stream.GetPosition()), c.bytes) << c.name;
    }
}

TEST(Stream, WriteThatDoesNotFitChangesNothing) {
    char buffer[5] = {'a', 'b', 'c', 'd', 'e'};
    bsp::Stream stream;
    stream.Init(buffer, 5);
    ASSERT_TRUE(stream.WriteInt16(7));
    // Three bytes are free after the int16, one too few for an int32.
    EXPECT_FALSE(stream.WriteInt32(1));
    EXPECT_FALSE(stream.WriteBytes("xy", 2)); // needs 4, 3 left
    EXPECT_EQ(stream.GetPosition(), 2u);
    EXPECT_EQ(std::string(buffer + 2, 3), "cde");
    // Prefix and one byte take exactly the three bytes left, so a write may end flush with the
    // buffer.
    EXPECT_TRUE(stream.WriteBytes("x", 1));
    EXPECT_TRUE(stream.AtEnd());
    EXPECT_FALSE(stream.WriteInt8(1));
}

TEST(Stream, ReadOnlyStreamRefusesWrites) {
    const char data[4] = {1, 2, 3, 4};
    bsp::Stream stream;
    stream.InitRead(data, 4);
    EXPECT_FALSE(stream.WriteInt8(9));
    int32_t value = 0;
    // Needs all four bytes, so it would fail had the refused write moved the position.
    ASSERT_TRUE(stream.ReadInt32(value));
    EXPECT_EQ(value, 0x04030201);
    char byte = 0;
    EXPECT_FALSE(stream.ReadInt8(byte));
}

TEST(Stream, ReadsThatRunPastTheEndFailWithoutMoving) {
    const std::string data = "\x05\x00"
                             "abc"; // announces 5 bytes, holds 3
    bsp::Stream stream;
    stream.InitRead(data.data(), static_cast<uint32_t>(data.size()));
    uint16_t length = 0;
    // Starts as true, so the false below must come from ReadBlock.
    bool ok = true;
    EXPECT_EQ(stream.ReadBlock(length, &ok), nullptr);
    EXPECT_FALSE(ok);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(stream.GetPosition(), 0u);
    int64_t big = 0;
    EXPECT_FALSE(stream.ReadInt64(big));
    EXPECT_EQ(stream.GetPosition(), 0u);
}

TEST(Stream, ReadBlockTellsEmptyEntryFromFailure) {
    const std::string data("\x00\x00\x02\x00xy\x01", 7);
    bsp::Stream stream;
    stream.InitRead(data.data(), static_cast<uint32_t>(data.size()));
    // Both start with values the call has to change.
    uint16_t length = 9;
    bool ok = false;
    // Null is returned for an empty block as well as for a failure; only the flag tells them
    // apart. The empty block still uses up its two-byte prefix.
    EXPECT_EQ(stream.ReadBlock(length, &ok), nullptr);
    EXPECT_TRUE(ok);
    EXPECT_EQ(length, 0);
    const char* bytes = stream.ReadBlock(length, &ok);
    ASSERT_TRUE(ok);
    // The block points into the data without a terminator (the next byte is 01), so the length
    // must go with it.
    EXPECT_EQ(std::string(bytes, length), "xy");
    EXPECT_EQ(stream.ReadBlock(length, &ok), nullptr);
    EXPECT_FALSE(ok); // one byte left: not even a prefix
}

TEST(Stream, ReadBytesCopiesBoundedEntry) {
    const std::string data("\x03\x00"
                           "abc",
                           5);
    bsp::Stream stream;
    stream.InitRead(data.data(), 5);
    char out[8] = {};
    // In and out: the capacity before the call, the stored length after it. A refusal sets it to
    // 0, so it has to be set again before another try.
    uint16_t room = 2;
    EXPECT_FALSE(stream.ReadBytes(out, room));
    EXPECT_EQ(room, 0);
    EXPECT_EQ(stream.GetPosition(), 0u);
    room = sizeof out;
    ASSERT_TRUE(stream.ReadBytes(out, room));
    EXPECT_EQ(room, 3);
    // The buffer starts zeroed, so the text ends after "abc" whether or not a terminator is
    // written.
    EXPECT_STREQ(out, "abc");
}

TEST(Stream, WriteBytesInPlaceWritesOnlyThePrefix) {
    char buffer[8] = {};
    bsp::Stream stream;
    stream.Init(buffer, sizeof buffer);
    // The payload is put where WriteBytes would place it, two bytes past the position, so source
    // and target are the same memory and just the prefix 03 00 is new.
    std::memcpy(buffer + 2, "hey", 3);
    ASSERT_TRUE(stream.WriteBytes(buffer + 2, 3));
    EXPECT_EQ(std::string(buffer, 5), std::string("\x03\x00hey", 5));
}

TEST(LittleEndian, PutAndGet) {
    unsigned char bytes[8] = {};
    // A count of 3 stores the low three bytes, 18 07 F6, and must leave the fourth alone.
    bsp::PutLittleEndian(bytes, 0xA1B2C3D4E5F60718ULL, 3);
    EXPECT_EQ(bytes[0], 0x18);
    EXPECT_EQ(bytes[1], 0x07);
    EXPECT_EQ(bytes[2], 0xF6);
    EXPECT_EQ(bytes[3], 0x00);
    EXPECT_EQ(bsp::GetLittleEndian(bytes, 3), 0xF60718u);
    const unsigned char ff[2] = {0xFF, 0xFF};
    EXPECT_EQ(bsp::GetLittleEndian(ff, 2), 0xFFFFu); // zero-extended
}

} // namespace
