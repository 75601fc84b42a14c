/*
 * Checks the XML side of the messages: struct to text, text to struct, and the element helpers
 * beneath them. ToXml runs a converter into a large buffer and returns the text for comparison,
 * while WellFormed hands big output to the external xmllint tool. The converters return 1 for
 * success and 0 for refusal. One test runs under a decimal-comma locale, to show that numbers
 * don't depend on it.
 */
#include "codec_test_util.h"
#include "sdk/messages/ListQueries.h"
#include "sdk/messages/LoginMessages.h"
#include "sdk/messages/XmlElements.h"

#include <gtest/gtest.h>

#include "support/DecimalCommaLocale.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using codectest::SetText;
using codectest::Val;
using codectest::Zeroed;

// Runs xmllint --noout over the text; false when it is not well-formed.
bool WellFormed(const std::string& text) {
    // The process ID keeps test programs that run side by side from sharing a file. Within one
    // process the name is the same for each call.
    const auto path =
        std::filesystem::temp_directory_path() / ("qel_xml_" + std::to_string(::getpid()) + ".xml");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before xmllint opens it.
    std::ofstream(path) << text;
    const std::string command = "xmllint --noout '" + path.string() + "' 2>/dev/null";
    // A missing xmllint also gives a non-zero status and would look like malformed text, so
    // callers check HaveXmllint first.
    const int status = std::system(command.c_str());
    std::filesystem::remove(path);
    return status == 0;
}

bool HaveXmllint() {
    return std::system("xmllint --version >/dev/null 2>&1") == 0;
}

template <class M> std::string ToXml(int (*convert)(const M*, char*, int), const M& m) {
    std::vector<char> text(4 << 20);
    // EXPECT rather than ASSERT, since ASSERT returns without a value and can't be used in a
    // function that returns a string.
    EXPECT_EQ(convert(&m, text.data(), static_cast<int>(text.size())), 1);
    return text.data();
}

TEST(XmlForm, HeartbeatReply) {
    HeartbeatRsp rsp{0};
    EXPECT_EQ(ToXml(HeartbeatRspToXml, rsp), "<DATA><ErrCode>0</ErrCode></DATA>");
    rsp.ErrCode = -38;
    EXPECT_EQ(ToXml(HeartbeatRspToXml, rsp), "<DATA><ErrCode>-38</ErrCode></DATA>");
}

TEST(XmlForm, TextThatDoesNotFitTheCallersBufferIsRefused) {
    HeartbeatRsp rsp{0};
    const std::string expected = "<DATA><ErrCode>0</ErrCode></DATA>";
    // The expected text has 33 characters. A size of 33 leaves no room for the terminator and is
    // refused, and 34 is just enough. The spare bytes filled with x reveal a write past the given
    // size.
    std::vector<char> text(expected.size() + 8, 'x');
    EXPECT_EQ(HeartbeatRspToXml(&rsp, text.data(), static_cast<int>(expected.size())), 0);
    EXPECT_EQ(text[0], '\0');
    EXPECT_EQ(text[expected.size()], 'x'); // nothing written past the given size
    EXPECT_EQ(HeartbeatRspToXml(&rsp, text.data(), static_cast<int>(expected.size() + 1)), 1);
    EXPECT_EQ(std::string(text.data()), expected);
}

TEST(XmlForm, HeartbeatRequestFromAnyRoot) {
    // The root's name does not matter and the unknown element Other is skipped. The 60-character
    // token is cut to the 37 characters the field holds.
    std::string text =
        "<Req><UsrID>42</UsrID><Token>" + std::string(60, 't') + "</Token><Other>1</Other></Req>";
    HeartbeatReq req{};
    ASSERT_EQ(HeartbeatReqFromXml(text.data(), static_cast<int>(text.size()), &req), 1);
    EXPECT_EQ(std::string(req.Token), std::string(37, 't'));
    EXPECT_STREQ(req.UsrID, "42");

    // Reading XML leaves a field alone when its element is absent, so a caller must initialise the
    // struct beforehand.
    HeartbeatReq untouched{};
    SetText(untouched.UsrID, "keep");
    std::string noUser = "<DATA><Token>x</Token></DATA>";
    ASSERT_EQ(HeartbeatReqFromXml(noUser.data(), static_cast<int>(noUser.size()), &untouched), 1);
    EXPECT_STREQ(untouched.UsrID, "keep");
    EXPECT_STREQ(untouched.Token, "x");

    std::string nothing = "no markup here";
    // Text without any element is refused with 0, unlike a document that merely lacks some fields.
    EXPECT_EQ(HeartbeatReqFromXml(nothing.data(), static_cast<int>(nothing.size()), &req), 0);
}

TEST(XmlForm, DepartmentListReply) {
    auto rsp = Zeroed<QueryDepartListRsp>();
    rsp->List.DepartCount = 2;
    rsp->List.Items[0] = {1, 0, "Head office"};
    rsp->List.Items[1] = {2, 1, ""};
    EXPECT_EQ(ToXml(QueryDepartListRspToXml, *rsp),
              "<DATA><ErrCode>0</ErrCode><DepartCount>2</DepartCount><DepartList>"
              "<Depart><ID>1</ID><ParentID>0</ParentID><Name>Head office</Name></Depart>"
              "<Depart><ID>2</ID><ParentID>1</ParentID><Name></Name></Depart>"
              "</DepartList></DATA>");
}

// The container is called DepartList although it holds User elements. Readers of this XML see that
// name, so it has to stay.
TEST(XmlForm, UserListReplySitsInADepartListContainer) {
    auto rsp = Zeroed<QueryUserListRsp>();
    rsp->List.UserCount = 2;
    rsp->List.Items[0] = {1, 2, 3, "ann", "Ann"};
    rsp->List.Items[1] = {4, 5, 6, "bob", "Bob"};
    EXPECT_EQ(ToXml(QueryUserListRspToXml, *rsp),
              "<DATA><ErrCode>0</ErrCode><UserCount>2</UserCount><DepartList>"
              "<User><ID>1</ID><DepID>2</DepID><RoleID>3</RoleID><Code>ann</Code><Name>Ann</Name>"
              "</User>"
              "<User><ID>4</ID><DepID>5</DepID><RoleID>6</RoleID><Code>bob</Code><Name>Bob</Name>"
              "</User></DepartList></DATA>");
}

TEST(XmlForm, DevCamListReplyWritesBytesUnsignedAndNoPosition) {
    auto rsp = Zeroed<QueryDevCamListRsp>();
    rsp->List.DevCnt = 1;
    // Port 200 does not fit a signed byte and would print as -56 if it were treated as one. The
    // last two texts, the position, must not appear in the output.
    rsp->List.Items[0] = {5, 1, 200, 1, 0, "T0001", "bus", "114.05", "22.54"};
    EXPECT_EQ(ToXml(QueryDevCamListRspToXml, *rsp),
              "<DATA><ErrCode>0</ErrCode><DevCnt>1</DevCnt><DevCamList><DevCam><ID>5</ID>"
              "<DepID>1</DepID><Port>200</Port><Master>1</Master><Online>0</Online>"
              "<DevID>T0001</DevID><Name>bus</Name></DevCam></DevCamList></DATA>");
}

TEST(XmlForm, ListRequestsFromXml) {
    std::string text = "<Q><Token>tk</Token><UsrID>u1</UsrID><DepID>7</DepID>"
                       "<DepartCount>3</DepartCount><Depart1>4</Depart1></Q>";
    std::string again = text; // each parse works on its own copy: it writes into the text
    std::string third = text;
    QueryDepartListReq depart{};
    ASSERT_EQ(QueryDepartListReqFromXml(text.data(), static_cast<int>(text.size()), &depart), 1);
    EXPECT_STREQ(depart.Token, "tk");
    EXPECT_EQ(Val(depart.DepID), 7);

    QueryUserListReq user{};
    ASSERT_EQ(QueryUserListReqFromXml(again.data(), static_cast<int>(again.size()), &user), 1);
    EXPECT_STREQ(user.UsrID, "u1");
    EXPECT_EQ(Val(user.DepID), 7);

    // Only the zeroed struct makes the next checks meaningful: the text has DepartCount 3 and
    // Depart1 4, yet both fields stay 0, so this parser does not read the department list.
    auto devcam = Zeroed<QueryDevCamListReq>();
    ASSERT_EQ(QueryDevCamListReqFromXml(third.data(), static_cast<int>(third.size()), devcam.get()),
              1);
    EXPECT_STREQ(devcam->Token, "tk");
    EXPECT_EQ(Val(devcam->DepartCount), 0);
    EXPECT_EQ(Val(devcam->DepartIDs[0]), 0);
}

TEST(XmlForm, TextsAreEscapedAndTheOutputIsWellFormed) {
    if (!HaveXmllint())
        GTEST_SKIP() << "xmllint is not installed";
    auto rsp = Zeroed<QueryDevCamListRsp>();
    // A full list makes the text larger than 500000 characters, so escaping and nesting are
    // checked at the greatest size the struct allows.
    rsp->List.DevCnt = DEV_CAM_LIST_CAPACITY;
    for (int i = 0; i < DEV_CAM_LIST_CAPACITY; ++i) {
        rsp->List.Items[i].ID = i;
        SetText(rsp->List.Items[i].Name, "A<B & \"C\" >");
    }
    const std::string text = ToXml(QueryDevCamListRspToXml, *rsp);
    // Quotation marks stay as they are, which XML permits in element content; only the angle
    // brackets and the ampersand are replaced.
    EXPECT_NE(text.find("<Name>A&lt;B &amp; \"C\" &gt;</Name>"), std::string::npos);
    EXPECT_GT(text.size(), 500000u);
    EXPECT_TRUE(WellFormed(text));
    EXPECT_FALSE(WellFormed("<DATA><a></DATA>")); // the check itself works
}

using XmlFormUnderDecimalComma = qeltest::DecimalCommaLocale;

// With the process locale in force, 22.5 would be printed with a comma, and reading would stop at
// the point and give 22. Both directions are therefore checked.
TEST_F(XmlFormUnderDecimalComma, NumbersIgnoreTheProcessLocale) {
    XmlNode* doc = XmlNewDocument("DATA");
    XmlAddDouble(doc, "Lat", 22.5);
    XmlAddLong(doc, "Big", 1234567);
    char* text = XmlToText(doc, 0);
    // Copied first, because the text belongs to the caller and is released on the next line with
    // free, while the document has its own XmlFree.
    const std::string written = text;
    std::free(text);
    double back = 0;
    XmlGetDouble(doc, "Lat", &back);
    XmlFree(doc);
    EXPECT_EQ(written, "<DATA><Lat>22.500000</Lat><Big>1234567</Big></DATA>");
    EXPECT_EQ(back, 22.5);
}

TEST(XmlForm, ElementHelpers) {
    XmlNode* doc = XmlNewDocument("DATA");
    // 65535 is written unsigned but comes back through a signed short as -1: the same 16 bits,
    // read differently.
    XmlAddShort(doc, "Port", 65535);
    XmlAddErrorCode(doc, -6);
    XmlAddToken(doc, "tok");
    XmlAddUserCode(doc, "ann");
    XmlAddDouble(doc, "Speed", 1.25);
    XmlAddString(doc, "Empty", "");
    // A null parent is tolerated and gives null back.
    EXPECT_EQ(XmlAddLong(nullptr, "X", 1), nullptr);
    short port = 0;
    XmlGetShort(doc, "Port", &port);
    EXPECT_EQ(port, -1);
    int code = 0;
    // The code is both returned and stored through the pointer, so the two results are checked
    // separately.
    EXPECT_EQ(XmlGetErrorCode(doc, &code), -6);
    EXPECT_EQ(code, -6);
    int missing = 5;
    // A missing element returns 0 and leaves the variable at 5, so the return value alone can't
    // tell it from a stored 0.
    EXPECT_EQ(XmlGetLong(doc, "Missing", &missing), 0);
    EXPECT_EQ(missing, 5);
    // Three bytes hold two characters and the terminator, so "tok" is cut to "to".
    char token[3] = {};
    XmlGetToken(doc, token, sizeof token);
    EXPECT_STREQ(token, "to");
    char user[8] = "keep";
    // An element that is present but empty does not clear the buffer; the earlier content stays.
    XmlGetString(doc, "Empty", user, sizeof user);
    EXPECT_STREQ(user, "keep");
    XmlGetUserCode(doc, user, sizeof user);
    EXPECT_STREQ(user, "ann");
    double speed = 0;
    XmlGetDouble(doc, "Speed", &speed);
    EXPECT_EQ(speed, 1.25);
    char* text = XmlToText(doc, 0);
    EXPECT_STREQ(text, "<DATA><Port>65535</Port><ErrorCode>-6</ErrorCode><Token>tok</Token>"
                       "<UserCode>ann</UserCode><Speed>1.250000</Speed><Empty></Empty></DATA>");
    std::free(text);
    XmlFree(doc);
}

} // namespace
