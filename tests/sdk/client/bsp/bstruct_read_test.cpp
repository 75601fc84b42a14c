/*
 * Tests how BStruct reads a received body: a run of entries, each a two-byte name length, the
 * name, a two-byte value length and the value. InitRead checks the layout of the whole body and
 * accepts or refuses it; after that, indexing by name gives an item whose getters read the value
 * at the width they need. Getters report no errors: a missing name or a value of the wrong width
 * gives a fixed result. GetStruct treats a value as a body in its turn, which the nesting tests at
 * the end build on.
 */
#include "sdk/client/bsp/Bsp.h"
#include "sdk/support/WireBody.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Gives just the verdict on a body, for tests that need none of its fields.
bool Parses(const std::string& body) {
    bsp::BStruct s;
    return s.InitRead(body.data(), static_cast<int>(body.size()));
}

// The names are not in alphabetical order and are looked up in a different order from the one they
// were written in, so neither order may matter to the lookup.
TEST(BStructRead, FindsFieldsByNameInAnyOrder) {
    const std::string body = wire::Body()
                                 .Add("B", "xy")
                                 .Add("A", wire::I32(1))
                                 .Add("C", wire::I64(-7))
                                 .Add("D", wire::F32(1.5f))
                                 .Add("E", wire::F64(-0.25))
                                 .Add("F", wire::I8(0x81))
                                 .Add("G", wire::I16(0x1234));
    bsp::BStruct s;
    ASSERT_TRUE(s.InitRead(body.data(), static_cast<int>(body.size())));
    EXPECT_TRUE(s.IsParsed());
    EXPECT_FALSE(s.IsEmpty());
    EXPECT_EQ(s["A"].GetInt32(), 1);
    EXPECT_EQ(s["A"].GetLong(), 1);
    EXPECT_EQ(s["B"].GetString(), "xy");
    EXPECT_EQ(s["C"].GetInt64(), -7);
    EXPECT_EQ(s["D"].GetFloat(), 1.5f);
    EXPECT_EQ(s["E"].GetDouble(), -0.25);
    EXPECT_EQ(s["F"].GetInt8(), '\x81');
    EXPECT_EQ(s["G"].GetInt16(), 0x1234);
    EXPECT_EQ(static_cast<int>(s["A"]), 1);
    EXPECT_EQ(static_cast<int64_t>(s["C"]), -7);
    EXPECT_EQ(static_cast<char>(s["F"]), '\x81');
    EXPECT_EQ(s.GetSize(), static_cast<int>(body.size()));
}

// The fixed result for the 32-bit getters is -1, but for GetInt64 it is 4294967295, the same 32
// one bits without sign extension. Callers that test a 64-bit value for -1 would miss it.
TEST(BStructRead, MissingOrMissizedValuesGiveTheFixedResults) {
    const std::string body = wire::Body().Add("Two", wire::I16(5)).Add("One", wire::I8(5));
    bsp::BStruct s;
    ASSERT_TRUE(s.InitRead(body.data(), static_cast<int>(body.size())));
    for (const char* key : {"Missing", "Two", "One"}) {
        SCOPED_TRACE(key);
        // "One" holds a single byte, the right width for GetInt8, and "Two" holds two bytes, the
        // right width for GetInt16. Each is therefore left out of the check that would succeed in
        // reading it.
        if (std::strcmp(key, "One") != 0) {
            EXPECT_EQ(s[key].GetInt8(), static_cast<char>(0xFF));
        }
        if (std::strcmp(key, "Two") != 0) {
            EXPECT_EQ(s[key].GetInt16(), -1);
        }
        EXPECT_EQ(s[key].GetInt32(), -1);
        EXPECT_EQ(s[key].GetLong(), -1);
        EXPECT_EQ(s[key].GetInt64(), 4294967295LL);
        const float f = s[key].GetFloat();
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        // A float cannot hold 4294967295 and rounds it to 2 to the power 32. The exponent field is
        // then 32 + 127 = 159, or 0x9F, which gives the bits 0x4F800000.
        EXPECT_EQ(bits, 0x4F800000u);
        EXPECT_EQ(s[key].GetDouble(), 4294967295.0);
    }
    EXPECT_EQ(s["Missing"].GetString(), "");
    EXPECT_FALSE(s["Missing"].IsValid());
    // GetInt16 gives -1 for a missing value; as an unsigned short that is 65535, which a stored
    // value could also be.
    EXPECT_EQ(static_cast<unsigned short>(s["Missing"]), 65535);
}

// Two stored bytes give 0 to 65535, so a -1 from GetInt16 cannot be a stored value and means that
// the field is missing or has the wrong width.
TEST(BStructRead, Int16IsZeroExtended) {
    const std::string body = wire::Entry("P", "\xFF\xFF");
    bsp::BStruct s;
    ASSERT_TRUE(s.InitRead(body.data(), static_cast<int>(body.size())));
    EXPECT_EQ(s["P"].GetInt16(), 65535);
}

// GetString gives an empty text for a missing field as well, so IsValid is what tells the two
// apart. An empty value has no pointer and does not count as a nested structure.
TEST(BStructRead, EmptyValueIsPresentAndEmpty) {
    const std::string body = wire::Entry("S", "");
    bsp::BStruct s;
    ASSERT_TRUE(s.InitRead(body.data(), static_cast<int>(body.size())));
    EXPECT_TRUE(s["S"].IsValid());
    EXPECT_EQ(s["S"].GetString(), "");
    EXPECT_EQ(s["S"].GetValuePointer(), nullptr);
    EXPECT_EQ(s["S"].GetInt32(), -1);
    EXPECT_EQ(s["S"].GetStruct().GetMode(), bsp::BStruct::ModeNone);
}

TEST(BStructRead, EmptyBodyIsAnEmptyStructure) {
    const char byte = 0;
    bsp::BStruct s;
    // Length 0 is accepted as long as the pointer is not null: a body without entries is valid.
    ASSERT_TRUE(s.InitRead(&byte, 0));
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_TRUE(s.IsParsed());
    EXPECT_FALSE(s["A"].IsValid());
    // Null is refused even at length 0, and the refusal also discards the state left by the
    // successful call before it.
    EXPECT_FALSE(s.InitRead(nullptr, 0));
    EXPECT_FALSE(s.IsParsed());
}

struct MalformedCase {
    const char* name;
    std::string body;
};

// Each case breaks one rule of the layout: names are unique and 1 to 256 bytes long, and every
// length must lie within the bytes that remain. Several start with a valid entry A, to show that a
// later error also withdraws the fields read before it.
TEST(BStructRead, MalformedBodiesAreRefused) {
    const std::string ok = wire::Entry("A", wire::I32(1));
    const MalformedCase cases[] = {
        {"duplicate name", ok + ok},
        {"name of length 0", wire::Le(0, 2) + wire::Le(0, 2)},
        {"name of 257 bytes", wire::Entry(std::string(257, 'n'), "")},
        {"one byte left", ok + "\x01"},
        {"name runs past the end", ok + wire::Le(5, 2) + "abc"},
        {"no value length", ok + wire::Le(1, 2) + "B"},
        {"half a value length", ok + wire::Le(1, 2) + "B\x01"},
        {"value runs past the end", ok + wire::Le(1, 2) + "B" + wire::Le(4, 2) + "xyz"},
        {"value length 65535 with no bytes", wire::Le(1, 2) + "B" + wire::Le(65535, 2)},
        {"duplicate among many",
         [] {
             // Forty different names, K0 to K39, and then K17 again, so the repeated name is
             // neither next to its first use nor at the start of the body.
             wire::Body b;
             for (int i = 0; i < 40; ++i)
                 b.Add("K" + std::to_string(i), "");
             b.Add("K17", "");
             return b.Bytes();
         }()},
    };
    for (const auto& c : cases) {
        bsp::BStruct s;
        EXPECT_FALSE(s.InitRead(c.body.data(), static_cast<int>(c.body.size()))) << c.name;
        EXPECT_FALSE(s.IsParsed()) << c.name;
        EXPECT_FALSE(s["A"].IsValid()) << c.name << ": a refused body finds nothing";
    }
    // 256 bytes is the longest name allowed; the table above refuses 257.
    EXPECT_TRUE(Parses(wire::Entry(std::string(256, 'n'), "")));
    EXPECT_FALSE(Parses(ok + ok));
}

TEST(BStructRead, EveryTruncationOfAValidBodyIsRefused) {
    const std::string body =
        wire::Body().Add("Token", "0123456789").Add("UsrID", "user").Add("DepID", wire::I32(3));
    ASSERT_TRUE(Parses(body));
    // Starts at 1 because a length of 0 is a valid empty body.
    for (size_t n = 1; n < body.size(); ++n) {
        // A cut between two entries leaves a valid shorter body. The entries take 19, 13 and 13
        // bytes, so lengths 19 and 32 are accepted and all others below 45 are refused. InitRead
        // therefore cannot notice that whole entries are missing at the end.
        const bool boundary = n == wire::Entry("Token", "0123456789").size() ||
                              n == body.size() - wire::Entry("DepID", wire::I32(3)).size();
        EXPECT_EQ(Parses(body.substr(0, n)), boundary) << "length " << n;
    }
}

TEST(BStructRead, SettersDoNotWriteIntoReceivedBytes) {
    std::string body = wire::Entry("A", wire::I32(1));
    const std::string copy = body;
    bsp::BStruct s;
    ASSERT_TRUE(s.InitRead(body.data(), static_cast<int>(body.size())));
    // Assigning to an item yields whether the value was set. In read mode it is refused, and an
    // unknown name is not added either.
    EXPECT_FALSE(s["A"] = 2);
    EXPECT_FALSE(s["B"].IsValid());
    EXPECT_EQ(body, copy);
}

TEST(BStructRead, NestedStructure) {
    const std::string inner = wire::Body().Add("Lat", "22.5").Add("Speed", wire::F32(60.0f));
    const std::string body = wire::Body().Add("DevID", "T1").Add("GpsData", inner);
    bsp::BStruct s;
    ASSERT_TRUE(s.InitRead(body.data(), static_cast<int>(body.size())));
    // The nested structure reads the bytes inside body, so body has to outlive it and its copies.
    bsp::BStruct gps = s["GpsData"].GetStruct();
    EXPECT_EQ(gps.GetMode(), bsp::BStruct::ModeRead);
    EXPECT_EQ(gps["Lat"].GetString(), "22.5");
    EXPECT_EQ(gps["Speed"].GetFloat(), 60.0f);
    bsp::BStruct copy = gps; // shares the bytes, duplicates the index
    EXPECT_EQ(copy["Lat"].GetString(), "22.5");
}

// The outer body is accepted because InitRead does not look inside values; the damage shows when
// GetStruct parses them. The result has no mode, and its items give the same fixed results as
// missing fields.
TEST(BStructRead, MissingOrBrokenNestedStructureFindsNothing) {
    const std::string broken = wire::Le(1, 2) + "X" + wire::Le(9, 2); // value past the end
    const std::string body =
        wire::Body()
            .Add("Bad", broken)
            .Add("Dup", wire::Body().Add("X", wire::I32(1)).Add("X", wire::I32(2)).Bytes());
    bsp::BStruct s;
    ASSERT_TRUE(s.InitRead(body.data(), static_cast<int>(body.size())));
    for (const char* key : {"Missing", "Bad", "Dup"}) {
        bsp::BStruct nested = s[key].GetStruct();
        EXPECT_EQ(nested.GetMode(), bsp::BStruct::ModeNone) << key;
        EXPECT_FALSE(nested["X"].IsValid()) << key;
        EXPECT_EQ(nested["X"].GetInt32(), -1) << key;
        EXPECT_EQ(nested["X"].GetInt64(), 4294967295LL) << key;
    }
}

TEST(BStructRead, DeepNestingIsWalkedWithoutRecursion) {
    // Each level wraps the one below under the name "N"; the innermost holds V = 42.
    std::string body = wire::Entry("V", wire::I32(42));
    int depth = 0;
    // Each wrapping adds 2 + 1 + 2 = 5 bytes, and 65535 is the largest length two bytes can state.
    // From the 9 bytes of the innermost entry this gives 13105 levels.
    while (body.size() + 5 <= 65535) {
        body = wire::Entry("N", body);
        ++depth;
    }
    ASSERT_GT(depth, 10000);
    bsp::BStruct s;
    ASSERT_TRUE(s.InitRead(body.data(), static_cast<int>(body.size())));
    for (int i = 0; i < depth; ++i) {
        bsp::BStruct next = s["N"].GetStruct();
        ASSERT_EQ(next.GetMode(), bsp::BStruct::ModeRead) << "level " << i;
        // Replaces the parent with its child, so two structures exist at a time and not a chain of
        // thousands. This works because the bytes belong to body and not to the structure being
        // replaced.
        s = next;
    }
    EXPECT_EQ(s["V"].GetInt32(), 42);
}

} // namespace
