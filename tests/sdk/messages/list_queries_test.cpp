/*
 * Checks how list queries and their replies are turned into key/value bodies and back. A test
 * either encodes a filled struct and compares it with a body built by hand, or decodes such a body
 * into a zeroed struct and reads the fields. A list travels as a count entry followed by entries
 * numbered from 1, so entry k lands in array slot k - 1. Counts are bounded by the array capacity
 * when encoding as well as when decoding, and the last tests cover how much output a buffer can
 * take.
 */
#include "codec_test_util.h"
#include "sdk/messages/ListQueries.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using codectest::DecodeInto;
using codectest::Encode;
using codectest::ExpectSameBody;
using codectest::SetText;
using codectest::Val;
using codectest::Zeroed;

TEST(ListQueries, DevCamRequestCarriesPlainDepartmentIds) {
    auto req = Zeroed<QueryDevCamListReq>();
    SetText(req->Token, "tk");
    SetText(req->UsrID, "u1");
    req->DepartCount = 3;
    req->DepartIDs[0] = 4;
    req->DepartIDs[1] = 9;
    req->DepartIDs[2] = 12;
    req->DepartIDs[3] = 99; // beyond the count: not sent
    const std::string expected = wire::Body()
                                     .Add("Token", "tk")
                                     .Add("UsrID", "u1")
                                     .Add("DepartCount", wire::I32(3))
                                     .Add("Depart1", wire::I32(4))
                                     .Add("Depart2", wire::I32(9))
                                     .Add("Depart3", wire::I32(12));
    ExpectSameBody(Encode(EncodeQueryDevCamListReq, *req), expected);

    // Decoding the same bytes fills three slots: Depart3 lands at index 2 as 12. Index 3 had 99 in
    // the request, but that was not sent, so here it keeps the zero it started with.
    auto back = Zeroed<QueryDevCamListReq>();
    DecodeInto(DecodeQueryDevCamListReq, expected, *back);
    EXPECT_EQ(Val(back->DepartCount), 3);
    EXPECT_EQ(Val(back->DepartIDs[2]), 12);
    EXPECT_EQ(Val(back->DepartIDs[3]), 0);
}

// Role, department and user list requests share one wire form, so a single expected body serves
// all three.
TEST(ListQueries, SingleFilterRequests) {
    QueryRoleListReq req{};
    SetText(req.Token, "tk");
    SetText(req.UsrID, "u1");
    req.DepID = 6;
    const std::string expected =
        wire::Body().Add("Token", "tk").Add("UsrID", "u1").Add("DepID", wire::I32(6));
    ExpectSameBody(Encode(EncodeQueryRoleListReq, req), expected);
    QueryDepartListReq d{};
    // Copying raw bytes works only while the request structs keep the same field layout. A field
    // added to or moved in one of them breaks this shortcut even if its own encoder is right.
    std::memcpy(&d, &req, sizeof d);
    ExpectSameBody(Encode(EncodeQueryDepartListReq, d), expected);
    QueryUserListReq u{};
    std::memcpy(&u, &req, sizeof u);
    ExpectSameBody(Encode(EncodeQueryUserListReq, u), expected);
}

// All 600 announced entries are really present, so the limit comes from the array and not from
// running out of data. The count is lowered to 512 along with the entries, and the last slot, 511,
// holds Depart512.
TEST(ListQueries, DepartmentCountAboveCapacityIsClamped) {
    wire::Body body;
    body.Add("ErrCode", wire::I32(0)).Add("DepartCount", wire::I32(600));
    for (int k = 1; k <= 600; ++k)
        body.Add("Depart" + std::to_string(k), wire::Body()
                                                   .Add("ID", wire::I32(k))
                                                   .Add("ParentID", wire::I32(k - 1))
                                                   .Add("Name", "d" + std::to_string(k)));
    auto rsp = Zeroed<QueryDepartListRsp>();
    DecodeInto(DecodeQueryDepartListRsp, body, *rsp);
    EXPECT_EQ(Val(rsp->List.DepartCount), 512);
    EXPECT_EQ(Val(rsp->List.Items[511].ID), 512);
    EXPECT_STREQ(rsp->List.Items[511].Name, "d512");
}

// User2 is left out on purpose. The later entry must not move up: User3 still goes to slot 2 and
// the count stays 3, so readers of the list have to expect an empty slot in the middle.
TEST(ListQueries, MissingEntryKeepsItsSlot) {
    const std::string body =
        wire::Body()
            .Add("ErrCode", wire::I32(0))
            .Add("UserCount", wire::I32(3))
            .Add("User1", wire::Body().Add("ID", wire::I32(1)).Add("Code", "a"))
            .Add("User3", wire::Body().Add("ID", wire::I32(3)).Add("Code", "c").Add("Name", "C"));
    auto rsp = Zeroed<QueryUserListRsp>();
    DecodeInto(DecodeQueryUserListRsp, body, *rsp);
    EXPECT_EQ(Val(rsp->List.UserCount), 3);
    EXPECT_EQ(Val(rsp->List.Items[0].ID), 1);
    EXPECT_EQ(Val(rsp->List.Items[0].DepID), -1);
    // An absent entry leaves its slot all zero, whereas an entry that is present but lacks a
    // number gets -1 for it, as DepID of slot 0 shows. The two cases can therefore be told apart.
    const UserItem zero{};
    EXPECT_EQ(std::memcmp(&rsp->List.Items[1], &zero, sizeof zero), 0);
    EXPECT_EQ(Val(rsp->List.Items[2].ID), 3);
    EXPECT_STREQ(rsp->List.Items[2].Name, "C");
}

// The empty string stands for a body with no count entry at all. The 16-bit 2 looks like a usable
// count, but its value is two bytes wide instead of four, so it is treated like a missing one.
TEST(ListQueries, MissingOrNegativeCountDecodesNothing) {
    for (const std::string& count : {std::string(), wire::I32(-1), wire::I32(-7), wire::I16(2)}) {
        wire::Body body;
        body.Add("ErrCode", wire::I32(0));
        if (!count.empty())
            body.Add("RoleCount", count);
        // A valid first entry is present in each round, so an ID of 0 below proves that the count
        // decides whether entries are read, not their presence.
        body.Add("Role1", wire::Entry("ID", wire::I32(1)));
        auto rsp = Zeroed<QueryRoleListRsp>();
        DecodeInto(DecodeQueryRoleListRsp, body, *rsp);
        EXPECT_EQ(Val(rsp->List.RoleCount), 0);
        EXPECT_EQ(Val(rsp->List.Items[0].ID), 0);
    }
}

// The two rights fields get different values, 1 and 2, so swapping them would show up both in the
// decoded fields and in the body encoded again at the end.
TEST(ListQueries, RoleEntryKeepsLocalBeforeAdmin) {
    const std::string role = wire::Body()
                                 .Add("ID", wire::I32(8))
                                 .Add("DepID", wire::I32(1))
                                 .Add("Name", "ops")
                                 .Add("LocalRights", wire::I32(1))
                                 .Add("AdminRights", wire::I32(2))
                                 .Add("Valid", wire::I8(1));
    const std::string body =
        wire::Body().Add("ErrCode", wire::I32(0)).Add("RoleCount", wire::I32(1)).Add("Role1", role);
    auto rsp = Zeroed<QueryRoleListRsp>();
    DecodeInto(DecodeQueryRoleListRsp, body, *rsp);
    EXPECT_EQ(Val(rsp->List.Items[0].LocalRights), 1);
    EXPECT_EQ(Val(rsp->List.Items[0].AdminRights), 2);
    EXPECT_EQ(Val(rsp->List.Items[0].Valid), 1);
    ExpectSameBody(Encode(EncodeQueryRoleListRsp, *rsp), body);
}

// The entry has no Master key. A missing one-byte number reads as 0xFF, all bits set, just as a
// missing four-byte number reads as -1; callers must not take it for a plain flag value.
TEST(ListQueries, DevCamEntryWithoutMasterReadsFF) {
    const std::string entry = wire::Body()
                                  .Add("ID", wire::I32(5))
                                  .Add("DepID", wire::I32(1))
                                  .Add("Port", wire::I8(2))
                                  .Add("Online", wire::I8(1))
                                  .Add("DevID", "T0001")
                                  .Add("Name", "front")
                                  .Add("GpsLng", "114.05")
                                  .Add("GpsLat", "22.54");
    const std::string body =
        wire::Body().Add("ErrCode", wire::I32(0)).Add("DevCnt", wire::I32(1)).Add("Dev1", entry);
    auto rsp = Zeroed<QueryDevCamListRsp>();
    DecodeInto(DecodeQueryDevCamListRsp, body, *rsp);
    const DevCamItem& item = rsp->List.Items[0];
    EXPECT_EQ(Val(rsp->List.DevCnt), 1);
    EXPECT_EQ(Val(item.Master), 0xFF);
    EXPECT_EQ(Val(item.Port), 2);
    EXPECT_STREQ(item.GpsLat, "22.54");
}

TEST(ListQueries, DevCamReplyEncodesEveryField) {
    auto rsp = Zeroed<QueryDevCamListRsp>();
    rsp->ErrCode = 0;
    rsp->List.DevCnt = 1;
    // The values follow the declaration order of the item struct, so reordering its fields changes
    // what this line means. Port is 200 because that does not fit a signed byte and so covers the
    // upper half of the range.
    rsp->List.Items[0] = {5, 1, 200, 1, 0, "T0001", "bus", "114.05", "22.54"};
    ExpectSameBody(Encode(EncodeQueryDevCamListRsp, *rsp),
                   wire::Body()
                       .Add("ErrCode", wire::I32(0))
                       .Add("DevCnt", wire::I32(1))
                       .Add("Dev1", wire::Body()
                                        .Add("ID", wire::I32(5))
                                        .Add("DepID", wire::I32(1))
                                        .Add("Port", wire::I8(200))
                                        .Add("Master", wire::I8(1))
                                        .Add("Online", wire::I8(0))
                                        .Add("DevID", "T0001")
                                        .Add("Name", "bus")
                                        .Add("GpsLng", "114.05")
                                        .Add("GpsLat", "22.54")));
}

// The count field is set by the caller and may be wrong. The encoder has to lower 1000 to 128
// before it loops, or it would read past the item array.
TEST(ListQueries, EncoderNeverWritesBeyondTheCapacity) {
    auto rsp = Zeroed<QueryUserListRsp>();
    rsp->List.UserCount = 1000; // more than the array holds
    const std::string body = Encode(EncodeQueryUserListRsp, *rsp);
    auto entries = wire::Parse(body);
    ASSERT_TRUE(entries);
    EXPECT_EQ((*entries)[1], std::make_pair(std::string("UserCount"), wire::I32(128)));
    // ErrCode and UserCount make two entries, followed by one entry per user sent, which gives
    // 130.
    EXPECT_EQ(entries->size(), 2u + 128u);
}

// Takes a list filled to capacity through encoder and decoder. The index serves as ID, so entries
// that were lost or put in the wrong slot would differ in the final comparison.
TEST(ListQueries, FullDeviceListFitsTheRequestBuffer) {
    auto rsp = Zeroed<QueryDevCamListRsp>();
    rsp->List.DevCnt = DEV_CAM_LIST_CAPACITY;
    for (int i = 0; i < DEV_CAM_LIST_CAPACITY; ++i) {
        rsp->List.Items[i].ID = i;
        SetText(rsp->List.Items[i].DevID, "T0001");
        SetText(rsp->List.Items[i].Name, "camera channel");
    }
    // The codec is called directly here instead of through the Encode helper, so that the buffer
    // size is fixed by the test. The encoder must return 1, meaning the whole list went in.
    std::vector<char> buffer(2000000);
    bsp::BStruct body;
    body.InitWrite(buffer.data(), static_cast<int>(buffer.size()));
    ASSERT_EQ(EncodeQueryDevCamListRsp(rsp.get(), &body), 1);
    auto back = Zeroed<QueryDevCamListRsp>();
    bsp::BStruct reader;
    ASSERT_TRUE(reader.InitRead(body.GetData(), body.GetSize()));
    ASSERT_EQ(DecodeQueryDevCamListRsp(&reader, back.get()), 1);
    // A comparison of raw bytes is possible because both structs start out zeroed. Fields not set
    // above are still sent, as 0 or empty text, and come back as zero bytes.
    EXPECT_EQ(std::memcmp(back.get(), rsp.get(), sizeof *rsp), 0);
}

// With 512 entries, 4096 bytes leave 8 bytes for each. The ID and ParentID values alone take that
// much, before any key or name, so the body cannot fit and the encoder must return 0.
TEST(ListQueries, BodyTooBigForTheBufferIsReported) {
    auto rsp = Zeroed<QueryDepartListRsp>();
    rsp->List.DepartCount = 512;
    std::vector<char> buffer(4096);
    bsp::BStruct body;
    body.InitWrite(buffer.data(), static_cast<int>(buffer.size()));
    EXPECT_EQ(EncodeQueryDepartListRsp(rsp.get(), &body), 0);
    EXPECT_LE(body.GetSize(), 4096);
}

} // namespace
