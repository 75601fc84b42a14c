/*
 * Checks how user and role messages map to the named entries of a body, in both directions.
 * Encoder tests fill a request and compare the result, order included, with a body put together by
 * wire::Body. Decoder tests feed a hand-made body to a zeroed reply and look at its fields.
 * SampleUser and SampleUserEntries describe the same user as a record and as entries, so a change
 * to one needs the same change in the other.
 */
#include "codec_test_util.h"
#include "sdk/messages/AccountMessages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

namespace {

using codectest::DecodeInto;
using codectest::Encode;
using codectest::ExpectSameBody;
using codectest::SetText;
using codectest::Val;

UserRecord SampleUser() {
    UserRecord u{};
    u.ID = 1;
    u.DepID = 2;
    u.RoleID = 3;
    SetText(u.Code, "ann");
    SetText(u.Name, "Ann");
    SetText(u.Pwd, "pw");
    u.LoginTimes = 4;
    SetText(u.Phone, "555");
    SetText(u.Addr, "Main St");
    SetText(u.EMail, "a@b");
    u.ExpireDate = 20301231;
    SetText(u.Memo, "memo");
    u.CreateDate = 20240101;
    SetText(u.Creator, "root");
    return u;
}

// The order here is the expected wire order, not the order in which SampleUser fills the record:
// LoginTimes, for example, comes after Memo.
wire::Entries SampleUserEntries() {
    return {{"ID", wire::I32(1)},
            {"DepID", wire::I32(2)},
            {"RoleID", wire::I32(3)},
            {"Code", "ann"},
            {"Name", "Ann"},
            {"Pwd", "pw"},
            {"Phone", "555"},
            {"Addr", "Main St"},
            {"EMail", "a@b"},
            {"Memo", "memo"},
            {"LoginTimes", wire::I32(4)},
            {"ExpireDate", wire::I32(20301231)},
            {"CreateDate", wire::I32(20240101)},
            {"Creator", "root"}};
}

std::string Join(const wire::Entries& entries) {
    wire::Body body;
    for (const auto& [name, value] : entries)
        body.Add(name, value);
    return body;
}

TEST(AccountMessages, UserRecordKeysInWireOrder) {
    AddUserReq req{};
    SetText(req.Token, "tk");
    SetText(req.UsrID, "u1");
    req.Record = SampleUser();
    // The fourteen entries of the user follow Token and UsrID at the same level, with no enclosing
    // entry around the record.
    ExpectSameBody(
        Encode(EncodeAddUserReq, req),
        wire::Body().Add("Token", "tk").Add("UsrID", "u1").Raw(Join(SampleUserEntries())));
}

TEST(AccountMessages, UserRecordKeysInAnyOrderDecodeTheSame) {
    auto entries = SampleUserEntries();
    // A fixed seed repeats the same shuffles from run to run, so a failing order can be
    // reproduced.
    std::mt19937 rng(7);
    for (int round = 0; round < 5; ++round) {
        std::shuffle(entries.begin(), entries.end(), rng);
        QueryUserRsp rsp{};
        DecodeInto(DecodeQueryUserRsp, wire::Entry("ErrCode", wire::I32(0)) + Join(entries), rsp);
        // The byte comparison also covers what lies behind each text's terminator. It can hold
        // because both records start zeroed and SetText clears the whole array.
        const UserRecord expected = SampleUser();
        EXPECT_EQ(std::memcmp(&rsp.Record, &expected, sizeof expected), 0);
    }
}

TEST(AccountMessages, LongPasswordIsCutWithoutTouchingItsNeighbour) {
    QueryUserRsp rsp{};
    // Thirty letters go in and nineteen come out, so the stored text still ends with a terminator.
    DecodeInto(DecodeQueryUserRsp,
               wire::Body().Add("Pwd", std::string(30, 'p')).Add("LoginTimes", wire::I32(9)), rsp);
    EXPECT_EQ(std::string(rsp.Record.Pwd), std::string(19, 'p'));
    EXPECT_EQ(Val(rsp.Record.LoginTimes), 9);
}

TEST(AccountMessages, AddUserReplyCarriesNoId) {
    AddUserRsp rsp{};
    // The body does carry an ID of 5, yet NewID keeps the 0 it started with: the decoder neither
    // reads the entry nor stores a missing-field value.
    DecodeInto(DecodeAddUserRsp, wire::Body().Add("ErrCode", wire::I32(0)).Add("ID", wire::I32(5)),
               rsp);
    EXPECT_EQ(Val(rsp.NewID), 0);
    EXPECT_EQ(Val(rsp.ErrCode), 0);
}

TEST(AccountMessages, AddRoleReplyWithoutRoleId) {
    AddRoleRsp rsp{};
    // RoleID is 0 before the call, so the -1 comes from the decoder, which marks an absent integer
    // this way.
    DecodeInto(DecodeAddRoleRsp, wire::Entry("ErrCode", wire::I32(-31)), rsp);
    EXPECT_EQ(Val(rsp.RoleID), -1);
    EXPECT_EQ(Val(rsp.ErrCode), -31);
    AddRoleRsp out{};
    out.RoleID = 12;
    out.ErrCode = 0;
    ExpectSameBody(Encode(EncodeAddRoleRsp, out),
                   wire::Body().Add("RoleID", wire::I32(12)).Add("ErrCode", wire::I32(0)));
}

TEST(AccountMessages, RoleReservedByteIsNotSent) {
    AddRoleReq req{};
    SetText(req.Token, "tk");
    SetText(req.UsrID, "u1");
    req.Record.ID = 1;
    req.Record.DepID = 2;
    SetText(req.Record.Name, "ops");
    req.Record.AdminRights = 3;
    req.Record.LocalRights = 4;
    req.Record.CreateDate = 5;
    SetText(req.Record.Creator, "root");
    SetText(req.Record.Memo, "m");
    // Encoding once with Reserved at 0 and once at 0x5A must give the same bytes, so the value
    // cannot leak into any entry.
    const std::string plain = Encode(EncodeAddRoleReq, req);
    req.Record.Reserved = 0x5A;
    EXPECT_EQ(Encode(EncodeAddRoleReq, req), plain);
    ExpectSameBody(plain, wire::Body()
                              .Add("Token", "tk")
                              .Add("UsrID", "u1")
                              .Add("ID", wire::I32(1))
                              .Add("DepID", wire::I32(2))
                              .Add("Name", "ops")
                              .Add("AdminRights", wire::I32(3))
                              .Add("LocalRights", wire::I32(4))
                              .Add("Memo", "m")
                              .Add("CreateDate", wire::I32(5))
                              .Add("Creator", "root"));
}

TEST(AccountMessages, HeadOnlyRequests) {
    // Each of these requests has a single key after Token and UsrID, which names its target: a
    // user code here, a role number below.
    DeleteUserReq del{};
    SetText(del.Token, "tk");
    SetText(del.UsrID, "u1");
    SetText(del.UsrCode, "ann");
    ExpectSameBody(Encode(EncodeDeleteUserReq, del),
                   wire::Body().Add("Token", "tk").Add("UsrID", "u1").Add("UsrCode", "ann"));
    QueryRoleReq q{};
    SetText(q.Token, "tk");
    SetText(q.UsrID, "u1");
    q.RoleID = 4;
    ExpectSameBody(Encode(EncodeQueryRoleReq, q),
                   wire::Body().Add("Token", "tk").Add("UsrID", "u1").Add("RoleID", wire::I32(4)));
}

} // namespace
