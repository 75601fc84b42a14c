/*
 * Tests BArray as a writer into a buffer supplied by the test and as a reader of finished bytes. A
 * writer appends by setting the item at the next free index, and the result is compared with bytes
 * built by the wire helpers or given to a second array. The bytes begin with a two-byte element
 * size: a nonzero size means raw elements of that width, and zero means that each element has a
 * two-byte length of its own. The last tests nest arrays and structures in each other and fill a
 * buffer completely.
 */
#include "sdk/client/bsp/Bsp.h"
#include "sdk/support/WireBody.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Takes the length from GetSize because the bytes contain nulls, at which a plain C string would
// end.
std::string Written(const bsp::BArray& a) {
    return std::string(a.GetData(), static_cast<size_t>(a.GetSize()));
}

TEST(BArray, FixedElementsAreRawBytesAfterTheSize) {
    char buffer[32];
    bsp::BArray a;
    // The size is chosen before InitWrite because it leads the written bytes. Three elements of
    // width 4 make 2 + 3 * 4 = 14 bytes.
    a.SetElementSize(4);
    ASSERT_TRUE(a.InitWrite(buffer, sizeof buffer));
    EXPECT_TRUE(a[0].SetInt32(1));
    EXPECT_TRUE(a[1].SetFloat(2.0f));
    EXPECT_TRUE(a[2].SetLong(-3));
    EXPECT_EQ(a.GetCount(), 3u);
    EXPECT_EQ(Written(a), wire::I16(4) + wire::I32(1) + wire::F32(2.0f) + wire::I32(-3));

    bsp::BArray r;
    const std::string bytes = Written(a);
    ASSERT_TRUE(r.InitRead(bytes.data(), static_cast<int>(bytes.size())));
    EXPECT_EQ(r.GetElementSize(), 4);
    ASSERT_EQ(r.GetCount(), 3u);
    EXPECT_EQ(r[0].GetInt32(), 1);
    EXPECT_EQ(r[1].GetFloat(), 2.0f);
    EXPECT_EQ(r[2].GetInt32(), -3);
    // Index 3 is one past the end. In write mode that place could be appended to; here the item is
    // invalid.
    EXPECT_FALSE(r[3].IsValid());
    EXPECT_FALSE(r[3].SetInt32(1)); // no appending in read mode
}

TEST(BArray, FixedArrayTakesOnlySettersOfItsWidth) {
    char buffer[32];
    bsp::BArray a;
    a.SetElementSize(4);
    ASSERT_TRUE(a.InitWrite(buffer, sizeof buffer));
    // The refused setters leave nothing behind: element 0 is still unwritten after them, so index
    // 1 cannot be reached yet.
    bsp::BItem item = a[0];
    EXPECT_FALSE(item.SetInt16(1));
    EXPECT_FALSE(item.SetInt64(1));
    EXPECT_FALSE(item.SetString("abcd")); // a text is not a number, even of the right length
    EXPECT_FALSE(a[1].IsValid());         // element 0 still waits
    EXPECT_TRUE(a[0].SetInt32(9));
    EXPECT_TRUE(a[0].SetInt32(10)); // in place, same width
    EXPECT_EQ(Written(a), wire::I16(4) + wire::I32(10));
}

TEST(BArray, VaryingElementsHaveLengthPrefixes) {
    char buffer[64];
    bsp::BArray a;
    a.SetElementSize(0);
    ASSERT_TRUE(a.InitWrite(buffer, sizeof buffer));
    EXPECT_FALSE(a[0].SetInt32(1)); // numbers do not go into a varying array
    EXPECT_TRUE(a[0].SetString("ab"));
    // An empty text is an element too. It takes a length prefix of 0 and counts towards GetCount.
    EXPECT_TRUE(a[1].SetString(""));
    EXPECT_TRUE(a[2].SetBytes("xyz", 3));
    // Three elements exist, so index 3 is the next to append; index 4 would leave a gap.
    EXPECT_FALSE(a[4].IsValid());
    const std::string expected =
        wire::I16(0) + wire::Le(2, 2) + "ab" + wire::Le(0, 2) + wire::Le(3, 2) + "xyz";
    EXPECT_EQ(Written(a), expected);

    bsp::BArray r;
    ASSERT_TRUE(r.InitRead(expected.data(), static_cast<int>(expected.size())));
    ASSERT_EQ(r.GetCount(), 3u);
    EXPECT_EQ(r[0].GetString(), "ab");
    EXPECT_TRUE(r[1].IsValid());
    // The value pointer is null although the element exists, so presence has to be tested with
    // IsValid.
    EXPECT_EQ(r[1].GetValuePointer(), nullptr);
    EXPECT_EQ(r[2].GetString(), "xyz");
}

// Refusal covers the whole array: ten bytes at width 4 hold two elements and a rest of two, and
// none of them is offered. After a failed InitRead the count is 0 and no item is valid.
TEST(BArray, MalformedArraysAreRefused) {
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"fixed size 4 over 10 bytes", wire::I16(4) + std::string(10, 'x')},
        {"only one byte", "\x04"},
        {"varying element past the end", wire::I16(0) + wire::Le(5, 2) + "abc"},
        {"varying element with half a prefix", wire::I16(0) + wire::Le(1, 2) + "a" + "\x01"},
    };
    for (const auto& c : cases) {
        bsp::BArray r;
        EXPECT_FALSE(r.InitRead(c.bytes.data(), static_cast<int>(c.bytes.size()))) << c.name;
        EXPECT_EQ(r.GetCount(), 0u) << c.name;
        EXPECT_FALSE(r[0].IsValid()) << c.name;
    }
    bsp::BArray r;
    EXPECT_FALSE(r.InitRead("\x04\x00", 0));
    // Bytes without a complete element size are refused, as is a null pointer. The size alone, as
    // below, is a valid array with no elements.
    EXPECT_FALSE(r.InitRead(nullptr, 2));
    const std::string empty = wire::I16(8);
    EXPECT_TRUE(r.InitRead(empty.data(), 2));
    EXPECT_TRUE(r.IsEmpty());
}

TEST(BArray, AsAStructureValue) {
    char arrayBuffer[32];
    bsp::BArray a;
    a.SetElementSize(2);
    ASSERT_TRUE(a.InitWrite(arrayBuffer, sizeof arrayBuffer));
    a[0].SetInt16(7);
    a[1].SetInt16(8);
    char buffer[64];
    bsp::BStruct s;
    s.InitWrite(buffer, sizeof buffer);
    // The value is the array's complete bytes, its element size included, so GetArray can read it
    // without being told the width.
    ASSERT_TRUE(s["Ports"].SetArray(a));
    const std::string body(s.GetData(), static_cast<size_t>(s.GetSize()));
    EXPECT_EQ(body, wire::Entry("Ports", wire::I16(2) + wire::I16(7) + wire::I16(8)));

    bsp::BStruct r;
    ASSERT_TRUE(r.InitRead(body.data(), static_cast<int>(body.size())));
    bsp::BArray ports = r["Ports"].GetArray();
    ASSERT_EQ(ports.GetCount(), 2u);
    EXPECT_EQ(ports[1].GetInt16(), 8);
    // A missing name gives an array without a mode rather than an error.
    EXPECT_EQ(r["Missing"].GetArray().GetMode(), bsp::BArray::ModeNone);
}

TEST(BArray, StructuresAsVaryingElements) {
    char inner[16];
    bsp::BStruct item;
    item.InitWrite(inner, sizeof inner);
    item["X"] = 3;
    char buffer[64];
    bsp::BArray a;
    // SetElementSize is not called, and the array takes a structure as its element, so an array
    // has varying elements by default.
    ASSERT_TRUE(a.InitWrite(buffer, sizeof buffer));
    ASSERT_TRUE(a[0].SetStruct(item));
    bsp::BStruct back = a[0].GetStruct();
    EXPECT_EQ(back["X"].GetInt32(), 3);
}

TEST(BArray, ElementThatDoesNotFitBlocksTheArray) {
    // Two bytes of element size and one element of 4 fill the buffer exactly.
    char buffer[6];
    bsp::BArray a;
    a.SetElementSize(4);
    ASSERT_TRUE(a.InitWrite(buffer, sizeof buffer));
    EXPECT_TRUE(a[0].SetInt32(1));
    EXPECT_EQ(a.GetFreeSpace(), 0);
    EXPECT_FALSE(a[1].SetInt32(2));
    // Element 1 could not be written, so index 2 stays out of reach.
    EXPECT_FALSE(a[2].IsValid());
    bsp::BArray tiny;
    EXPECT_FALSE(tiny.InitWrite(buffer, 1)); // no room for the element size
    EXPECT_EQ(tiny.GetMode(), bsp::BArray::ModeNone);
}

} // namespace
