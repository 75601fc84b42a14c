/*
 * Checks the log query messages, which are put together from a few shared parts. A request is a
 * head, for most kinds a subject (user code or device ID), and a date and time range; a reply is a
 * head with the number of log items, then the items numbered from 1. The helpers supply these
 * parts with fixed values, and each test adds what is special to its message. The values set in a
 * struct must therefore agree with those in the helper that builds the expected body.
 */
#include "codec_test_util.h"
#include "sdk/messages/LogMessages.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using codectest::DecodeInto;
using codectest::Encode;
using codectest::ExpectSameBody;
using codectest::SetText;
using codectest::Val;
using codectest::Zeroed;

// A template, since the request structs are separate types that merely share these field names.
// The values must match Head() and Range(). TaskID is not set, so callers pass a value-initialised
// struct to get the 0 that Head() contains.
template <class M> void FillRequest(M& m) {
    SetText(m.Token, "tk");
    SetText(m.UsrID, "u1");
    m.StartDate = 20240101;
    m.StartTime = 1;
    m.StopDate = 20240102;
    m.StopTime = 2;
}

std::string Range() {
    return wire::Body()
        .Add("StartDate", wire::I32(20240101))
        .Add("StartTime", wire::I32(1))
        .Add("StopDate", wire::I32(20240102))
        .Add("StopTime", wire::I32(2));
}

std::string Head() {
    return wire::Body().Add("TaskID", wire::I32(0)).Add("Token", "tk").Add("UsrID", "u1");
}

// The subject pointer must point into m itself, because m is what gets encoded. The key is passed
// separately since it is UsrCode for some requests and DevID for others. The expected body puts
// the subject between the head and the range.
template <class M>
void CheckSubjectRequest(int (*encode)(const M*, bsp::BStruct*), char* subject, M& m,
                         const char* key) {
    FillRequest(m);
    std::strcpy(subject, "S1");
    ExpectSameBody(Encode(encode, m), wire::Body().Raw(Head()).Add(key, "S1").Raw(Range()));
}

TEST(LogMessages, RequestsCarryHeadSubjectAndRange) {
    // The server log request has no subject, so its range follows the head directly and the helper
    // above cannot be used.
    QueryServerLogReq server{};
    FillRequest(server);
    ExpectSameBody(Encode(EncodeQueryServerLogReq, server), wire::Body().Raw(Head()).Raw(Range()));
    QueryUsrLnkLogReq a{};
    CheckSubjectRequest(EncodeQueryUsrLnkLogReq, a.UsrCode, a, "UsrCode");
    QueryUsrActLogReq b{};
    CheckSubjectRequest(EncodeQueryUsrActLogReq, b.UsrCode, b, "UsrCode");
    QueryDevLnkLogReq c{};
    CheckSubjectRequest(EncodeQueryDevLnkLogReq, c.DevID, c, "DevID");
    QueryDevActLogReq d{};
    CheckSubjectRequest(EncodeQueryDevActLogReq, d.DevID, d, "DevID");
    QueryDevAlmLogReq e{};
    CheckSubjectRequest(EncodeQueryDevAlmLogReq, e.DevID, e, "DevID");
    QueryDevFluxLogReq f{};
    CheckSubjectRequest(EncodeQueryDevFluxLogReq, f.DevID, f, "DevID");
    QueryDevGpsLogReq g{};
    CheckSubjectRequest(EncodeQueryDevGpsLogReq, g.DevID, g, "DevID");
}

// Writes the count as given and adds no items, so a test can announce any number and supply the
// items itself. Tests that compare an encoded reply with this head have to set TaskID to 1 and the
// subject to S1.
std::string ReplyHead(const char* subjectKey, int count) {
    return wire::Body()
        .Add("TaskID", wire::I32(1))
        .Add("ErrCode", wire::I32(0))
        .Add(subjectKey, "S1")
        .Add("LogCnt", wire::I32(count));
}

// Each item carries its own number as StartDate. Of 2000 items the first 1024 are kept, so slot
// 1023 must show 1024, the number of the last item that fits.
TEST(LogMessages, UserLinkCountClampedTo1024) {
    wire::Body body;
    body.Raw(ReplyHead("UsrCode", 2000));
    for (int k = 1; k <= 2000; ++k)
        body.Add("Item" + std::to_string(k), wire::Body()
                                                 .Add("StartDate", wire::I32(k))
                                                 .Add("StartTime", wire::I32(0))
                                                 .Add("StopDate", wire::I32(0))
                                                 .Add("StopTime", wire::I32(0))
                                                 .Add("ClientIP", wire::I32(0x0100007F))
                                                 .Add("ClientPort", wire::I32(8000)));
    auto rsp = Zeroed<QueryUsrLnkLogRsp>();
    DecodeInto(DecodeQueryUsrLnkLogRsp, body, *rsp);
    EXPECT_EQ(Val(rsp->ErrCode), 0);
    EXPECT_STREQ(rsp->UsrCode, "S1");
    EXPECT_EQ(Val(rsp->List.LogCnt), 1024);
    EXPECT_EQ(Val(rsp->List.Items[1023].StartDate), 1024);
    EXPECT_EQ(Val(rsp->List.Items[1023].ClientPort), 8000);
}

// The number k goes into Time so that the order of decoded items can be checked. The directions
// are sent as one-letter text, while the decoded struct holds a single character.
std::string GpsEntry(int k) {
    float speed = 60.5f, course = 90.0f;
    return wire::Body()
        .Add("Date", wire::I32(20240101))
        .Add("Time", wire::I32(k))
        .Add("Lat", "22.543096")
        .Add("LatDir", "N")
        .Add("Lng", "114.057865")
        .Add("LngDir", "E")
        .Add("Speed", wire::F32(speed))
        .Add("Course", wire::F32(course));
}

// The first round announces exactly as many items as the array holds, the second more. Both must
// end with the same full list, which catches a limit that is off by one as well as a missing
// limit.
TEST(LogMessages, FullGpsLogArrivesWholeAndMoreIsClamped) {
    for (int announced : {GPS_LOG_LIST_CAPACITY, 12000}) {
        wire::Body body;
        body.Raw(ReplyHead("DevID", announced));
        for (int k = 1; k <= announced; ++k)
            body.Add("Item" + std::to_string(k), GpsEntry(k));
        auto rsp = Zeroed<QueryDevGpsLogRsp>();
        DecodeInto(DecodeQueryDevGpsLogRsp, body, *rsp);
        ASSERT_EQ(Val(rsp->List.LogCnt), GPS_LOG_LIST_CAPACITY);
        for (int k = 0; k < GPS_LOG_LIST_CAPACITY; ++k)
            ASSERT_EQ(Val(rsp->List.Items[k].Time), k + 1);
        // This index is a plain number, so it has to stay below GPS_LOG_LIST_CAPACITY if that
        // constant is ever lowered.
        EXPECT_STREQ(rsp->List.Items[10239].Lng, "114.057865");
        EXPECT_EQ(Val(rsp->List.Items[10239].LngDir), 'E');
        // The four bytes are copied out, which works whatever the alignment of the field. An exact
        // comparison is fine since 60.5 has an exact binary form.
        float speed;
        std::memcpy(&speed, &rsp->List.Items[5].Speed, 4);
        EXPECT_EQ(speed, 60.5f);
    }
}

// A missing 64-bit counter reads as 4294967295, the low 32 bits all set, and not as -1. The sent
// value 5000000000 is above that limit, so it would be damaged if just four bytes were carried.
TEST(LogMessages, SixtyFourBitCountersAndTheirMissingValue) {
    auto flux = Zeroed<QueryDevFluxLogRsp>();
    DecodeInto(DecodeQueryDevFluxLogRsp,
               wire::Body()
                   .Raw(ReplyHead("DevID", 2))
                   .Add("Item1", wire::Body().Add("FluxType", wire::I32(1)))
                   .Add("Item2", wire::Body().Add("FluxSize", wire::I64(5000000000LL))),
               *flux);
    EXPECT_EQ(Val(flux->List.Items[0].FluxSize), 4294967295LL);
    EXPECT_EQ(Val(flux->List.Items[0].FluxType), 1);
    EXPECT_EQ(Val(flux->List.Items[1].FluxSize), 5000000000LL);

    auto link = Zeroed<QueryDevLnkLogRsp>();
    DecodeInto(
        DecodeQueryDevLnkLogRsp,
        wire::Body()
            .Raw(ReplyHead("DevID", 1))
            .Add("Item1",
                 wire::Body().Add("FluxInSize", wire::I32(7)).Add("FluxOutSize", wire::I64(8))),
        *link);
    // FluxInSize was sent as a four-byte 7. The width is wrong for this field, so the value is
    // dropped and the missing value appears, while the eight-byte FluxOutSize comes through as 8.
    EXPECT_EQ(Val(link->List.Items[0].FluxInSize), 4294967295LL);
    EXPECT_EQ(Val(link->List.Items[0].FluxOutSize), 8);
}

// The numbers left at zero are still expected in the item: the encoder writes an entry for each
// field instead of skipping zeros.
TEST(LogMessages, UserActionEntryCarriesItsDevIDAsText) {
    auto rsp = Zeroed<QueryUsrActLogRsp>();
    rsp->List.LogCnt = 1;
    SetText(rsp->List.Items[0].DevID, "T1");
    rsp->List.Items[0].ActType = 4;
    SetText(rsp->UsrCode, "S1");
    rsp->TaskID = 1;
    const std::string entry = wire::Body()
                                  .Add("DevID", "T1")
                                  .Add("ActDate", wire::I32(0))
                                  .Add("ActTime", wire::I32(0))
                                  .Add("ActType", wire::I32(4))
                                  .Add("ActData", wire::I32(0));
    ExpectSameBody(Encode(EncodeQueryUsrActLogRsp, *rsp),
                   wire::Body().Raw(ReplyHead("UsrCode", 1)).Add("Item1", entry));

    auto cut = Zeroed<QueryUsrActLogRsp>();
    DecodeInto(DecodeQueryUsrActLogRsp,
               wire::Body()
                   .Raw(ReplyHead("UsrCode", 1))
                   .Add("Item1", wire::Body().Add("DevID", std::string(30, 'd'))),
               *cut);
    // The string is built up to the first zero byte, so the 30 characters sent have been cut to 20
    // with a terminator behind them.
    EXPECT_EQ(std::string(cut->List.Items[0].DevID), std::string(20, 'd'));
}

// The body offers a count and an item, yet the decoder leaves the whole list zero. Code that reads
// this reply cannot learn from LogCnt how many items were announced.
TEST(LogMessages, ServerLogReplyCarriesNoList) {
    auto rsp = Zeroed<QueryServerLogRsp>();
    DecodeInto(DecodeQueryServerLogRsp,
               wire::Body()
                   .Add("TaskID", wire::I32(1))
                   .Add("ErrCode", wire::I32(0))
                   .Add("LogCnt", wire::I32(3))
                   .Add("Item1", wire::Entry("X", wire::I32(1))),
               *rsp);
    EXPECT_EQ(Val(rsp->ErrCode), 0);
    EXPECT_EQ(Val(rsp->List.LogCnt), 0);
    const ServerLogList zero{};
    EXPECT_EQ(std::memcmp(&rsp->List, &zero, sizeof zero), 0);
    // A count is set by hand to show that the encoder ignores the list too: the output ends after
    // ErrCode.
    rsp->List.LogCnt = 5;
    ExpectSameBody(Encode(EncodeQueryServerLogRsp, *rsp),
                   wire::Body().Add("TaskID", wire::I32(1)).Add("ErrCode", wire::I32(0)));
}

// An empty list still sends LogCnt with the value 0, followed by no items. The subject is sent as
// well, so the receiver can see whose log is empty.
TEST(LogMessages, EmptyListTravelsAsTheHeadOnly) {
    auto rsp = Zeroed<QueryDevAlmLogRsp>();
    rsp->TaskID = 1;
    SetText(rsp->DevID, "S1");
    const std::string head = ReplyHead("DevID", 0);
    ExpectSameBody(Encode(EncodeQueryDevAlmLogRsp, *rsp), head);
    auto back = Zeroed<QueryDevAlmLogRsp>();
    DecodeInto(DecodeQueryDevAlmLogRsp, head, *back);
    EXPECT_EQ(Val(back->List.LogCnt), 0);
}

} // namespace
