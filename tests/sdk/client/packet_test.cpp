// Packets, their header bytes and the reassembly of a received stream.
#include "sdk/client/BodyCompression.h"
#include "sdk/client/CPacket.h"
#include "sdk/client/CPacketManager.h"
#include "sdk/client/CPacketReassembler.h"
#include "sdk/client/GuidText.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

// A header written from the layout table, independently of PacketHeader.
Bytes Header(uint32_t bodyLength, uint16_t command, uint16_t flags = 0,
             uint32_t magic = 0xF5F6F7F8u) {
    // Twelve bytes, each field low byte first: magic at 0, body length at 4, command at 8, flags
    // at 10. Shifting byte by byte keeps the result independent of the host's byte order; command
    // 0x2011 becomes 11 20.
    Bytes b;
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<unsigned char>(magic >> (8 * i)));
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<unsigned char>(bodyLength >> (8 * i)));
    b.push_back(static_cast<unsigned char>(command));
    b.push_back(static_cast<unsigned char>(command >> 8));
    b.push_back(static_cast<unsigned char>(flags));
    b.push_back(static_cast<unsigned char>(flags >> 8));
    return b;
}

// The length field comes from the body itself, so these packets are well formed unless a test
// builds its own Header.
Bytes Packet(uint16_t command, const std::string& body, uint16_t flags = 0) {
    Bytes b = Header(static_cast<uint32_t>(body.size()), command, flags);
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Holds a copy of what a popped packet carried, because Feed returns the packet to the manager at
// once.
struct Cut {
    uint16_t command;
    std::string body;
};

class PacketTest : public ::testing::Test {
protected:
    // The reassembler needs the manager for the packets it cuts, so the instance has to exist
    // before anything is fed.
    void SetUp() override { CPacketManager::CreateInstance(); }
    void TearDown() override { CPacketManager::DestroyInstance(); }

    // Feeds the stream in pieces of the given sizes (the last piece takes the rest).
    CPacketReassembler::Result Feed(CPacketReassembler& r, const Bytes& stream,
                                    std::vector<size_t> pieces, std::vector<Cut>* out) {
        size_t pos = 0;
        CPacketReassembler::Result result = CPacketReassembler::Result::Ok;
        // A last piece as long as the stream is clamped below to whatever remains: {5, 7} on a
        // 22-byte stream becomes 5, 7 and 10.
        pieces.push_back(stream.size());
        for (size_t n : pieces) {
            n = std::min(n, stream.size() - pos);
            result = r.Feed(reinterpret_cast<const char*>(stream.data()) + pos, n);
            pos += n;
            // Popping comes before the result is looked at, so packets completed ahead of a
            // framing error in the same piece are still collected.
            while (CPacket* p = r.Pop()) {
                // GetBody gives null for an empty body, which is recorded as an empty string.
                out->push_back({p->GetCommand(),
                                std::string(p->GetBody() ? p->GetBody() : "", p->GetBodyLength())});
                CPacketManager::GetInstance()->Free(p);
            }
            // Pieces may outnumber the bytes: the one-byte row lists 40 for a stream of 34, and
            // the loop ends after the 34th.
            if (result != CPacketReassembler::Result::Ok || pos == stream.size())
                break;
        }
        return result;
    }
};

TEST_F(PacketTest, HeaderBytesOnTheWire) {
    CPacket* p = CPacketManager::GetInstance()->Alloc(0x2011);
    ASSERT_NE(p, nullptr);
    ASSERT_TRUE(p->SetBody("xy", 2));
    const Bytes want = Packet(0x2011, "xy");
    ASSERT_EQ(p->GetTotalSize(), want.size());
    EXPECT_EQ(std::memcmp(p->GetHeader(), want.data(), want.size()), 0);
    // The magic 0xF5F6F7F8 appears in reverse on the wire, lowest byte first.
    const unsigned char first[4] = {0xF8, 0xF7, 0xF6, 0xF5};
    EXPECT_EQ(std::memcmp(p->GetHeader(), first, 4), 0);
    EXPECT_FALSE(p->IsCompressed());
    p->SetHeader(0x2012, true, true);
    EXPECT_TRUE(p->IsCompressed());
    EXPECT_TRUE(p->GetFlagBit0());
    // Byte 10 is the low half of the flags; the compressed bit and bit 0 together give 3.
    EXPECT_EQ(static_cast<unsigned char>(p->GetHeader()[10]), 3);
    CPacketManager::GetInstance()->Free(p);
    // Free accepts null, which the framing test relies on when it frees the result of Pop
    // directly.
    CPacketManager::GetInstance()->Free(nullptr);
}

TEST_F(PacketTest, BodyAreaLimits) {
    CPacket* p = CPacketManager::GetInstance()->Alloc();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetBody(), nullptr) << "BodyLength 0";
    std::vector<char> big(PACKET_BODY_CAPACITY + 1, 'a');
    EXPECT_FALSE(p->SetBody(big.data(), PACKET_BODY_CAPACITY + 1)) << "512,001 bytes are refused";
    EXPECT_TRUE(p->SetBody(big.data(), PACKET_BODY_CAPACITY));
    EXPECT_FALSE(p->AppendByte('x', true)) << "the area is full";
    EXPECT_EQ(p->GetBodyLength(), PACKET_BODY_CAPACITY);
    // Reset returns the write position to the start but leaves BodyLength alone. The next append
    // of 3 bytes without the flag therefore still shows the full capacity, and the byte added with
    // the flag sets the length to 3 + 1 = 4.
    p->Reset();
    EXPECT_TRUE(p->Append("abc", 3, false));
    EXPECT_EQ(p->GetBodyLength(), PACKET_BODY_CAPACITY) << "without the flag BodyLength stays";
    EXPECT_TRUE(p->AppendByte('d', true));
    EXPECT_EQ(p->GetBodyLength(), 4u);
    EXPECT_EQ(p->GetTotalSize(), 16u);
    // Raw data has to hold at least the 12-byte header.
    EXPECT_FALSE(p->SetRaw("short", 5));
    // This packet lives on the stack and did not come from the manager, so it is not passed to
    // Free.
    CPacket copy;
    EXPECT_TRUE(copy.CopyFrom(*p));
    EXPECT_EQ(std::memcmp(copy.GetHeader(), p->GetHeader(), 16), 0);
    CPacketManager::GetInstance()->Free(p);
}

TEST_F(PacketTest, ReassemblyCases) {
    const Bytes a = Packet(0x2012, "first body");
    const Bytes b = Packet(0xA002, "");
    const Bytes c = Packet(0x3016, std::string(3000, 'c'));
    // Each row gives a stream, the sizes it is cut into and the commands expected in order. In the
    // row of several reads the stream is 3012 + 22 = 3034 bytes; after 2100 of them the fourth
    // piece is clamped to 934, the last 912 of the first packet and the whole second one.
    struct Row {
        const char* name;
        Bytes stream;
        std::vector<size_t> pieces;
        std::vector<uint16_t> commands;
    } rows[] = {
        {"header split 5 + 7, then the body", a, {5, 7}, {0x2012}},
        {"two packets in one read", Join({a, c}), {}, {0x2012, 0x3016}},
        {"BodyLength 0 completes at once", b, {}, {0xA002}},
        {"empty body between two", Join({a, b, a}), {}, {0x2012, 0xA002, 0x2012}},
        {"body over several reads, next header in the same read",
         Join({c, a}),
         {100, 1000, 1000, 1000},
         {0x3016, 0x2012}},
        {"one byte at a time", Join({a, b}), std::vector<size_t>(40, 1), {0x2012, 0xA002}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CPacketReassembler r;
        std::vector<Cut> cuts;
        EXPECT_EQ(Feed(r, row.stream, row.pieces, &cuts), CPacketReassembler::Result::Ok);
        ASSERT_EQ(cuts.size(), row.commands.size());
        for (size_t i = 0; i < cuts.size(); ++i)
            EXPECT_EQ(cuts[i].command, row.commands[i]);
        // Nothing may be left over once the stream ends on a packet boundary.
        EXPECT_EQ(r.CarryLength(), 0u);
    }
}

TEST_F(PacketTest, EverySplitOfAStreamGivesTheSamePackets) {
    const Bytes stream =
        Join({Packet(0x2012, "abc"), Packet(0x2014, ""), Packet(0x2016, "0123456789")});
    // The two cuts i and j divide the 49 bytes (15 + 12 + 22) into three pieces. Every first cut
    // is tried; the second moves in steps of 3 to limit the work. With j equal to i the second
    // piece is empty, so a feed of no bytes has to be harmless too.
    for (size_t i = 0; i <= stream.size(); ++i) {
        for (size_t j = i; j <= stream.size(); j += 3) {
            CPacketReassembler r;
            std::vector<Cut> cuts;
            ASSERT_EQ(Feed(r, stream, {i, j - i}, &cuts), CPacketReassembler::Result::Ok);
            ASSERT_EQ(cuts.size(), 3u) << i << "," << j;
            EXPECT_EQ(cuts[0].body, "abc");
            EXPECT_EQ(cuts[1].body, "");
            EXPECT_EQ(cuts[2].body, "0123456789");
        }
    }
}

TEST_F(PacketTest, LargeBodiesUpToTheLimitAreAccepted) {
    // 600,000 bytes: more than the send area, accepted on receive.
    for (uint32_t size : {600000u, MAX_PACKET_BODY}) {
        // Packet would need the body as a string, so the header is written alone and the body
        // added as filler.
        Bytes stream = Header(size, 0x5002);
        stream.resize(stream.size() + size, 0x5A);
        CPacketReassembler r;
        std::vector<Cut> cuts;
        EXPECT_EQ(Feed(r, stream, {65536, 65536, 65536}, &cuts), CPacketReassembler::Result::Ok);
        ASSERT_EQ(cuts.size(), 1u);
        EXPECT_EQ(cuts[0].body.size(), size);
    }
}

TEST_F(PacketTest, FramingErrorsAreReportedAndSticky) {
    // The two rows with an excessive length hold a header and no body, so the refusal has to come
    // from the length field alone. For 0xFFFFFFFF, adding the 12 header bytes in 32 bits would
    // wrap to 11 and look small.
    struct Row {
        const char* name;
        Bytes stream;
        CPacketReassembler::Result result;
        size_t before; // packets cut before the error
    } rows[] = {
        {"wrong magic", Join({Packet(0x2012, "ok"), Header(2, 0x2012, 0, 0x12345678)}),
         CPacketReassembler::Result::BadMagic, 1},
        {"body over MAX_PACKET_BODY", Header(MAX_PACKET_BODY + 1, 0x2012),
         CPacketReassembler::Result::BodyTooLarge, 0},
        {"huge length", Header(0xFFFFFFFFu, 0x2012), CPacketReassembler::Result::BodyTooLarge, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CPacketReassembler r;
        std::vector<Cut> cuts;
        EXPECT_EQ(Feed(r, row.stream, {}, &cuts), row.result);
        EXPECT_EQ(cuts.size(), row.before);
        EXPECT_TRUE(r.Failed());
        const Bytes good = Packet(0x2012, "later");
        // The first error is repeated for good data as well, since after it the start of the next
        // packet is unknown. Only Reset makes the reassembler usable again.
        EXPECT_EQ(r.Feed(reinterpret_cast<const char*>(good.data()), good.size()), row.result)
            << "nothing is accepted after a framing error";
        EXPECT_EQ(r.Pop(), nullptr);
        r.Reset();
        EXPECT_EQ(r.Feed(reinterpret_cast<const char*>(good.data()), good.size()),
                  CPacketReassembler::Result::Ok);
        CPacketManager::GetInstance()->Free(r.Pop());
    }
}

TEST_F(PacketTest, WithoutThePacketManagerNothingIsCut) {
    // Without a manager no packet can be had, and Feed reports that as a lack of memory. TearDown
    // destroys the instance a second time, so that call has to accept an absent one.
    CPacketManager::DestroyInstance();
    CPacketReassembler r;
    const Bytes a = Packet(0x2012, "x");
    EXPECT_EQ(r.Feed(reinterpret_cast<const char*>(a.data()), a.size()),
              CPacketReassembler::Result::OutOfMemory);
}

TEST_F(PacketTest, DirectReceiveIntoTheBody) {
    CPacketReassembler r;
    Bytes stream = Packet(0x3016, std::string(1000, 'q'));
    // 112 bytes are the 12 of the header and the first 100 of the body, which leaves 900 to
    // receive.
    ASSERT_EQ(r.Feed(reinterpret_cast<const char*>(stream.data()), 112),
              CPacketReassembler::Result::Ok);
    size_t room = 0;
    char* space = r.DirectBodySpace(64, &room);
    ASSERT_NE(space, nullptr);
    EXPECT_EQ(room, 900u);
    // The rest is copied straight into the packet's body, bypassing Feed; CommitDirect must then
    // be told exactly how many bytes were written, and that completes the packet.
    std::memcpy(space, stream.data() + 112, 900);
    r.CommitDirect(900);
    CPacket* p = r.Pop();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(p->GetBody(), 1000), std::string(1000, 'q'));
    CPacketManager::GetInstance()->Free(p);
    // With no body partly received there is no space to offer.
    EXPECT_EQ(r.DirectBodySpace(1, &room), nullptr);
}

TEST(BodyCompressionTest, InflatesZlibBodiesUpToTheLimit) {
    // zlib.compress(b"hello") in Python.
    const unsigned char hello[] = {0x78, 0x9c, 0xcb, 0x48, 0xcd, 0xc9, 0xc9,
                                   0x07, 0x00, 0x06, 0x2c, 0x02, 0x15};
    // InflateBody is not told the size of the output, so the buffer has to hold the largest body
    // allowed.
    std::vector<char> out(MAX_PACKET_BODY);
    int length = 0;
    ASSERT_TRUE(InflateBody(out.data(), &length, hello, sizeof(hello)));
    EXPECT_EQ(std::string(out.data(), length), "hello");
    EXPECT_FALSE(InflateBody(out.data(), &length, hello, 5)) << "truncated";
    EXPECT_FALSE(InflateBody(nullptr, &length, hello, sizeof(hello)));
    EXPECT_FALSE(InflateBody(out.data(), &length, hello, 0));

    std::vector<char> big(MAX_PACKET_BODY, 'G');
    std::vector<char> packed(MAX_PACKET_BODY);
    int packedLength = 0;
    // A body of exactly the limit passes both ways; one byte more is refused by each function
    // below.
    ASSERT_TRUE(DeflateBody(packed.data(), &packedLength, big.data(), MAX_PACKET_BODY));
    ASSERT_TRUE(InflateBody(out.data(), &length, packed.data(), packedLength));
    EXPECT_EQ(length, static_cast<int>(MAX_PACKET_BODY));

    // A body that inflates to one byte more than the limit is refused.
    big.push_back('G');
    // DeflateBody would refuse this input, so zlib is called directly. overLength goes in as the
    // room available, the worst case from compressBound, and comes back as the size used.
    uLongf overLength = compressBound(big.size());
    std::vector<char> over(overLength);
    ASSERT_EQ(compress(reinterpret_cast<Bytef*>(over.data()), &overLength,
                       reinterpret_cast<const Bytef*>(big.data()), big.size()),
              Z_OK);
    EXPECT_FALSE(InflateBody(out.data(), &length, over.data(), static_cast<int>(overLength)));
    EXPECT_FALSE(DeflateBody(packed.data(), &packedLength, big.data(), MAX_PACKET_BODY + 1));
}

TEST(GuidTextTest, FormatAndRandomness) {
    // 32 hex digits, 4 hyphens and the terminating zero make 37.
    char a[37], b[37];
    MakeGuidText(a);
    MakeGuidText(b);
    // The fixed 4 opening the third group and the 8, 9, A or B opening the fourth mark a random,
    // version 4 GUID.
    EXPECT_TRUE(std::regex_match(
        a, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")))
        << a;
    EXPECT_STRNE(a, b);
}

} // namespace
