// The socket layer chain, the proxy layer's checks before it talks to a proxy, its fixed texts
// and the Base64 encoder.
#include "proxy_test_support.h"

#include "sdk/client/CAsyncEventSocketLayer.h"
#include "sdk/client/CBase64Coding.h"
#include "sdk/client/CProxyHandshakeLayer.h"
#include "sdk/client/ProxyReplyParsing.h"
#include "sdk/client/ProxyReplyTexts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>

using proxytest::ProxyClient;
using transport::PumpUntil;

namespace {

// --- texts ---------------------------------------------------------------------------------

TEST(ProxyTextsTest, ReportCodes) {
    // The index is the numeric code, so the order must match the values of the constants. Codes 3
    // and 6 are distinct but share one text.
    const char* expected[] = {"No proxy error",
                              "Proxy connection failed",
                              "Proxy request failed",
                              "Proxy authentication required",
                              "Proxy authentication not supported",
                              "Proxy authentication failed",
                              "Proxy authentication required",
                              "Proxy hostname not resolved",
                              "Proxy listen socket created"};
    for (unsigned code = 0; code < 9; ++code)
        EXPECT_EQ(GetProxyErrorText(code), expected[code]) << code;
    // 9 is the first code past the table. The largest 32-bit value checks that the number is
    // printed as unsigned and not as -1.
    EXPECT_EQ(GetProxyErrorText(9), "Proxy-Error: 9");
    EXPECT_EQ(GetProxyErrorText(4294967295u), "Proxy-Error: 4294967295");
}

TEST(ProxyTextsTest, Socks4Replies) {
    // The reply's version must be 0, and it is checked before the code: version 4 with code 90 is
    // an error although 90 alone means success. Success has an empty text.
    struct {
        unsigned version, code;
        const char* text;
    } cases[] = {{0, 90, ""},
                 {0, 91, "Request rejected or failed"},
                 {0, 92, "Failed to connect to 'identd'"},
                 {0, 93, "'identd' user-id error"},
                 {0, 94, "Unknown command: 94"},
                 {4, 90, "Unknown protocol version: 4"}};
    for (const auto& c : cases)
        EXPECT_EQ(GetSocks4ReplyText(c.version, c.code), c.text) << c.version << " " << c.code;
}

TEST(ProxyTextsTest, Socks5Replies) {
    // Indexed by the reply code, with the empty text for success at 0.
    const char* expected[] = {"",
                              "General SOCKS server failure",
                              "Connection not allowed by ruleset",
                              "Network unreachable",
                              "Host unreachable",
                              "Connection refused",
                              "TTL expired",
                              "Command not supported",
                              "Address type not supported"};
    for (unsigned code = 0; code < 9; ++code)
        EXPECT_EQ(GetSocks5ReplyText(code), expected[code]) << code;
    // 9 is the first code without a text of its own and 255 the largest a single reply byte can
    // hold.
    EXPECT_EQ(GetSocks5ReplyText(9), "Unknown reply: 9");
    EXPECT_EQ(GetSocks5ReplyText(255), "Unknown reply: 255");
}

TEST(ProxyTextsTest, DottedIpTakesTheBytesInMemoryOrder) {
    // Copying the bytes into the integer makes the test independent of the machine's byte order:
    // the first byte in memory is the first number printed.
    const unsigned char bytes[4] = {192, 168, 0, 255};
    uint32_t address;
    std::memcpy(&address, bytes, 4);
    EXPECT_EQ(FormatDottedIp(address), "192.168.0.255");
    EXPECT_EQ(FormatDottedIp(0), "0.0.0.0");
}

// --- reading proxy answers ----------------------------------------------------------------------

TEST(ProxyReplyParsingTest, HttpStatusLine) {
    // Several spaces before the status and a missing line end are accepted; lower case, a version
    // without a minor number and a status that is not a number are not. 4294967296 is 2^32, one
    // more than a 32-bit unsigned holds, and must be refused instead of wrapping to 0.
    struct {
        const char* header;
        bool parsed;
        unsigned status;
    } cases[] = {{"HTTP/1.0 200 Connection established\r\n", true, 200},
                 {"HTTP/1.1 407 Proxy Authentication Required\r\n", true, 407},
                 {"HTTP/1.1   502 Bad Gateway", true, 502},
                 {"HTTP/1.1 abc\r\n", false, 0},
                 {"HTTP/1.1\r\n\r\n", false, 0},
                 {"HTTP/x.1 200", false, 0},
                 {"HTTP/1 200", false, 0},
                 {"http/1.1 200", false, 0},
                 {"SSH-2.0-x", false, 0},
                 {"HTTP/1.1 999999999", true, 999999999},
                 {"HTTP/1.1 4294967296", false, 0},
                 {"", false, 0}};
    for (const auto& c : cases) {
        // A marker value: after a failed parse the caller's variable must still hold 12345.
        unsigned status = 12345;
        EXPECT_EQ(ParseHttpStatusLine(c.header, status), c.parsed) << c.header;
        if (c.parsed)
            EXPECT_EQ(status, c.status) << c.header;
        else
            EXPECT_EQ(status, 12345u) << c.header;
    }
}

TEST(ProxyReplyParsingTest, HttpHeaderEndsAtTheEmptyLine) {
    // 15 characters of status line plus the 4 bytes of two line ends make 19; the data behind them
    // is not counted.
    EXPECT_EQ(HttpHeaderLength("HTTP/1.1 200 OK\r\n\r\nDATA"), 19u);
    // 0 means that the header has not ended yet, so the caller has to read on.
    EXPECT_EQ(HttpHeaderLength("HTTP/1.1 200 OK\r\n\r"), 0u);
    // Bare line feeds do not form the empty line; the full "\r\n\r\n" is needed.
    EXPECT_EQ(HttpHeaderLength("HTTP/1.1 200 OK\n\n"), 0u);
    // An empty line split between two reads.
    EXPECT_EQ(HttpHeaderLength("HTTP/1.1 200 OK\r\n\r\n", 17), 19u);
    // The second argument tells how many bytes were there before the latest read. The end mark
    // begins at offset 15, so a search that started exactly at 16 would miss it; it has to step
    // back a little.
    EXPECT_EQ(HttpHeaderLength("HTTP/1.1 200 OK\r\n\r\n", 16), 19u);
}

TEST(ProxyReplyParsingTest, Socks5ReplyLengthFollowsTheAddressType) {
    // Each array holds the start of a reply: version, result, a reserved byte and the address
    // type, followed for a domain by the length of the name.
    const unsigned char ipv4[] = {5, 0, 0, 1};
    const unsigned char domain[] = {5, 0, 0, 3, 16};
    const unsigned char ipv6[] = {5, 0, 0, 4};
    const unsigned char unknown[] = {5, 0, 0, 2};
    // The result is how many bytes the reader needs in total, judged by those it already has.
    // Until the fourth byte, the type, is there, the answer stays 4.
    EXPECT_EQ(Socks5ReplyLength(ipv4, 0), 4u);
    EXPECT_EQ(Socks5ReplyLength(ipv4, 3), 4u);
    // 4 bytes of head, 4 of IPv4 address and 2 of port.
    EXPECT_EQ(Socks5ReplyLength(ipv4, 4), 10u);
    // The type alone does not settle a domain reply, so one more byte, the length of the name, is
    // asked for first.
    EXPECT_EQ(Socks5ReplyLength(domain, 4), 5u);
    EXPECT_EQ(Socks5ReplyLength(domain, 5), 5u + 16 + 2);
    // 4 bytes of head, 16 of IPv6 address and 2 of port.
    EXPECT_EQ(Socks5ReplyLength(ipv6, 4), 22u);
    // 0 marks an address type whose length cannot be known, so the reply cannot be read on.
    EXPECT_EQ(Socks5ReplyLength(unknown, 4), 0u);
}

// --- Base64 --------------------------------------------------------------------------------

std::string Encode(const std::string& data) {
    // Filled with a byte that is not zero, so the terminator found below must have been written by
    // Encode. The size returned by EncodedSize has to leave room for it.
    std::string out(CBase64Coding::EncodedSize(data.size()), '\x7f');
    CBase64Coding coder;
    EXPECT_TRUE(coder.Encode(data.data(), data.size(), out.data()));
    size_t end = out.find('\0');
    EXPECT_NE(end, std::string::npos);
    return out.substr(0, end);
}

TEST(Base64Test, ShortInputs) {
    // Empty input still writes the terminator, which Encode above looks for.
    EXPECT_EQ(Encode(""), "");
    // One leftover byte gives two padding characters, two leftover bytes give one, and a full
    // group of three gives none.
    EXPECT_EQ(Encode("a"), "YQ==");
    EXPECT_EQ(Encode("ab"), "YWI=");
    EXPECT_EQ(Encode("abc"), "YWJj");
    // Checks bytes above 0x7F and a zero byte. FF FE 00 splits into the six-bit values 63, 63, 56
    // and 0, which are "//4A".
    EXPECT_EQ(Encode(std::string("\xff\xfe\x00", 3)), "//4A");
}

TEST(Base64Test, OneLineBreakAfterTheSeventySecondCharacter) {
    // 54 bytes are 18 groups of three, exactly 72 characters. The break is added although no text
    // follows it, hence 74.
    std::string in54(54, 'x');
    std::string out = Encode(in54);
    ASSERT_EQ(out.size(), 74u);
    EXPECT_EQ(out.substr(72), "\r\n");
    EXPECT_EQ(out.substr(0, 72), CBase64Coding::EncodeLine(in54.data(), in54.size()));

    // 53 bytes need 18 groups as well, the last one padded, and so reach 72 characters; the 51
    // bytes below give 17 groups, or 68, and no break.
    EXPECT_EQ(Encode(std::string(53, 'x')).substr(72), "\r\n"); // 72 with padding
    EXPECT_EQ(Encode(std::string(51, 'x')).find('\r'), std::string::npos);

    // Only one break, however long the text.
    std::string in300(300, 'y');
    // 300 bytes encode to 400 characters, where a repeating break would show up several times.
    out = Encode(in300);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\r'), 1);
    EXPECT_EQ(out.find("\r\n"), 72u);
    // With the one break cut out, both encoders must agree on every character.
    out.erase(72, 2);
    EXPECT_EQ(out, CBase64Coding::EncodeLine(in300.data(), in300.size()));
}

TEST(Base64Test, EncodeLineNeverBreaks) {
    std::string in(1000, '\x5a');
    std::string out = CBase64Coding::EncodeLine(in.data(), in.size());
    // 1000 bytes take 334 groups, the last one padded, and 334 * 4 = 1336.
    EXPECT_EQ(out.size(), 1336u);
    EXPECT_EQ(out.find_first_of("\r\n"), std::string::npos);
}

// --- checks before any connection --------------------------------------------------------------

class ProxyLayerTest : public ::testing::Test {
protected:
    // Adds the layer and creates the socket.
    void Prepare() {
        // The layer has to be added before Create; only then does it follow the socket into the
        // unconnected state.
        ASSERT_TRUE(client.AddLayer(&layer));
        ASSERT_TRUE(client.Create());
        EXPECT_EQ(layer.GetLayerState(), LAYER_UNCONNECTED);
    }

    // Declared before the client so that it is destroyed after it, since the client was given a
    // pointer to it.
    CProxyHandshakeLayer layer;
    ProxyClient client;
};

TEST_F(ProxyLayerTest, ALayerIsAddedOnlyBeforeTheSocketExists) {
    CProxyHandshakeLayer late;
    Prepare();
    // Prepare has created the socket, so the chain can no longer be changed.
    EXPECT_FALSE(client.AddLayer(&late));
}

TEST_F(ProxyLayerTest, PeerAddressIsSetOnlyBeforeConnecting) {
    // Allowed without a socket and, after Prepare, with one that is still unconnected. Once
    // Connect has begun the handshake, the address may no longer change.
    EXPECT_TRUE(layer.SetPeerAddress(0x0100007F));
    Prepare();
    EXPECT_TRUE(layer.SetPeerAddress(0x0100007F));
    layer.SetProxy(PROXYTYPE_SOCKS5, "127.0.0.1", proxytest::FreePort());
    client.Connect("127.0.0.1", 9);
    EXPECT_FALSE(layer.SetPeerAddress(0x0100007F));
}

TEST_F(ProxyLayerTest, SendAndReceiveWaitWhileTheHandshakeRuns) {
    // Nothing listens on this port, so no handshake can complete while the calls below are made.
    layer.SetProxy(PROXYTYPE_SOCKS5, "127.0.0.1", proxytest::FreePort());
    Prepare();
    EXPECT_FALSE(client.Connect("127.0.0.1", 9));
    EXPECT_EQ(client.GetLastError(), WSAEWOULDBLOCK);
    char buffer[4];
    // WSAEWOULDBLOCK tells the owner to wait for an event and try again, as on any non-blocking
    // socket, instead of treating the connection as lost.
    EXPECT_EQ(client.Send("abc", 3), SOCKET_ERROR);
    EXPECT_EQ(client.GetLastError(), WSAEWOULDBLOCK);
    EXPECT_EQ(client.Receive(buffer, sizeof(buffer)), SOCKET_ERROR);
    EXPECT_EQ(client.GetLastError(), WSAEWOULDBLOCK);
}

TEST_F(ProxyLayerTest, HttpProxiesOfferNoBind) {
    // No proxy has to run on this port, because Listen is refused before any connection is made:
    // HTTP CONNECT has no counterpart to the SOCKS BIND command.
    layer.SetProxy(PROXYTYPE_HTTP11, "127.0.0.1", 3128);
    Prepare();
    EXPECT_FALSE(client.Listen(0x0100007F));
    EXPECT_EQ(client.GetLastError(), WSAEOPNOTSUPP);
}

// Close forgets the proxy host and the credentials; they must be set again.
TEST_F(ProxyLayerTest, CloseForgetsTheProxyTexts) {
    layer.SetProxy(PROXYTYPE_SOCKS5, "127.0.0.1", proxytest::FreePort(), "fleet", "s3cret");
    Prepare();
    client.Close();
    EXPECT_EQ(layer.GetLayerState(), LAYER_NOSOCKET);
    // The type survives Close while the host does not. The layer therefore still acts as a SOCKS5
    // layer afterwards and fails for want of a host, instead of connecting directly.
    EXPECT_EQ(layer.GetProxyType(), PROXYTYPE_SOCKS5);
    // Close also took the layer out of the chain, so it has to be added again before the next
    // Create.
    ASSERT_TRUE(client.AddLayer(&layer));
    ASSERT_TRUE(client.Create());
    EXPECT_FALSE(client.Connect("127.0.0.1", 9));
    EXPECT_EQ(client.GetLastError(), WSAEINVAL); // no proxy host any more
    ASSERT_EQ(client.reports.size(), 1u);
    EXPECT_EQ(client.reports[0].code, PROXYERROR_NOCONN);
}

// One case per side of a limit: `accepted` is the expected result for names and credentials of
// exactly these lengths.
struct LimitCase {
    const char* name;
    int type;
    size_t host, user, password; // lengths; user 0 = no credentials
    bool accepted;
};

class ProxyLimitTest : public ProxyLayerTest, public ::testing::WithParamInterface<LimitCase> {};

// Names and credentials that the protocol cannot carry are refused before anything is sent.
TEST_P(ProxyLimitTest, RefusesWhatDoesNotFit) {
    const LimitCase& c = GetParam();
    std::string host(c.host, 'h'), user(c.user, 'u'), password(c.password, 'p');
    // Without a listener there, accepted cases can only stay pending or fail later; the checks run
    // right after Connect and look at nothing but its immediate answer.
    unsigned short port = proxytest::FreePort();
    if (c.user)
        layer.SetProxy(c.type, "127.0.0.1", port, user.c_str(), password.c_str());
    else
        layer.SetProxy(c.type, "127.0.0.1", port);
    Prepare();
    bool result = client.Connect(host.c_str(), 80);
    int error = client.GetLastError();
    if (c.accepted) {
        // Pending (resolved locally) or handed to the proxy.
        EXPECT_TRUE(result || error == WSAEWOULDBLOCK) << error;
        EXPECT_TRUE(client.reports.empty());
    } else {
        // A refusal must be immediate and leave the layer unconnected, which shows that no
        // connection was begun, and it must give one report.
        EXPECT_FALSE(result);
        EXPECT_EQ(error, WSAEINVAL);
        ASSERT_EQ(client.reports.size(), 1u);
        EXPECT_EQ(client.reports[0].code, PROXYERROR_REQUESTFAILED);
        EXPECT_EQ(layer.GetLayerState(), LAYER_UNCONNECTED);
    }
}

// SOCKS5 keeps the length of a name, user or password in one byte, so 255 fits and 256 does not.
// For HTTP the credentials count together with their colon: 255 + 1 + 255 = 511 is accepted, and
// one more character is refused.
INSTANTIATE_TEST_SUITE_P(
    Limits, ProxyLimitTest,
    ::testing::Values(LimitCase{"Socks5Host255", PROXYTYPE_SOCKS5, 255, 0, 0, true},
                      LimitCase{"Socks5Host256", PROXYTYPE_SOCKS5, 256, 0, 0, false},
                      LimitCase{"Socks4aHost256", PROXYTYPE_SOCKS4A, 256, 0, 0, false},
                      LimitCase{"HttpHost256", PROXYTYPE_HTTP10, 256, 0, 0, false},
                      LimitCase{"Socks5User255", PROXYTYPE_SOCKS5, 9, 255, 255, true},
                      LimitCase{"Socks5User256", PROXYTYPE_SOCKS5, 9, 256, 1, false},
                      LimitCase{"Socks5Password256", PROXYTYPE_SOCKS5, 9, 1, 256, false},
                      LimitCase{"HttpCredentials511", PROXYTYPE_HTTP11, 9, 255, 255, true},
                      LimitCase{"HttpCredentials512", PROXYTYPE_HTTP11, 9, 255, 256, false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- a chain of two layers -----------------------------------------------------------------------

// Upper-cases what the owner sends and counts the events it hands up.
class UpperCaseLayer : public CAsyncEventSocketLayer {
public:
    // Counted before the events are passed on, so a test can tell that they went through this
    // layer.
    int connects = 0, reads = 0;

    int Send(const void* data, int length, int flags) override {
        // Works on a copy, because the owner's buffer is const. The length does not change, so the
        // result of SendNext is also right for the owner: "hello" goes out as "HELLO" and returns
        // 5.
        std::string text(static_cast<const char*>(data), static_cast<size_t>(length));
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        return SendNext(text.data(), length, flags);
    }

protected:
    void OnConnect(int error) override {
        ++connects;
        // The base class passes the event up the chain; without this call it would end here and
        // the owner would not hear of the connection.
        CAsyncEventSocketLayer::OnConnect(error);
    }
    void OnReceive(int error) override {
        ++reads;
        CAsyncEventSocketLayer::OnReceive(error);
    }
};

// Echoes what its accepted connection reads.
class EchoListener : public CAsyncEventSocket {
public:
    // Empty until the first accept event has been handled, so tests pump for it before they use
    // it.
    std::unique_ptr<ProxyClient> accepted;
    unsigned Start() {
        // Port 0 lets the system choose a free one, which GetSockName reads back below. EXPECT is
        // used because ASSERT cannot stand in a function that returns a value.
        EXPECT_TRUE(Create(0, SOCK_STREAM, FD_ALL_EVENTS, "127.0.0.1"));
        EXPECT_TRUE(CAsyncEventSocket::Listen());
        std::string address;
        unsigned port = 0;
        GetSockName(address, port);
        return port;
    }
    void OnAccept(int) override {
        // The object must exist before Accept, which attaches the new connection to it.
        accepted = std::make_unique<ProxyClient>();
        CAsyncEventSocket::Accept(*accepted);
    }
};

// Follows one connection through its whole life with two layers. Calls pass from the owner through
// `upper` and `direct` to the socket, and events come back the other way.
TEST(LayerChainTest, CallsGoDownAndEventsComeUpThroughEveryLayer) {
    EchoListener listener;
    unsigned port = listener.Start();
    UpperCaseLayer upper;
    CProxyHandshakeLayer direct; // no proxy: passes everything through
    ProxyClient client;
    ASSERT_TRUE(client.AddLayer(&upper));
    ASSERT_TRUE(client.AddLayer(&direct));
    // The layer added first stays nearest the owner, and the later one goes below it.
    EXPECT_EQ(upper.GetNextLayer(), &direct);
    ASSERT_TRUE(client.Create());
    EXPECT_EQ(upper.GetLayerState(), LAYER_UNCONNECTED);
    EXPECT_EQ(direct.GetLayerState(), LAYER_UNCONNECTED);
    if (!client.Connect("127.0.0.1", port)) {
        ASSERT_EQ(client.GetLastError(), WSAEWOULDBLOCK);
    }
    EXPECT_EQ(upper.GetLayerState(), LAYER_CONNECTING);
    // The two ends become ready independently, so both are awaited before the accepted side is
    // used.
    ASSERT_TRUE(PumpUntil([&] { return client.Connected() && listener.accepted; }));
    EXPECT_EQ(client.connectErrors, std::vector<int>{0});
    EXPECT_EQ(upper.connects, 1);
    EXPECT_EQ(upper.GetLayerState(), LAYER_CONNECTED);
    // Each layer's state change was reported: created, connecting, connected, twice.
    std::vector<std::pair<int, int>> expected = {
        {LAYER_UNCONNECTED, LAYER_NOSOCKET},   {LAYER_UNCONNECTED, LAYER_NOSOCKET},
        {LAYER_CONNECTING, LAYER_UNCONNECTED}, {LAYER_CONNECTING, LAYER_UNCONNECTED},
        {LAYER_CONNECTED, LAYER_CONNECTING},   {LAYER_CONNECTED, LAYER_CONNECTING}};
    // Each pair is the new state followed by the old one, and the list fixes both the order and
    // the number of the changes.
    EXPECT_EQ(client.states, expected);

    ASSERT_EQ(client.Send("hello", 5), 5);
    ASSERT_TRUE(PumpUntil([&] { return listener.accepted->received == "HELLO"; }))
        << listener.accepted->received;
    ASSERT_EQ(listener.accepted->Send("back", 4), 4);
    ASSERT_TRUE(PumpUntil([&] { return client.received == "back"; }));
    // A lower bound only, since the number of read events for the same bytes may vary.
    EXPECT_GE(upper.reads, 1);

    // The peer closes: the close event comes up and the layers are closed.
    listener.accepted->Close();
    ASSERT_TRUE(PumpUntil([&] { return !client.closeErrors.empty(); }));
    // The peer's close leaves the layers closed but still attached; the client's own Close then
    // resets them and empties the chain.
    EXPECT_EQ(upper.GetLayerState(), LAYER_CLOSED);
    client.Close();
    EXPECT_EQ(upper.GetLayerState(), LAYER_NOSOCKET);
    EXPECT_EQ(direct.GetLayerState(), LAYER_NOSOCKET);
    EXPECT_FALSE(client.HasLayers());
}

TEST(LayerChainTest, EventsOutsideTheOwnersMaskAreNotHandedUp) {
    EchoListener listener;
    unsigned port = listener.Start();
    CProxyHandshakeLayer direct;
    ProxyClient client;
    ASSERT_TRUE(client.AddLayer(&direct));
    // The owner asks for read and close events only, while the layer still needs the connect event
    // for its own state.
    ASSERT_TRUE(client.Create(0, SOCK_STREAM, FD_READ | FD_CLOSE));
    client.Connect("127.0.0.1", port);
    ASSERT_TRUE(PumpUntil([&] { return listener.accepted != nullptr; }));
    // The owner gets no connect event under this mask, so the layer's state is what shows that the
    // connection is up.
    ASSERT_TRUE(PumpUntil([&] { return direct.GetLayerState() == LAYER_CONNECTED; }));
    ASSERT_EQ(listener.accepted->Send("data", 4), 4);
    ASSERT_TRUE(PumpUntil([&] { return client.received == "data"; }));
    // No connect and no write event reached the owner.
    EXPECT_TRUE(client.connectErrors.empty());
    EXPECT_EQ(std::count(client.events.begin(), client.events.end(), 'W'), 0);
}

TEST(LayerChainTest, TriggerEventOfALayeredSocketGoesThroughTheMask) {
    CProxyHandshakeLayer direct;
    ProxyClient client;
    ASSERT_TRUE(client.AddLayer(&direct));
    EXPECT_FALSE(client.TriggerEvent(FD_READ, 0)); // no socket yet
    ASSERT_TRUE(client.Create(0, SOCK_STREAM, FD_CONNECT | FD_CLOSE));
    // The call succeeds although the owner's mask has no FD_WRITE: the event is taken in and
    // filtered out before it reaches the owner.
    ASSERT_TRUE(client.TriggerEvent(FD_WRITE, 0));
    // Triggered last as an end mark: when the close event arrives with its code 7, the write event
    // triggered before it should have had its turn, so its absence can be checked.
    ASSERT_TRUE(client.TriggerEvent(FD_CLOSE, 7));
    ASSERT_TRUE(PumpUntil([&] { return !client.closeErrors.empty(); }));
    EXPECT_EQ(client.closeErrors, std::vector<int>{7});
    EXPECT_EQ(std::count(client.events.begin(), client.events.end(), 'W'), 0);
}

} // namespace
