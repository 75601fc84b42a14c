/*
 * Writes BStruct entries into caller-owned buffers and compares the raw bytes with ones assembled
 * independently by the wire helpers. InitWrite ties a structure to its buffer and so comes before
 * any access that is meant to succeed. Indexing with a new name writes the name part of an entry
 * at once, and a setter on the returned BField then adds the value part. While one name waits for
 * its value, no other new name is accepted. Where reading back matters, a second BStruct parses
 * the same bytes through InitRead.
 */
#include "sdk/client/bsp/Bsp.h"
#include "sdk/support/WireBody.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The explicit size keeps zero bytes inside values; building the string from the pointer alone
// would stop at the first one. It needs a structure in write mode, because without a mode GetData
// returns null.
std::string Written(const bsp::BStruct& s) {
    return std::string(s.GetData(), static_cast<size_t>(s.GetSize()));
}

TEST(BStructWrite, KnownVectorForInt32AndText) {
    char buffer[64];
    bsp::BStruct s;
    s.InitWrite(buffer, sizeof buffer);
    ASSERT_TRUE(s["A"] = 1);
    ASSERT_TRUE(s["B"] = "xy");
    // Each entry is a two-byte name length, the name, a two-byte value length and the value, low
    // byte first. "A" = 1 takes 2 + 1 + 2 + 4 = 9 bytes and "B" = "xy" takes 2 + 1 + 2 + 2 = 7,
    // which makes 16. The text has no terminator.
    const unsigned char expected[16] = {0x01, 0x00, 0x41, 0x04, 0x00, 0x01, 0x00, 0x00,
                                        0x00, 0x01, 0x00, 0x42, 0x02, 0x00, 0x78, 0x79};
    EXPECT_EQ(Written(s), std::string(reinterpret_cast<const char*>(expected), 16));
}

struct TypedCase {
    const char* name;
    // Receives the accessor for a name just written and returns whether the value was accepted;
    // the assignment operators yield that result too.
    std::function<bool(bsp::BField)> set;
    std::string value; // the value bytes, built independently
};

TEST(BStructWrite, EveryValueTypeHasItsWireForm) {
    // Negative values travel as two's complement, so Int16 -1 becomes FF FF. Long takes four bytes
    // whatever the platform's own size. Text and bytes are stored as they are, with an empty text
    // giving a value length of 0.
    const TypedCase cases[] = {
        {"Int8", [](bsp::BField f) { return f.SetInt8('\x7F'); }, wire::I8(0x7F)},
        {"Int8 operator", [](bsp::BField f) { return f = '\x80'; }, wire::I8(0x80)},
        {"Int16", [](bsp::BField f) { return f.SetInt16(-1); }, wire::I16(0xFFFF)},
        {"Int16 unsigned operator", [](bsp::BField f) { return f = (unsigned short)8000; },
         wire::I16(8000)},
        {"Int32", [](bsp::BField f) { return f.SetInt32(-41); }, wire::I32(-41)},
        {"Long", [](bsp::BField f) { return f.SetLong(0x7FFFFFFF); }, wire::I32(0x7FFFFFFF)},
        {"Int64", [](bsp::BField f) { return f.SetInt64(-5); }, wire::I64(-5)},
        {"Int64 operator", [](bsp::BField f) { return f = int64_t{1} << 40; },
         wire::I64(int64_t{1} << 40)},
        {"Float", [](bsp::BField f) { return f.SetFloat(2.5f); }, wire::F32(2.5f)},
        {"Double", [](bsp::BField f) { return f.SetDouble(0.1); }, wire::F64(0.1)},
        {"String", [](bsp::BField f) { return f = "T0001"; }, "T0001"},
        {"empty String", [](bsp::BField f) { return f.SetString(""); }, ""},
        {"Bytes", [](bsp::BField f) { return f.SetBytes("\0\1\2", 3); }, std::string("\0\1\2", 3)},
    };
    for (const auto& c : cases) {
        char buffer[64];
        bsp::BStruct s;
        s.InitWrite(buffer, sizeof buffer);
        ASSERT_TRUE(c.set(s["Key"])) << c.name;
        // Hex makes a mismatch readable when the bytes are not printable.
        EXPECT_EQ(wire::Hex(Written(s)), wire::Hex(wire::Entry("Key", c.value))) << c.name;
    }
}

TEST(BStructWrite, BytesRefuseNullAndEmpty) {
    char buffer[64];
    bsp::BStruct s;
    s.InitWrite(buffer, sizeof buffer);
    // Indexing "K" again after a refusal finds the name already in the buffer, so these lines do
    // not add it four times.
    EXPECT_FALSE(s["K"].SetBytes(nullptr, 3));
    EXPECT_FALSE(s["K"].SetBytes("x", 0));
    EXPECT_FALSE(s["K"].SetString(nullptr));
    EXPECT_TRUE(s["K"].SetBytes("x", 1)); // the name still waits and can take the value
}

TEST(BStructWrite, NameWithoutValueBlocksTheNextNewName) {
    char buffer[64];
    bsp::BStruct s;
    s.InitWrite(buffer, sizeof buffer);
    bsp::BField waiting = s["A"];
    ASSERT_TRUE(waiting.IsValid());
    bsp::BField next = s["B"];
    EXPECT_FALSE(next.IsValid());
    // Setting through an invalid accessor just returns false, so chained calls need no IsValid
    // check first.
    EXPECT_FALSE(next.SetInt32(1));
    // The waiting name can be looked up again and given its value; then new names work.
    EXPECT_TRUE(s["A"].SetInt32(3));
    EXPECT_TRUE(s["B"].SetInt32(4));
    // "B" appears once: the refused attempt left no bytes behind.
    EXPECT_EQ(Written(s), wire::Body().Add("A", wire::I32(3)).Add("B", wire::I32(4)).Bytes());
}

TEST(BStructWrite, ExistingFieldIsOverwrittenOnlyWithTheSameLength) {
    char buffer[64];
    bsp::BStruct s;
    s.InitWrite(buffer, sizeof buffer);
    ASSERT_TRUE(s["A"] = 1);
    ASSERT_TRUE(s["E"] = "");
    ASSERT_TRUE(s["T"] = "abcd");
    const std::string before = Written(s);
    // Length decides, not type: 2 bytes against the stored 4, then 1 against 0, then 3 against 4.
    // Entries lie back to back, so a different length in "A" would shift those behind it.
    EXPECT_FALSE(s["A"].SetInt16(2));
    EXPECT_FALSE(s["E"] = "x");
    EXPECT_FALSE(s["T"] = "abc");
    EXPECT_EQ(Written(s), before);
    EXPECT_TRUE(s["A"] = 0x01020304);
    EXPECT_TRUE(s["E"] = "");
    EXPECT_TRUE(s["T"] = 7); // four bytes over a four-byte text
    EXPECT_EQ(
        Written(s),
        wire::Body().Add("A", wire::I32(0x01020304)).Add("E", "").Add("T", wire::I32(7)).Bytes());
    // Overwriting does not add fields.
    EXPECT_EQ(s.GetFieldCount(), 3u);
}

TEST(BStructWrite, ValueThatDoesNotFitLeavesTheNameDangling) {
    char buffer[12];
    bsp::BStruct s;
    s.InitWrite(buffer, sizeof buffer);
    ASSERT_TRUE(s["A"] = 1); // 9 bytes
    bsp::BField b = s["B"];  // 3 more: full
    ASSERT_TRUE(b.IsValid());
    // The value part needs 2 + 1 = 3 bytes and none are left.
    EXPECT_FALSE(b.SetInt8(1));
    EXPECT_FALSE(s["C"].IsValid());
    // The size includes the dangling name: 9 + 3 = 12.
    EXPECT_EQ(s.GetSize(), 12);
    // What was written is an incomplete entry that a reader refuses.
    bsp::BStruct reader;
    EXPECT_FALSE(reader.InitRead(s.GetData(), s.GetSize()));
}

TEST(BStructWrite, NameThatDoesNotFitIsRefused) {
    char buffer[4];
    bsp::BStruct s;
    s.InitWrite(buffer, sizeof buffer);
    // "Long" needs 2 + 4 = 6 bytes of 4. The refusal writes nothing and leaves no name waiting, so
    // "Ab", at 2 + 2 = 4, can still fill the buffer exactly.
    EXPECT_FALSE(s["Long"].IsValid());
    EXPECT_EQ(s.GetSize(), 0);
    EXPECT_TRUE(s["Ab"].IsValid());
}

TEST(BStructWrite, NamesAreOneTo256Bytes) {
    std::vector<char> buffer(1024);
    bsp::BStruct s;
    s.InitWrite(buffer.data(), static_cast<int>(buffer.size()));
    EXPECT_FALSE(s[""].IsValid());
    EXPECT_FALSE(s[std::string(257, 'n')].IsValid());
    // The longest name allowed. It also shows that the two refused names are not waiting, as they
    // would block this one.
    EXPECT_TRUE(s[std::string(256, 'n')] = 1);
}

TEST(BStructWrite, TextLongerThanTheLengthFieldIsRefused) {
    // Large enough for the 70000-byte text, so the refusal below comes from the two-byte length
    // field, whose maximum is 65535, and not from lack of room.
    std::vector<char> buffer(200000);
    bsp::BStruct s;
    s.InitWrite(buffer.data(), static_cast<int>(buffer.size()));
    const std::string text(70000, 'x');
    EXPECT_FALSE(s["T"] = text.c_str());
    // Gives the value to the "T" that still waits after the refusal.
    EXPECT_TRUE(s["T"] = std::string(65535, 'y').c_str());
    EXPECT_EQ(s.GetSize(), 2 + 1 + 2 + 65535);
}

TEST(BStructWrite, CopyFreeValueThroughTheValueBuffer) {
    char buffer[32];
    bsp::BStruct s;
    s.InitWrite(buffer, sizeof buffer);
    // Writes the name and returns the place where the value will lie, past the name part (2 + 1)
    // and the value's length field (2). The entry is incomplete until SetBytes supplies the
    // length.
    char* at = s.GetValueBuffer("V");
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(at, buffer + 2 + 1 + 2);
    // The length field is already subtracted although it is not written yet: 32 - 3 - 2 = 27 bytes
    // are left for the value.
    EXPECT_EQ(s.GetFreeSpace(), 32 - 3 - 2);
    std::memcpy(at, "hello", 5);
    ASSERT_TRUE(s["V"].SetBytes(at, 5));
    EXPECT_EQ(Written(s), wire::Entry("V", "hello"));
}

TEST(BStructWrite, NestedStructureIsCopiedInWhole) {
    char inner[32];
    bsp::BStruct child;
    child.InitWrite(inner, sizeof inner);
    child["X"] = 5;
    char outer[64];
    bsp::BStruct s;
    s.InitWrite(outer, sizeof outer);
    ASSERT_TRUE(s["Rec"].SetStruct(child));
    const std::string childBytes = wire::Entry("X", wire::I32(5));
    // The child's 9 bytes become the value unchanged, giving an outer entry of 2 + 3 + 2 + 9 = 16
    // bytes.
    EXPECT_EQ(Written(s), wire::Entry("Rec", childBytes));
}

TEST(BStructWrite, ModeNoneAndBadBuffersGiveInvalidAccessors) {
    bsp::BStruct none;
    EXPECT_FALSE(none["A"].IsValid());
    EXPECT_EQ(none.GetSize(), 0);
    EXPECT_EQ(none.GetData(), nullptr);
    bsp::BStruct s;
    // A null buffer, a zero size and a negative size leave the structure without a mode, and
    // setters then fail instead of writing.
    s.InitWrite(nullptr, 100);
    EXPECT_EQ(s.GetMode(), bsp::BStruct::ModeNone);
    char buffer[4];
    s.InitWrite(buffer, 0);
    EXPECT_EQ(s.GetMode(), bsp::BStruct::ModeNone);
    s.InitWrite(buffer, -4);
    EXPECT_FALSE(s["A"].SetInt8(1));
}

TEST(BStructWrite, ManyFieldsKeepNamesUnique) {
    std::vector<char> buffer(65536);
    bsp::BStruct s;
    s.InitWrite(buffer.data(), static_cast<int>(buffer.size()));
    wire::Body expected;
    for (int i = 1; i <= 300; ++i) {
        const std::string name = "Item" + std::to_string(i);
        // Many names are prefixes of others, such as "Item1" and "Item10", so the lookup has to
        // compare whole names or it would overwrite an earlier field.
        ASSERT_TRUE(s[name] = i);
        expected.Add(name, wire::I32(i));
    }
    EXPECT_EQ(Written(s), expected.Bytes());
    EXPECT_TRUE(s["Item150"] = -150); // found again, overwritten in place
    bsp::BStruct r;
    ASSERT_TRUE(r.InitRead(s.GetData(), s.GetSize()));
    EXPECT_EQ(r["Item150"].GetInt32(), -150);
    EXPECT_EQ(r["Item300"].GetInt32(), 300);
    EXPECT_FALSE(r["Item301"].IsValid());
}

} // namespace
