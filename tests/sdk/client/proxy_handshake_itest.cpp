// The proxy layer against real proxies on loopback: microsocks (SOCKS5, with and without a
// password), Dante (SOCKS4 and SOCKS5 connect and BIND) and tinyproxy (HTTP CONNECT with Basic
// credentials), each started here on a free port with its own configuration, and the scripted
// proxies of proxy_peer.py for what those cannot show. Every connection ends at a local echo
// server. A proxy that cannot be started fails its test.
#include "proxy_test_support.h"

#include "sdk/client/CBase64Coding.h"

#include <gtest/gtest.h>

#include <string>

using proxytest::ChildProcess;
using proxytest::FreePort;
using proxytest::ProxyClient;
using proxytest::TempDir;
using proxytest::WaitForPort;
using transport::PumpUntil;

namespace {

// Sends one client socket through a proxy and checks what its owner sees: events, reports and
// bytes. A typical test starts a proxy, gives the layer its type, address and credentials with
// SetProxy, and calls ConnectThrough, which pumps until the connect event, be it success or error.
// ExpectTunnel or ExpectRefused then judges the outcome. The fixture supplies a new echo server,
// layer and client for each test. Packaged proxies get their port from the test, in arguments or a
// configuration file, while scripted ones announce theirs and can hand back the request they read.
const std::string kPeerScript = std::string(QEL_SOURCE_DIR) + "/tests/sdk/client/proxy_peer.py";

// The system's Python 3 (it starts quickly), else the first one on the path.
std::string Python() {
    return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

// proxy_peer.py in one mode, with its port.
struct Peer {
    ChildProcess process;
    unsigned short port = 0;

    // An empty `arg` is left off the command line instead of being passed as an empty argument.
    // The constructor then waits for the "port N" line; any other line leaves the port 0, which
    // the tests check before they use the peer.
    explicit Peer(const std::string& mode, const std::string& arg = "")
        : process(arg.empty() ? std::vector<std::string>{Python(), kPeerScript, mode}
                              : std::vector<std::string>{Python(), kPeerScript, mode, arg},
                  true) {
        std::string line = process.ReadLine();
        if (line.rfind("port ", 0) == 0)
            port = static_cast<unsigned short>(std::stoi(line.substr(5)));
    }
    // The bytes of the next request the peer read.
    std::string NextRequest() {
        // Takes one line from the peer and decodes its hex pairs: "request 0501" gives the two
        // bytes 05 01. A line of another kind is consumed too and yields "".
        std::string line = process.ReadLine();
        if (line.rfind("request ", 0) != 0)
            return "";
        std::string hex = line.substr(8), bytes;
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        return bytes;
    }
};

// A packaged proxy running in the foreground on 127.0.0.1:port.
struct Proxy {
    // Declared before `process`, so it is destroyed after it: the child object goes first, while
    // the directory object with its configuration and log still exists.
    TempDir dir;
    // Picked at construction, because the arguments and configuration files must name the port
    // before Start runs.
    unsigned short port = FreePort();
    std::unique_ptr<ChildProcess> process;
    bool ready = false;

    void Start(const std::vector<std::string>& args) {
        process = std::make_unique<ChildProcess>(args, false, dir.Path() + "/log");
        // The port is waited for only if the process started; tests assert `ready` and print the
        // log when it is false.
        ready = process->Started() && WaitForPort(port, *process);
    }
    std::string Log() const { return dir.Read("log"); }
};

// Local lookups fail for every name while it lives, so names go to the proxy.
struct NoLocalNames {
    // The hook stays in place until the destructor clears it. As a local object it is also removed
    // when a failed ASSERT returns early from the test, so later tests can look names up again.
    NoLocalNames() {
        plat::SetHostResolverForTesting(
            [](const char*, uint32_t*, int, int*) { return WSAHOST_NOT_FOUND; });
    }
    ~NoLocalNames() { plat::SetHostResolverForTesting(nullptr); }
};

// In network byte order, as inet_addr returns it, so it compares directly with sin_addr.s_addr and
// with the bound address a proxy reports.
uint32_t Loopback() {
    return static_cast<uint32_t>(inet_addr("127.0.0.1"));
}

class ProxyHandshakeTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with echo port
    // 0.
    void SetUp() override { ASSERT_NE(echo.port, 0) << "the echo server did not start"; }

    // Adds the layer, creates the socket, connects to `host`:`port` and pumps until the
    // connect event. The connect itself may succeed or be pending.
    void ConnectThrough(const char* host, unsigned port) {
        // The layer must come first, because a socket that already exists refuses new layers. An
        // ASSERT that fails in this helper leaves the helper only; the calling test goes on with
        // its next statement.
        ASSERT_TRUE(client.AddLayer(&layer));
        ASSERT_TRUE(client.Create());
        if (!client.Connect(host, port)) {
            ASSERT_EQ(client.GetLastError(), WSAEWOULDBLOCK);
        }
        // The event comes for a failed handshake as well. This wait therefore says nothing about
        // success; the error is in connectErrors.
        ASSERT_TRUE(PumpUntil([&] { return client.Connected(); }, 15000)) << "no connect event";
    }
    void ConnectToEcho() { ConnectThrough("127.0.0.1", echo.port); }

    // Connected without error, with the read and write events behind, and the tunnel echoes.
    void ExpectTunnel() {
        // Compares the whole list, so a second connect event fails the check just as an error code
        // does.
        ASSERT_EQ(client.connectErrors, std::vector<int>{0});
        // At least three events must be there before the next line builds a string from the first
        // three; a shorter list would be read past its end.
        ASSERT_TRUE(PumpUntil([&] { return client.events.size() >= 3; }));
        EXPECT_EQ(std::string(client.events.begin(), client.events.begin() + 3), "CRW");
        EXPECT_TRUE(client.Exchange("ping through the proxy\n", "ping through the proxy\n"))
            << client.received;
        EXPECT_TRUE(client.reports.empty());
    }

    // Refused: the report `code` and the connect event with WSAECONNABORTED.
    void ExpectRefused(int code) {
        // The proxy itself was reached, so the owner gets an aborted connect, while the reason is
        // in the first report. That report must exist before front() is used.
        ASSERT_EQ(client.connectErrors, std::vector<int>{WSAECONNABORTED});
        ASSERT_FALSE(client.reports.empty());
        EXPECT_EQ(client.reports.front().code, code) << client.reports.front().text;
    }

    // The order of these members matters: they are destroyed in reverse, so the client goes first,
    // while the layer it was given by pointer is still alive, and the echo server goes last.
    Peer echo{"echo"};
    CProxyHandshakeLayer layer;
    ProxyClient client;
};

// --- microsocks: SOCKS5 ---------------------------------------------------------------------

TEST_F(ProxyHandshakeTest, MicrosocksConnectsByAddress) {
    Proxy proxy;
    proxy.Start({"microsocks", "-i", "127.0.0.1", "-p", std::to_string(proxy.port)});
    ASSERT_TRUE(proxy.ready) << "microsocks did not start: " << proxy.Log();
    layer.SetProxy(PROXYTYPE_SOCKS5, "127.0.0.1", proxy.port);
    ConnectToEcho();
    ExpectTunnel();
    std::string address;
    unsigned port = 0;
    // The owner must be told the target's address and port, although its socket is really
    // connected to the proxy's port.
    ASSERT_TRUE(client.GetPeerName(address, port));
    EXPECT_EQ(address, "127.0.0.1");
    EXPECT_EQ(port, echo.port);
}

TEST_F(ProxyHandshakeTest, MicrosocksResolvesANameTheClientCannot) {
    Proxy proxy;
    proxy.Start({"microsocks", "-i", "127.0.0.1", "-p", std::to_string(proxy.port)});
    ASSERT_TRUE(proxy.ready) << "microsocks did not start: " << proxy.Log();
    layer.SetProxy(PROXYTYPE_SOCKS5, "127.0.0.1", proxy.port);
    NoLocalNames names;
    // The failing lookup is set only in this process. microsocks runs in its own and can still
    // resolve "localhost", so the tunnel works only if the name itself was passed on.
    ConnectThrough("localhost", echo.port);
    ExpectTunnel();
}

TEST_F(ProxyHandshakeTest, MicrosocksWithPasswordAcceptsTheRightCredentials) {
    Proxy proxy;
    // The colon is deliberate test data: SOCKS5 sends user and password as separate fields with
    // their own lengths, so it must not be taken for a separator.
    proxy.Start({"microsocks", "-i", "127.0.0.1", "-p", std::to_string(proxy.port), "-u", "fleet",
                 "-P", "s3cret:pw"});
    ASSERT_TRUE(proxy.ready) << "microsocks did not start: " << proxy.Log();
    layer.SetProxy(PROXYTYPE_SOCKS5, "127.0.0.1", proxy.port, "fleet", "s3cret:pw");
    ConnectToEcho();
    ExpectTunnel();
}

TEST_F(ProxyHandshakeTest, MicrosocksRefusesAWrongPassword) {
    Proxy proxy;
    proxy.Start({"microsocks", "-i", "127.0.0.1", "-p", std::to_string(proxy.port), "-u", "fleet",
                 "-P", "s3cret"});
    ASSERT_TRUE(proxy.ready) << "microsocks did not start: " << proxy.Log();
    // Both sides agree on the password method here and the check itself fails, which gives a
    // different code from the test without credentials below.
    layer.SetProxy(PROXYTYPE_SOCKS5, "127.0.0.1", proxy.port, "fleet", "wrong");
    ConnectToEcho();
    ExpectRefused(PROXYERROR_AUTHFAILED);
    // The owner saw neither a read nor a write event.
    EXPECT_EQ(std::string(client.events.begin(), client.events.end()).find_first_of("RW"),
              std::string::npos);
}

TEST_F(ProxyHandshakeTest, MicrosocksWithPasswordRefusesAClientWithoutCredentials) {
    Proxy proxy;
    proxy.Start({"microsocks", "-i", "127.0.0.1", "-p", std::to_string(proxy.port), "-u", "fleet",
                 "-P", "s3cret"});
    ASSERT_TRUE(proxy.ready) << "microsocks did not start: " << proxy.Log();
    // Without a user the layer offers just method 0, the "no authentication" one, which this proxy
    // does not take.
    layer.SetProxy(PROXYTYPE_SOCKS5, "127.0.0.1", proxy.port);
    ConnectToEcho();
    // It offers no acceptable method (0xFF).
    ExpectRefused(PROXYERROR_AUTHTYPEUNKNOWN);
}

// --- Dante: SOCKS4 and SOCKS5, connect and BIND ----------------------------------------------

std::string DanteConfig(unsigned short port) {
    // The external address is loopback because BIND listens there and the BIND test compares the
    // reported address with it. The user lines are added only for root, since an ordinary user
    // cannot switch accounts. "bindreply" admits the incoming connection to a bound port; with
    // "bind" alone the second half of BIND would be blocked.
    return "logoutput: stderr\n"
           "internal: 127.0.0.1 port = " +
           std::to_string(port) +
           "\n"
           "external: 127.0.0.1\n"
           "socksmethod: none\n"
           "clientmethod: none\n" +
           std::string(geteuid() == 0 ? "user.privileged: root\nuser.unprivileged: nobody\n" : "") +
           "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n"
           "socks pass { from: 0.0.0.0/0 to: 0.0.0.0/0 command: bind connect bindreply }\n";
}

void StartDante(Proxy& proxy) {
    // The file has to be written before the start, and it must name the same port that Start waits
    // for.
    std::string conf = proxy.dir.Write("danted.conf", DanteConfig(proxy.port));
    proxy.Start({"danted", "-f", conf, "-N", "1"});
}

// `name` becomes the suffix of the test's name, so it must be unique within the suite and hold
// only letters, digits and underscores.
struct DanteCase {
    const char* name;
    int type;
};

// Deriving from the fixture gives each parameter the same echo check and helpers as the plain
// tests.
class DanteTest : public ProxyHandshakeTest, public ::testing::WithParamInterface<DanteCase> {};

TEST_P(DanteTest, Connects) {
    Proxy proxy;
    StartDante(proxy);
    ASSERT_TRUE(proxy.ready) << "danted did not start: " << proxy.Log();
    layer.SetProxy(GetParam().type, "127.0.0.1", proxy.port);
    ConnectToEcho();
    ExpectTunnel();
}

// BIND is answered in two steps. The first reply names the address where the proxy listens, and
// the owner learns it as a listening report; the second comes when a host connects there, and the
// owner learns it as an accept event. From then on the client's own connection to the proxy
// carries the data.
TEST_P(DanteTest, BindsAListeningPortAndAcceptsThePeer) {
    Proxy proxy;
    StartDante(proxy);
    ASSERT_TRUE(proxy.ready) << "danted did not start: " << proxy.Log();
    layer.SetProxy(GetParam().type, "127.0.0.1", proxy.port);
    ASSERT_TRUE(client.AddLayer(&layer));
    ASSERT_TRUE(client.Create());
    // The value of Listen names the host that will connect to the proxy's port.
    ASSERT_TRUE(client.Listen(static_cast<int>(Loopback())));
    // A report also ends the wait, so a refusal shows up at once with its text instead of as a
    // timeout.
    ASSERT_TRUE(PumpUntil([&] { return !client.listening.empty() || !client.reports.empty(); }))
        << "no listening address";
    ASSERT_EQ(client.listening.size(), 1u) << client.reports.front().text;
    ProxyListenAddress bound = client.listening.front();
    EXPECT_EQ(bound.address, Loopback());
    EXPECT_NE(bound.port, 0);
    // The handshake is still running: the owner can neither send nor receive.
    EXPECT_EQ(client.Send("x", 1), SOCKET_ERROR);
    EXPECT_EQ(client.GetLastError(), WSAEWOULDBLOCK);

    // This second client has no layer and goes straight to the port the proxy opened.
    ProxyClient peer;
    ASSERT_TRUE(peer.Create());
    // The reported port is in network byte order, while Connect takes host order. Port 8080 is
    // stored as the bytes 1F 90, which ntohs turns back into the number.
    if (!peer.Connect(bound.address, ntohs(bound.port))) {
        ASSERT_EQ(peer.GetLastError(), WSAEWOULDBLOCK);
    }
    ASSERT_TRUE(PumpUntil([&] { return !client.acceptErrors.empty(); })) << "no accept event";
    EXPECT_EQ(client.acceptErrors, std::vector<int>{0});
    // An incoming connection counts as an accept, so the owner must see no connect event for it.
    EXPECT_TRUE(client.connectErrors.empty());

    // The accepted connection is the client's own socket; its peer is the connecting host.
    sockaddr_in from{};
    int length = sizeof(from);
    CAsyncEventSocket unused;
    EXPECT_TRUE(client.Accept(unused, reinterpret_cast<sockaddr*>(&from), &length));
    EXPECT_EQ(unused.GetSocketHandle(), INVALID_SOCKET);
    EXPECT_EQ(from.sin_addr.s_addr, Loopback());
    // Both ports are in network order and compare directly. Equality proves that the address
    // handed out by Accept is that of this very peer, and not the proxy's own.
    sockaddr_in peerSide{};
    int peerLength = sizeof(peerSide);
    ASSERT_TRUE(peer.GetSockName(reinterpret_cast<sockaddr*>(&peerSide), &peerLength));
    EXPECT_EQ(from.sin_port, peerSide.sin_port);

    ASSERT_TRUE(PumpUntil([&] { return peer.Connected(); }));
    ASSERT_EQ(peer.Send("to the listener", 15), 15);
    EXPECT_TRUE(PumpUntil([&] { return client.received == "to the listener"; })) << client.received;
    ASSERT_EQ(client.Send("and back", 8), 8);
    EXPECT_TRUE(PumpUntil([&] { return peer.received == "and back"; })) << peer.received;
}

INSTANTIATE_TEST_SUITE_P(Dante, DanteTest,
                         ::testing::Values(DanteCase{"Socks4", PROXYTYPE_SOCKS4},
                                           DanteCase{"Socks5", PROXYTYPE_SOCKS5}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- tinyproxy: HTTP CONNECT -----------------------------------------------------------------

void StartTinyproxy(Proxy& proxy, unsigned short connectPort, const std::string& user,
                    const std::string& password) {
    // ConnectPort limits CONNECT to the listed port, so the echo server's port must be known
    // before tinyproxy starts; a tunnel to another port would be refused.
    std::string conf =
        proxy.dir.Write("tinyproxy.conf", "Port " + std::to_string(proxy.port) +
                                              "\nListen 127.0.0.1\nTimeout 60\nMaxClients 20\n"
                                              "LogLevel Info\nAllow 127.0.0.1\nConnectPort " +
                                              std::to_string(connectPort) + "\nBasicAuth " + user +
                                              " " + password + "\n");
    proxy.Start({"tinyproxy", "-d", "-c", conf});
}

// The same user and password go into the proxy's configuration and, in the tunnel test, to the
// layer.
struct HttpCase {
    const char* name;
    int type;
    const char* user;
    const char* password;
};

class TinyproxyTest : public ProxyHandshakeTest, public ::testing::WithParamInterface<HttpCase> {};

TEST_P(TinyproxyTest, AsksForCredentialsWithout) {
    Proxy proxy;
    StartTinyproxy(proxy, echo.port, GetParam().user, GetParam().password);
    ASSERT_TRUE(proxy.ready) << "tinyproxy did not start: " << proxy.Log();
    // The type comes from the case but the credentials are left out on purpose, so the proxy's
    // demand for them is what ends the connect.
    layer.SetProxy(GetParam().type, "127.0.0.1", proxy.port);
    ConnectToEcho();
    ExpectRefused(PROXYERROR_AUTHREQUIRED);
}

TEST_P(TinyproxyTest, TunnelsWithCredentials) {
    Proxy proxy;
    StartTinyproxy(proxy, echo.port, GetParam().user, GetParam().password);
    ASSERT_TRUE(proxy.ready) << "tinyproxy did not start: " << proxy.Log();
    layer.SetProxy(GetParam().type, "127.0.0.1", proxy.port, GetParam().user, GetParam().password);
    ConnectToEcho();
    ExpectTunnel();
}

// Long credentials encode to more than 72 characters, where the stand-alone encoder breaks its
// line; the header must stay on one line.
INSTANTIATE_TEST_SUITE_P(Tinyproxy, TinyproxyTest,
                         ::testing::Values(HttpCase{"Http10", PROXYTYPE_HTTP10, "fleet", "s3cret"},
                                           HttpCase{"Http11", PROXYTYPE_HTTP11, "fleet", "s3cret"},
                                           HttpCase{"Http11LongCredentials", PROXYTYPE_HTTP11,
                                                    "fleet-operator-with-a-long-account-name",
                                                    "and-a-password-that-is-longer-than-most"}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- scripted proxies ------------------------------------------------------------------------

TEST_F(ProxyHandshakeTest, Socks4aSendsANameItCannotResolve) {
    // The name is refused by the local lookup, so the request must carry it as text. The scripted
    // proxy is used because it shows the exact bytes that were sent.
    Peer proxy("socks4a");
    ASSERT_NE(proxy.port, 0) << "the SOCKS4A stand-in did not start";
    layer.SetProxy(PROXYTYPE_SOCKS4A, "127.0.0.1", proxy.port);
    NoLocalNames names;
    ConnectThrough("echo.test", echo.port);
    std::string request = proxy.NextRequest();
    std::string expected = std::string("\x04\x01", 2) + char(echo.port >> 8) +
                           char(echo.port & 0xFF) + std::string("\0\0\0\x01\0", 5) + "echo.test" +
                           std::string(1, '\0');
    EXPECT_EQ(request, expected);
    ExpectTunnel();
}

TEST_F(ProxyHandshakeTest, Socks4RefusesANameItCannotResolveAtOnce) {
    // Nothing needs to listen on 1080: plain SOCKS4 carries only an IPv4 address, so an unresolved
    // name fails inside Connect itself.
    layer.SetProxy(PROXYTYPE_SOCKS4, "127.0.0.1", 1080);
    NoLocalNames names;
    ASSERT_TRUE(client.AddLayer(&layer));
    ASSERT_TRUE(client.Create());
    EXPECT_FALSE(client.Connect("echo.test", echo.port));
    EXPECT_EQ(client.GetLastError(), WSAEINVAL);
    ASSERT_EQ(client.reports.size(), 1u);
    EXPECT_EQ(client.reports[0].code, PROXYERROR_CANTRESOLVEHOST);
}

// Replies whose bound address is not IPv4 are read by their address type, so the target's
// first bytes, which follow in the same write, reach the owner intact.
TEST_F(ProxyHandshakeTest, Socks5RepliesAreReadByAddressType) {
    // Reading a fixed 10 bytes, the IPv4 size, would be wrong for both modes. An IPv6 reply has 22
    // bytes, so 12 bytes of it would reach the owner ahead of the greeting.
    for (const char* mode : {"socks5-domain", "socks5-ipv6"}) {
        SCOPED_TRACE(mode);
        Peer greeter("echo", "HELLO from the target\n");
        ASSERT_NE(greeter.port, 0);
        Peer proxy(mode);
        ASSERT_NE(proxy.port, 0) << "the SOCKS5 stand-in did not start";
        // Each round needs a new layer and client, since the fixture's pair serves one connection.
        // The layer is declared first so that it outlives the client.
        CProxyHandshakeLayer socks5;
        ProxyClient owner;
        socks5.SetProxy(PROXYTYPE_SOCKS5, "127.0.0.1", proxy.port);
        ASSERT_TRUE(owner.AddLayer(&socks5));
        ASSERT_TRUE(owner.Create());
        // The result is ignored, because an immediate and a pending connect both end in the event
        // awaited next.
        owner.Connect("127.0.0.1", greeter.port);
        ASSERT_TRUE(PumpUntil([&] { return owner.Connected(); }));
        ASSERT_EQ(owner.connectErrors, std::vector<int>{0});
        EXPECT_TRUE(PumpUntil([&] { return owner.received == "HELLO from the target\n"; }))
            << owner.received;
        EXPECT_TRUE(owner.Exchange("echo\n", "echo\n"));
    }
}

TEST_F(ProxyHandshakeTest, Socks5MethodTwoWithoutCredentialsIsRefused) {
    // This proxy chooses method 2, user and password, although the client did not offer it.
    Peer proxy("socks5-method2");
    ASSERT_NE(proxy.port, 0) << "the SOCKS5 stand-in did not start";
    layer.SetProxy(PROXYTYPE_SOCKS5, "127.0.0.1", proxy.port);
    ConnectToEcho();
    // Version 5, one method, method 0. The length 3 is needed, as the string ends in a zero byte.
    EXPECT_EQ(proxy.NextRequest(), std::string("\x05\x01\x00", 3));
    ExpectRefused(PROXYERROR_AUTHNOLOGON);
}

TEST_F(ProxyHandshakeTest, BytesBehindTheHttpReplyHeaderReachTheOwner) {
    Peer greeter("echo", "HELLO from the target\n");
    ASSERT_NE(greeter.port, 0);
    Peer proxy("http-trailing");
    ASSERT_NE(proxy.port, 0) << "the HTTP stand-in did not start";
    layer.SetProxy(PROXYTYPE_HTTP11, "127.0.0.1", proxy.port);
    ConnectThrough("127.0.0.1", greeter.port);
    // The target's greeting may arrive in the same read as the proxy's reply. The layer must hand
    // up what follows the empty line and neither drop it nor count it as header.
    ASSERT_EQ(client.connectErrors, std::vector<int>{0});
    EXPECT_TRUE(PumpUntil([&] { return client.received == "HELLO from the target\n"; }))
        << client.received;
    EXPECT_TRUE(client.Exchange("more\n", "more\n"));
}

TEST_F(ProxyHandshakeTest, HttpRequestCarriesCredentialsOnOneLine) {
    // 60 + 1 + 60 = 121 bytes encode to 41 groups of 4, or 164 characters, well past the 72 where
    // the other encoder puts its line break.
    std::string user(60, 'u'), password(60, 'p');
    Peer proxy("http-reply", "485454502f312e3120323030204f4b0d0a0d0a"); // HTTP/1.1 200 OK
    ASSERT_NE(proxy.port, 0) << "the HTTP stand-in did not start";
    layer.SetProxy(PROXYTYPE_HTTP11, "127.0.0.1", proxy.port, user.c_str(), password.c_str());
    NoLocalNames names;
    // No such target has to exist: local lookup fails, so the name goes into the request, and the
    // scripted proxy sends its fixed reply.
    ConnectThrough("target.example", 8443);
    std::string plain = user + ":" + password;
    std::string encoded = CBase64Coding::EncodeLine(plain.data(), plain.size());
    // The whole request is compared, so the order of the header lines, the port in the Host line
    // and the presence of both credential headers are all fixed by this test.
    EXPECT_EQ(proxy.NextRequest(), "CONNECT target.example:8443 HTTP/1.1\r\n"
                                   "Host: target.example:8443\r\n"
                                   "Authorization: Basic " +
                                       encoded +
                                       "\r\n"
                                       "Proxy-Authorization: Basic " +
                                       encoded + "\r\n\r\n");
    EXPECT_EQ(encoded.find('\r'), std::string::npos);
    EXPECT_EQ(client.connectErrors, std::vector<int>{0});
}

// Replies travel to the script as a command line argument, and hex keeps control characters
// intact: "H" becomes "48". The loop variable is unsigned because a negative char would give a
// negative index into the digits.
std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

// `reply` is the raw answer the proxy sends; `code` and `text` are what the first report must
// hold.
struct BadReplyCase {
    const char* name;
    std::string reply;
    int code;
    std::string text;
};

class HttpBadReplyTest : public ProxyHandshakeTest,
                         public ::testing::WithParamInterface<BadReplyCase> {};

TEST_P(HttpBadReplyTest, EndsTheConnectWithAReport) {
    Peer proxy("http-reply", Hex(GetParam().reply));
    ASSERT_NE(proxy.port, 0) << "the HTTP stand-in did not start";
    layer.SetProxy(PROXYTYPE_HTTP10, "127.0.0.1", proxy.port);
    ConnectToEcho();
    ExpectRefused(GetParam().code);
    EXPECT_EQ(client.reports.front().text, GetParam().text);
    // After a refusal the socket must not carry the owner's data, even though the proxy was
    // reached.
    EXPECT_EQ(client.Send("x", 1), SOCKET_ERROR);
}

// The expected text depends on how far the reply can be read. An answer that starts as HTTP is
// reported by its first line, even when the status is missing or not a number. Other answers and
// oversized headers get a fixed text, and 407 has its own code with an empty text. HeaderTooLong
// passes the 4096-byte limit with its 4100 filler characters alone.
INSTANTIATE_TEST_SUITE_P(
    Replies, HttpBadReplyTest,
    ::testing::Values(
        BadReplyCase{"Forbidden", "HTTP/1.0 403 Forbidden\r\nX: y\r\n\r\n",
                     PROXYERROR_REQUESTFAILED, "HTTP/1.0 403 Forbidden"},
        BadReplyCase{"StatusNotANumber", "HTTP/1.1 abc\r\n\r\n", PROXYERROR_REQUESTFAILED,
                     "HTTP/1.1 abc"},
        BadReplyCase{"NoStatus", "HTTP/1.1\r\n\r\n", PROXYERROR_REQUESTFAILED, "HTTP/1.1"},
        BadReplyCase{"NotHttp", "SSH-2.0-x\r\n\r\n", PROXYERROR_REQUESTFAILED,
                     "Invalid HTTP response"},
        BadReplyCase{"AuthenticationRequired", "HTTP/1.1 407 Proxy Auth\r\n\r\n",
                     PROXYERROR_AUTHREQUIRED, ""},
        BadReplyCase{
            "HeaderTooLong", "HTTP/1.1 200 OK\r\nX-Filler: " + std::string(4100, 'f') + "\r\n\r\n",
            PROXYERROR_REQUESTFAILED, "Invalid HTTP response - Header size exceeds limit"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProxyHandshakeTest, HttpHeaderOfExactlyTheLimitIsAccepted) {
    std::string head = "HTTP/1.1 200 OK\r\nX-Filler: ";
    std::string reply = head + std::string(4096 - head.size() - 4, 'f') + "\r\n\r\n";
    ASSERT_EQ(reply.size(), 4096u);
    Peer proxy("http-reply", Hex(reply));
    ASSERT_NE(proxy.port, 0) << "the HTTP stand-in did not start";
    layer.SetProxy(PROXYTYPE_HTTP10, "127.0.0.1", proxy.port);
    ConnectToEcho();
    EXPECT_EQ(client.connectErrors, std::vector<int>{0});
}

TEST_F(ProxyHandshakeTest, AProxyThatClosesDuringTheHandshakeEndsTheConnect) {
    Peer proxy("close-early");
    ASSERT_NE(proxy.port, 0) << "the stand-in did not start";
    layer.SetProxy(PROXYTYPE_SOCKS5, "127.0.0.1", proxy.port);
    ConnectToEcho();
    // A connection lost during the handshake is reported like a refused request, not like a proxy
    // that could not be reached.
    ExpectRefused(PROXYERROR_REQUESTFAILED);
}

TEST_F(ProxyHandshakeTest, AProxyThatIsNotThereReportsConnectionFailed) {
    // The port is picked but no proxy is started on it, so the connection attempt is refused.
    layer.SetProxy(PROXYTYPE_SOCKS5, "127.0.0.1", FreePort());
    ConnectToEcho();
    ASSERT_EQ(client.connectErrors.size(), 1u);
    // ExpectRefused does not fit here: the owner gets the socket's own error instead of
    // WSAECONNABORTED, and the report repeats it in its `error` field.
    EXPECT_EQ(client.connectErrors[0], WSAECONNREFUSED);
    ASSERT_EQ(client.reports.size(), 1u);
    EXPECT_EQ(client.reports[0].code, PROXYERROR_NOCONN);
    EXPECT_EQ(client.reports[0].error, WSAECONNREFUSED);
}

TEST_F(ProxyHandshakeTest, WithoutProxyTypeTheLayerPassesThrough) {
    // With this type no handshake is run: the echo server is reached directly and no report may
    // appear.
    layer.SetProxy(PROXYTYPE_NOPROXY);
    ConnectToEcho();
    ASSERT_EQ(client.connectErrors, std::vector<int>{0});
    EXPECT_EQ(layer.GetLayerState(), LAYER_CONNECTED);
    EXPECT_TRUE(client.Exchange("straight\n", "straight\n"));
    EXPECT_TRUE(client.reports.empty());
}

} // namespace
