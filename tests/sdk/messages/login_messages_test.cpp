/*
 * Checks the login, heartbeat, logout and password messages in both directions. Encoding must give
 * the entries in a fixed order, while decoding finds them by key and copes with missing, wrongly
 * sized or overlong values. The later tests cover text without a terminator and null arguments.
 */
#include "codec_test_util.h"
#include "sdk/messages/LoginMessages.h"

#include <gtest/gtest.h>

namespace {

using codectest::DecodeInto;
using codectest::Encode;
using codectest::ExpectSameBody;
using codectest::SetText;
using codectest::Val;

TEST(LoginMessages, LoginRequestKeysInOrder) {
    LoginReq req{};
    SetText(req.UsrCode, "admin");
    SetText(req.Password, "secret");
    req.CliType = 2;
    ExpectSameBody(Encode(EncodeLoginReq, req), wire::Body()
                                                    .Add("UsrCode", "admin")
                                                    .Add("Password", "secret")
                                                    .Add("CliType", wire::I32(2)));
}

// ErrCode is assigned last here but must come first on the wire, so the encoder's order is its
// own. The other values differ from each other, which makes two swapped fields visible.
TEST(LoginMessages, LoginReplyEncodesErrCodeFirst) {
    LoginRsp rsp{};
    SetText(rsp.UsrID, "u-1");
    SetText(rsp.Token, "tok");
    rsp.RoleID = 3;
    rsp.DepID = 4;
    rsp.AdminRights = 5;
    rsp.LocalRights = 6;
    rsp.ServerVer = 0x0102;
    rsp.AppVer = 8;
    rsp.AppDate = 20240131;
    rsp.ErrCode = -38;
    ExpectSameBody(Encode(EncodeLoginRsp, rsp), wire::Body()
                                                    .Add("ErrCode", wire::I32(-38))
                                                    .Add("UsrID", "u-1")
                                                    .Add("Token", "tok")
                                                    .Add("RoleID", wire::I32(3))
                                                    .Add("DepID", wire::I32(4))
                                                    .Add("AdminRights", wire::I32(5))
                                                    .Add("LocalRights", wire::I32(6))
                                                    .Add("ServerVer", wire::I32(0x0102))
                                                    .Add("AppVer", wire::I32(8))
                                                    .Add("AppDate", wire::I32(20240131)));
}

// The entries are out of the usual order and several are missing, so this passes only if fields
// are looked up by key.
TEST(LoginMessages, LoginReplyInAnyOrderWithLongTokenCut) {
    const std::string token(50, 'T');
    const std::string body = wire::Body()
                                 .Add("AppDate", wire::I32(9))
                                 .Add("Token", token)
                                 .Add("DepID", wire::I32(12))
                                 .Add("UsrID", "user-7")
                                 .Add("ErrCode", wire::I32(0));
    LoginRsp rsp{};
    DecodeInto(DecodeLoginRsp, body, rsp);
    EXPECT_EQ(Val(rsp.ErrCode), 0);
    EXPECT_STREQ(rsp.UsrID, "user-7");
    // The token field takes 37 characters and a terminator; the other 13 of the 50 sent are
    // dropped without making the decode fail.
    EXPECT_EQ(std::string(rsp.Token), std::string(37, 'T'));
    EXPECT_EQ(Val(rsp.DepID), 12);
    EXPECT_EQ(Val(rsp.AppDate), 9);
    EXPECT_EQ(Val(rsp.RoleID), -1); // missing numbers
    EXPECT_EQ(Val(rsp.ServerVer), -1);
}

// Without a usable ErrCode the result is -1, so an empty or damaged reply cannot be confused with
// one that reports 0.
TEST(LoginMessages, ReplyWithoutOrWithMissizedErrCodeIsMinusOne) {
    HeartbeatRsp rsp{};
    DecodeInto(DecodeHeartbeatRsp, "", rsp);
    EXPECT_EQ(Val(rsp.ErrCode), -1);
    HeartbeatRsp two{};
    // The value is 0 but two bytes wide. Accepting it would give 0, so the -1 below proves that
    // the width is checked.
    DecodeInto(DecodeHeartbeatRsp, wire::Entry("ErrCode", wire::I16(0)), two);
    EXPECT_EQ(Val(two.ErrCode), -1);
}

// The struct has a field that does not belong to the wire form. An entry of that name is ignored
// when decoding, and the 77 set further down must not appear in the encoded reply.
TEST(LoginMessages, ModifyPasswordReplyLeavesItsLeadingFieldZero) {
    ModifyPasswordRsp rsp{};
    DecodeInto(DecodeModifyPasswordRsp,
               wire::Body().Add("Unused", wire::I32(5)).Add("ErrCode", wire::I32(-32)), rsp);
    EXPECT_EQ(Val(rsp.Unused), 0);
    EXPECT_EQ(Val(rsp.ErrCode), -32);
    ModifyPasswordRsp out{};
    out.Unused = 77;
    out.ErrCode = 0;
    ExpectSameBody(Encode(EncodeModifyPasswordRsp, out), wire::Entry("ErrCode", wire::I32(0)));
}

// Heartbeat and logout requests consist of the same two entries, so one expected body covers both.
TEST(LoginMessages, SessionHeadsAndPasswordChange) {
    HeartbeatReq hb{};
    SetText(hb.Token, "{0F8B}");
    SetText(hb.UsrID, "42");
    const std::string head = wire::Body().Add("Token", "{0F8B}").Add("UsrID", "42");
    ExpectSameBody(Encode(EncodeHeartbeatReq, hb), head);
    LogoutReq out{};
    SetText(out.Token, "{0F8B}");
    SetText(out.UsrID, "42");
    ExpectSameBody(Encode(EncodeLogoutReq, out), head);

    ModifyPasswordReq mp{};
    SetText(mp.Token, "t");
    SetText(mp.UsrID, "u");
    SetText(mp.UsrCode, "c");
    // Empty text is still sent, as an entry with an empty value, so the number of entries does not
    // depend on what was filled in.
    SetText(mp.OldPwd, "");
    SetText(mp.NewPwd, "n");
    ExpectSameBody(Encode(EncodeModifyPasswordReq, mp), wire::Body()
                                                            .Add("Token", "t")
                                                            .Add("UsrID", "u")
                                                            .Add("UsrCode", "c")
                                                            .Add("OldPwd", "")
                                                            .Add("NewPwd", "n"));
}

// The encoder must not search for a terminator beyond the array. It sends at most 20 characters,
// and the password entry behind it stays intact.
TEST(LoginMessages, TextWithoutTerminatorInItsArrayIsBounded) {
    LoginReq req{};
    std::memset(req.UsrCode, 'A', sizeof req.UsrCode); // no NUL anywhere
    SetText(req.Password, "p");
    auto entries = wire::Parse(Encode(EncodeLoginReq, req));
    ASSERT_TRUE(entries);
    EXPECT_EQ((*entries)[0].second, std::string(20, 'A'));
    EXPECT_EQ((*entries)[1].second, "p");
}

// Each function is called twice with one argument null each time. Both pointers have to be tested
// before use, and the result is 0.
TEST(LoginMessages, NullArgumentsGiveZero) {
    LoginReq req{};
    bsp::BStruct body;
    EXPECT_EQ(EncodeLoginReq(nullptr, &body), 0);
    EXPECT_EQ(EncodeLoginReq(&req, nullptr), 0);
    LoginRsp rsp{};
    EXPECT_EQ(DecodeLoginRsp(nullptr, &rsp), 0);
    EXPECT_EQ(DecodeLoginRsp(&body, nullptr), 0);
}

} // namespace
