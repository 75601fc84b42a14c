/*
 * Pins the binary and XML forms of the messages that add, query, delete and clear SMS alarm rules.
 * Encoders are compared with bodies built by the wire helpers, and decoders are fed such bodies,
 * including incomplete and oversized ones. List replies nest one body per record inside entries
 * named Item1, Item2 and so on, which the Item helper builds for both directions.
 */
#include "codec_test_util.h"
#include "sdk/messages/SmsMessages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using codectest::DecodeInto;
using codectest::Encode;
using codectest::ExpectSameBody;
using codectest::SetText;
using codectest::Val;
using codectest::Zeroed;

// Body converts itself to a string here, so the finished bytes can be spliced in front of other
// entries with Raw.
const std::string kHead = wire::Body().Add("Token", "tk").Add("UsrID", "u1");

template <class M> void FillHead(M& m) {
    SetText(m.Token, "tk");
    SetText(m.UsrID, "u1");
}

// One list item in memory order, as a server writes it.
std::string Item(int id, const char* dev, int alarm, const char* contact, const char* mobile,
                 const char* text) {
    // The result has no name or length of its own; the caller adds it as the value of an ItemN
    // entry, which makes it a body within a body.
    return wire::Body()
        .Add("SmsID", wire::I32(id))
        .Add("DevID", dev)
        .Add("AlarmType", wire::I32(alarm))
        .Add("SmsContact", contact)
        .Add("SmsMobile", mobile)
        .Add("SmsText", text);
}

// The add request does not use the order of a list item: AlarmType comes before DevID, and the
// texts run SmsText, SmsMobile, SmsContact. The two layouts can't share one field sequence.
TEST(SmsMessages, AddRequestWritesTheRuleInItsOwnOrder) {
    AddDevSmsReq req{};
    FillHead(req);
    req.Record.SmsID = 0;
    SetText(req.Record.DevID, "T0001");
    req.Record.AlarmType = 3;
    SetText(req.Record.SmsContact, "Ann");
    SetText(req.Record.SmsMobile, "13800000000");
    SetText(req.Record.SmsText, "door open");
    ExpectSameBody(Encode(EncodeAddDevSmsReq, req), wire::Body()
                                                        .Raw(kHead)
                                                        .Add("SmsID", wire::I32(0))
                                                        .Add("AlarmType", wire::I32(3))
                                                        .Add("DevID", "T0001")
                                                        .Add("SmsText", "door open")
                                                        .Add("SmsMobile", "13800000000")
                                                        .Add("SmsContact", "Ann"));
}

TEST(SmsMessages, RequestsCarryTheirKeys) {
    QueryDevSmsReq query{};
    FillHead(query);
    SetText(query.DevID, "T7");
    ExpectSameBody(Encode(EncodeQueryDevSmsReq, query), wire::Body().Raw(kHead).Add("DevID", "T7"));
    ClearDevSmsReq clear{};
    FillHead(clear);
    SetText(clear.DevID, "T8");
    ExpectSameBody(Encode(EncodeClearDevSmsReq, clear), wire::Body().Raw(kHead).Add("DevID", "T8"));
    DeleteDevSmsReq del{};
    FillHead(del);
    del.SmsID = 44;
    ExpectSameBody(Encode(EncodeDeleteDevSmsReq, del),
                   wire::Body().Raw(kHead).Add("SmsID", wire::I32(44)));
}

TEST(SmsMessages, QueryReplyKeepsSlotsOfMissingItems) {
    auto rsp = Zeroed<QueryDevSmsRsp>();
    // The count says 3 but Item2 is left out. ItemN belongs in slot N-1, so Item3 must land in
    // Items[2] and not move up into the gap.
    DecodeInto(DecodeQueryDevSmsRsp,
               wire::Body()
                   .Add("ErrCode", wire::I32(0))
                   .Add("SmsCount", wire::I32(3))
                   .Add("Item1", Item(1, "T1", 2, "Ann", "111", "hello"))
                   .Add("Item3", Item(3, "T1", 5, "Bob", "333", std::string(250, 'x').c_str())),
               *rsp);
    EXPECT_EQ(Val(rsp->ErrCode), 0);
    EXPECT_EQ(Val(rsp->List.SmsCount), 3);
    EXPECT_EQ(Val(rsp->List.Items[0].SmsID), 1);
    EXPECT_STREQ(rsp->List.Items[0].SmsContact, "Ann");
    EXPECT_STREQ(rsp->List.Items[0].SmsText, "hello");
    const DevSmsRecord zero{};
    // Comparing the raw bytes covers the whole record: a skipped slot stays all zero and does not
    // get the -1 defaults of a decoded item.
    EXPECT_EQ(std::memcmp(&rsp->List.Items[1], &zero, sizeof zero), 0);
    EXPECT_EQ(Val(rsp->List.Items[2].AlarmType), 5);
    // The 250 characters sent are cut to the 200 that the field can hold, and the text is still
    // terminated.
    EXPECT_EQ(std::string(rsp->List.Items[2].SmsText), std::string(200, 'x'));
}

TEST(SmsMessages, QueryReplyCountIsClampedToTheList) {
    wire::Body body;
    // The count and the number of items must both stay above SMS_LIST_CAPACITY, or the clamp is
    // not exercised. Raise both if the capacity ever reaches 500.
    body.Add("ErrCode", wire::I32(0)).Add("SmsCount", wire::I32(500));
    for (int k = 1; k <= 500; ++k)
        body.Add("Item" + std::to_string(k), Item(k, "T", 0, "", "", "t"));
    auto rsp = Zeroed<QueryDevSmsRsp>();
    DecodeInto(DecodeQueryDevSmsRsp, body, *rsp);
    EXPECT_EQ(Val(rsp->List.SmsCount), SMS_LIST_CAPACITY);
    // Item k carries SmsID k, so the last slot holding the capacity as its ID shows that the list
    // was filled in step up to its end.
    EXPECT_EQ(rsp->List.Items[SMS_LIST_CAPACITY - 1].SmsID, SMS_LIST_CAPACITY);
}

// Item1 exists but its value has no entries, so the record is decoded and its missing numbers
// become -1. An absent item, by contrast, leaves its slot zero.
TEST(SmsMessages, AnEmptyItemCountsAsPresent) {
    auto rsp = Zeroed<QueryDevSmsRsp>();
    DecodeInto(
        DecodeQueryDevSmsRsp,
        wire::Body().Add("ErrCode", wire::I32(0)).Add("SmsCount", wire::I32(1)).Add("Item1", ""),
        *rsp);
    EXPECT_EQ(Val(rsp->List.Items[0].SmsID), -1);
    EXPECT_EQ(Val(rsp->List.Items[0].AlarmType), -1);
    EXPECT_STREQ(rsp->List.Items[0].SmsText, "");
}

TEST(SmsMessages, QueryReplyWritesItemsInMemoryOrder) {
    auto rsp = Zeroed<QueryDevSmsRsp>();
    rsp->List.SmsCount = 1;
    // Positional values: SmsID 9, DevID T9, AlarmType 4, then contact, mobile and text. Reordering
    // the struct's fields would silently change what is tested.
    rsp->List.Items[0] = {9, "T9", 4, "Cy", "999", "fire"};
    ExpectSameBody(Encode(EncodeQueryDevSmsRsp, *rsp),
                   wire::Body()
                       .Add("ErrCode", wire::I32(0))
                       .Add("SmsCount", wire::I32(1))
                       .Add("Item1", Item(9, "T9", 4, "Cy", "999", "fire")));
}

TEST(SmsMessages, ShortReplies) {
    AddDevSmsRsp add{};
    DecodeInto(DecodeAddDevSmsRsp, wire::Entry("ErrCode", wire::I32(0)), add);
    EXPECT_EQ(Val(add.ErrCode), 0);
    EXPECT_EQ(Val(add.SmsID), -1);
    // The same struct is reused on purpose. ErrCode was 0 after the first decode and is absent
    // now, so its -1 shows that decoding does not keep old values.
    DecodeInto(DecodeAddDevSmsRsp, wire::Body().Add("SmsID", wire::I32(12)), add);
    EXPECT_EQ(Val(add.SmsID), 12);
    EXPECT_EQ(Val(add.ErrCode), -1);
    DeleteDevSmsRsp del{};
    // The value is two bytes wide where ErrCode takes four. It is treated like a missing entry and
    // gives -1, although the bytes themselves would read as 0.
    DecodeInto(DecodeDeleteDevSmsRsp, wire::Entry("ErrCode", wire::I16(0)), del);
    EXPECT_EQ(Val(del.ErrCode), -1);
    ClearDevSmsRsp clear{};
    DecodeInto(DecodeClearDevSmsRsp, wire::Entry("ErrCode", wire::I32(-5)), clear);
    EXPECT_EQ(Val(clear.ErrCode), -5);
}

TEST(SmsMessages, XmlForms) {
    auto rsp = Zeroed<QueryDevSmsRsp>();
    rsp->List.SmsCount = 2;
    // The ampersand in the text has to come out escaped, while the empty texts of the second
    // record are still written, as an opening and a closing tag.
    rsp->List.Items[0] = {1, "T1", 2, "Ann", "111", "a&b"};
    rsp->List.Items[1] = {2, "T1", 3, "", "222", ""};
    std::vector<char> text(1 << 16);
    ASSERT_EQ(QueryDevSmsRspToXml(rsp.get(), text.data(), static_cast<int>(text.size())), 1);
    EXPECT_STREQ(text.data(),
                 "<DATA><ErrCode>0</ErrCode><SmsCount>2</SmsCount><SmsList>"
                 "<Sms><SmsID>1</SmsID><DevID>T1</DevID><AlarmType>2</AlarmType>"
                 "<SmsContact>Ann</SmsContact><SmsMobile>111</SmsMobile><SmsText>a&amp;b</SmsText>"
                 "</Sms>"
                 "<Sms><SmsID>2</SmsID><DevID>T1</DevID><AlarmType>3</AlarmType>"
                 "<SmsContact></SmsContact><SmsMobile>222</SmsMobile><SmsText></SmsText></Sms>"
                 "</SmsList></DATA>");

    // Not const, because the parser needs a writable buffer.
    std::string xml = "<DATA><Token>tk</Token><UsrID>u1</UsrID><DevID>T0001</DevID></DATA>";
    QueryDevSmsReq req{};
    ASSERT_EQ(QueryDevSmsReqFromXml(xml.data(), static_cast<int>(xml.size()), &req), 1);
    EXPECT_STREQ(req.Token, "tk");
    EXPECT_STREQ(req.UsrID, "u1");
    EXPECT_STREQ(req.DevID, "T0001");
}

} // namespace
