/*
 * Runs a proxy handshake as a small state machine driven by socket events. Connect and Listen
 * record the target and the operation and dial the proxy; OnConnect then sends the first request,
 * and OnReceive passes each reply to the reader for the proxy type. m_operation says whether a
 * handshake is running and which event the owner is owed, while m_operationState counts the steps,
 * with 0 meaning that no request has gone out. Succeed, Abort and Fail end the handshake and clear
 * both, after which Send and Receive work on the connection below.
 */
#include "sdk/client/CProxyHandshakeLayer.h"

#include "sdk/client/CAsyncEventSocket.h"
#include "sdk/client/CBase64Coding.h"
#include "sdk/client/ProxyReplyParsing.h"

#include <algorithm>
#include <cstring>
#include <string.h> // explicit_bzero

namespace {

constexpr size_t kMaxHostName = 255;
constexpr size_t kMaxSocks5Credential = 255;
// At this limit the Base64 text is 684 characters. Even sent twice, with a 255-byte host name also
// appearing twice, the request stays near 2000 bytes and so under kMaxRequest.
constexpr size_t kMaxHttpCredentials = 511; // "user:password"
constexpr size_t kMaxHttpHeader = 4096;
constexpr size_t kMaxRequest = 4096;

// Overwrites the characters before dropping them, so no copy of a secret stays in memory.
void Wipe(std::string& text) {
    if (!text.empty())
        explicit_bzero(text.data(), text.size());
    text.clear();
    text.shrink_to_fit();
}

void Wipe(std::vector<unsigned char>& bytes) {
    if (!bytes.empty())
        explicit_bzero(bytes.data(), bytes.size());
    bytes.clear();
}

} // namespace

CProxyHandshakeLayer::~CProxyHandshakeLayer() {
    Wipe(m_settings.user);
    Wipe(m_settings.password);
}

void CProxyHandshakeLayer::SetProxy(int type) {
    m_settings.type = type;
}

// useCredentials alone decides whether a user name and password are offered, so this overload
// selects an anonymous login by clearing it.
void CProxyHandshakeLayer::SetProxy(int type, const char* host, int port) {
    m_settings.type = type;
    m_settings.host = host ? host : "";
    m_settings.port = port;
    m_settings.useCredentials = false;
}

void CProxyHandshakeLayer::SetProxy(int type, const char* host, int port, const char* user,
                                    const char* password) {
    SetProxy(type, host, port);
    // The old values are overwritten first, because a plain assignment could leave their
    // characters behind in a released or longer buffer.
    Wipe(m_settings.user);
    Wipe(m_settings.password);
    m_settings.user = user ? user : "";
    m_settings.password = password ? password : "";
    // Must come after the three-argument SetProxy, which clears the flag.
    m_settings.useCredentials = true;
}

// Leaves the settings, the peer and m_early as they are; callers that end a handshake without
// success clear m_early themselves.
void CProxyHandshakeLayer::Reset() {
    m_operation = kNone;
    m_operationState = 0;
}

// m_early is deliberately not among the buffers dropped here: Succeed calls this after ReceiveHttp
// has stored the owner's first bytes there.
void CProxyHandshakeLayer::ClearBuffer() {
    Wipe(m_reply);
    m_reply.shrink_to_fit();
    m_header.clear();
    m_header.shrink_to_fit();
}

bool CProxyHandshakeLayer::SetPeerAddress(uint32_t address) {
    if (GetLayerState() != LAYER_NOSOCKET && GetLayerState() != LAYER_UNCONNECTED)
        return false;
    m_peerAddress = address;
    return true;
}

void CProxyHandshakeLayer::Report(int code, int error, const char* text) {
    DoLayerCallback(LAYERCALLBACK_LAYERSPECIFIC, code, static_cast<WPARAM>(error),
                    reinterpret_cast<LPARAM>(text));
}

// Reads m_operation to choose the event, so it has to run before Reset; afterwards a failed BIND
// would be announced as a connect event.
void CProxyHandshakeLayer::OperationEvent(int error) {
    TriggerEvent(m_operation == kListen ? FD_ACCEPT : FD_CONNECT, error, true);
}

// The report goes first, so the owner knows the reason when the event arrives. The buffers are
// cleared last, and callers must return at once, because m_reply and m_header are empty
// afterwards.
void CProxyHandshakeLayer::Abort(int code, const char* text) {
    Report(code, 0, text);
    OperationEvent(WSAECONNABORTED);
    Reset();
    ClearBuffer();
    m_early.clear();
}

void CProxyHandshakeLayer::Fail(int error) {
    Report(PROXYERROR_REQUESTFAILED, error, nullptr);
    OperationEvent(error);
    Reset();
    ClearBuffer();
    m_early.clear();
}

// The operation is saved and then reset before the events, since Send and Receive refuse to work
// while it is set. The read event also matters when the socket has nothing new: bytes waiting in
// m_early would otherwise go unannounced.
void CProxyHandshakeLayer::Succeed() {
    int operation = m_operation;
    Reset();
    ClearBuffer();
    TriggerEvent(operation == kListen ? FD_ACCEPT : FD_CONNECT, 0, true);
    TriggerEvent(FD_READ, 0, true);
    TriggerEvent(FD_WRITE, 0, true);
}

// The HTTP limit counts the colon: a user name of 300 bytes with a password of 210 makes 511 and
// passes, while a password of 211 is refused. SOCKS5 measures the two separately, because each is
// sent behind a one-byte length.
bool CProxyHandshakeLayer::CheckRequestLimits(const char* host) {
    const char* problem = nullptr;
    if (host && std::strlen(host) > kMaxHostName)
        problem = "Host name too long";
    else if (m_settings.useCredentials && m_settings.type == PROXYTYPE_SOCKS5 &&
             (m_settings.user.size() > kMaxSocks5Credential ||
              m_settings.password.size() > kMaxSocks5Credential))
        problem = "Proxy credentials too long";
    else if (m_settings.useCredentials && IsHttp() &&
             m_settings.user.size() + 1 + m_settings.password.size() > kMaxHttpCredentials)
        problem = "Proxy credentials too long";
    if (!problem)
        return true;
    Report(PROXYERROR_REQUESTFAILED, WSAEINVAL, problem);
    // Set after Report, because the owner's callback may itself change the last error.
    WSASetLastError(WSAEINVAL);
    return false;
}

// A pending connection also returns false, with WSAEWOULDBLOCK and no report, so callers must look
// at the last error before treating false as a failure. The error is saved and put back because
// Report runs the owner's code in between.
bool CProxyHandshakeLayer::ConnectToProxy() {
    if (ConnectNext(m_settings.host.c_str(), static_cast<unsigned>(m_settings.port)))
        return true;
    int error = WSAGetLastError();
    if (error != WSAEWOULDBLOCK)
        Report(PROXYERROR_NOCONN, error, nullptr);
    WSASetLastError(error);
    return false;
}

bool CProxyHandshakeLayer::Connect(const sockaddr* address, int length) {
    if (m_settings.type == PROXYTYPE_NOPROXY)
        return ConnectNext(address, length);
    if (!address || length < static_cast<int>(sizeof(sockaddr_in)) ||
        address->sa_family != AF_INET) {
        WSASetLastError(WSAEINVAL);
        return false;
    }
    if (!CheckRequestLimits(nullptr))
        return false;
    sockaddr_in target;
    std::memcpy(&target, address, sizeof(target));
    m_peerAddress = target.sin_addr.s_addr;
    m_peerPort = target.sin_port;
    m_peerHost.clear();
    // Set before dialling so that the events of this connection are taken as part of a handshake;
    // a failure other than WSAEWOULDBLOCK takes it back below.
    m_operation = kConnect;
    if (ConnectToProxy())
        return true;
    if (WSAGetLastError() != WSAEWOULDBLOCK)
        Reset();
    return false;
}

bool CProxyHandshakeLayer::Connect(const char* host, unsigned port) {
    if (m_settings.type == PROXYTYPE_NOPROXY)
        return ConnectNext(host, port);
    if (!host || !*host) {
        WSASetLastError(WSAEINVAL);
        return false;
    }
    if (!CheckRequestLimits(host))
        return false;
    uint32_t address = 0;
    if (ResolveHost(host, address)) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<u_short>(port));
        a.sin_addr.s_addr = address;
        // The address overload clears m_peerHost, so the name can only be stored after it returns.
        // BuildFirstRequest then puts the name into an HTTP CONNECT, while the SOCKS requests use
        // the resolved address.
        bool result = Connect(reinterpret_cast<const sockaddr*>(&a), sizeof(a));
        if (result || WSAGetLastError() == WSAEWOULDBLOCK)
            m_peerHost = host;
        return result;
    }
    // A SOCKS4 request has room for an IPv4 address only, so an unresolved name cannot be passed
    // on.
    if (m_settings.type == PROXYTYPE_SOCKS4) {
        Report(PROXYERROR_CANTRESOLVEHOST, 0, nullptr);
        WSASetLastError(WSAEINVAL);
        return false;
    }
    // The proxy resolves the name.
    if (!ConnectToProxy() && WSAGetLastError() != WSAEWOULDBLOCK)
        return false;
    m_peerPort = htons(static_cast<u_short>(port));
    // Address 0 marks a target known only by name; BuildFirstRequest and SendSocks5Request then
    // send m_peerHost instead.
    m_peerAddress = 0;
    m_peerHost = host;
    m_operation = kConnect;
    // Also returned while the connection to the proxy is still pending; the outcome reaches the
    // owner as an event.
    return true;
}

bool CProxyHandshakeLayer::Listen(int value) {
    if (m_settings.type == PROXYTYPE_NOPROXY)
        return ListenNext(value);
    if (IsHttp()) {
        WSASetLastError(WSAEOPNOTSUPP);
        return false;
    }
    if (!CheckRequestLimits(nullptr))
        return false;
    if (!ConnectToProxy() && WSAGetLastError() != WSAEWOULDBLOCK)
        return false;
    // The port is not known before the proxy's second reply, and until SetAcceptedPeer stores one,
    // GetPeerName answers WSAENOTCONN.
    m_peerPort = 0;
    m_peerAddress = static_cast<uint32_t>(value);
    m_peerHost.clear();
    m_operation = kListen;
    return true;
}

bool CProxyHandshakeLayer::GetPeerName(sockaddr* address, int* length) {
    if (m_settings.type == PROXYTYPE_NOPROXY)
        return GetPeerNameNext(address, length);
    if (GetLayerState() == LAYER_NOSOCKET) {
        WSASetLastError(WSAENOTSOCK);
        return false;
    }
    // A name resolved by the proxy leaves m_peerAddress at 0, so such a connection has no peer
    // address to give and ends here although it is connected.
    if (GetLayerState() != LAYER_CONNECTED || m_peerAddress == 0 || m_peerPort == 0) {
        WSASetLastError(WSAENOTCONN);
        return false;
    }
    if (!address || !length || *length < static_cast<int>(sizeof(sockaddr_in))) {
        WSASetLastError(WSAEFAULT);
        return false;
    }
    // The layer below fills in the proxy's address, including the family and length; only the port
    // and IP address are then replaced with the target's.
    if (!GetPeerNameNext(address, length))
        return false;
    auto* in = reinterpret_cast<sockaddr_in*>(address);
    in->sin_port = m_peerPort;
    in->sin_addr.s_addr = m_peerAddress;
    return true;
}

bool CProxyHandshakeLayer::GetPeerName(std::string& address, unsigned& port) {
    if (m_settings.type == PROXYTYPE_NOPROXY)
        return GetPeerNameNext(address, port);
    sockaddr_in a{};
    int length = sizeof(a);
    if (!GetPeerName(reinterpret_cast<sockaddr*>(&a), &length))
        return false;
    address = FormatDottedIp(m_peerAddress);
    port = ntohs(m_peerPort);
    return true;
}

bool CProxyHandshakeLayer::Accept(CAsyncEventSocket& target, sockaddr* address, int* length) {
    if (m_settings.type == PROXYTYPE_NOPROXY)
        return AcceptNext(target, address, length);
    // The accepted connection is this layer's own socket; the target is not touched.
    if (address && length)
        GetPeerName(address, length);
    return true;
}

// The proxy type survives but host and credentials do not, so SetProxy must be called again before
// another connection through a proxy.
void CProxyHandshakeLayer::Close() {
    Wipe(m_settings.host);
    Wipe(m_settings.user);
    Wipe(m_settings.password);
    m_peerHost.clear();
    ClearBuffer();
    Reset();
    m_early.clear();
    CloseNext();
}

int CProxyHandshakeLayer::Receive(void* buffer, int length, int flags) {
    if (m_operation != kNone) {
        WSASetLastError(WSAEWOULDBLOCK);
        return SOCKET_ERROR;
    }
    if (m_early.empty() || length <= 0)
        return ReceiveNext(buffer, length, flags);
    // Early bytes are returned alone, without topping up from the socket. With 10 waiting and a
    // length of 4, the caller gets 4, 6 stay, and another read event is raised; with MSG_PEEK all
    // 10 stay.
    size_t n = std::min(m_early.size(), static_cast<size_t>(length));
    std::memcpy(buffer, m_early.data(), n);
    if (!(flags & MSG_PEEK))
        m_early.erase(0, n);
    if (!m_early.empty())
        TriggerEvent(FD_READ, 0, true); // the rest is read on the next event
    return static_cast<int>(n);
}

int CProxyHandshakeLayer::Send(const void* data, int length, int flags) {
    if (m_operation != kNone) {
        WSASetLastError(WSAEWOULDBLOCK);
        return SOCKET_ERROR;
    }
    return SendNext(data, length, flags);
}

void CProxyHandshakeLayer::OnAccept(int error) {
    TriggerEvent(FD_ACCEPT, error, true);
}

void CProxyHandshakeLayer::OnSend(int error) {
    // The owner cannot write before its connect (or accept) event; that event is followed by a
    // write event of its own.
    if (m_settings.type != PROXYTYPE_NOPROXY && m_operation != kNone && error == 0)
        return;
    TriggerEvent(FD_WRITE, error, true);
}

void CProxyHandshakeLayer::OnClose(int error) {
    // A close during the handshake becomes a failed connect or accept event, because the owner has
    // not yet been told of any connection that could close. A clean close has error 0 and is
    // reported as WSAECONNABORTED, so that it cannot pass for success.
    if (m_settings.type != PROXYTYPE_NOPROXY && m_operation != kNone) {
        // The proxy ended the connection before the handshake was through.
        Report(PROXYERROR_REQUESTFAILED, error ? error : WSAECONNABORTED,
               "Proxy closed the connection");
        OperationEvent(error ? error : WSAECONNABORTED);
        Reset();
        ClearBuffer();
        m_early.clear();
        return;
    }
    TriggerEvent(FD_CLOSE, error, true);
}

// Builds the message that opens the handshake; for SOCKS4 and HTTP it is the whole request, for
// SOCKS5 only the list of login methods. False means that the target cannot be expressed or the
// text is too long, and OnConnect then aborts.
bool CProxyHandshakeLayer::BuildFirstRequest(std::string& request) const {
    const int command = m_operation == kListen ? 2 : 1;
    request.clear();
    switch (m_settings.type) {
    case PROXYTYPE_SOCKS4:
    case PROXYTYPE_SOCKS4A: {
        char head[8] = {4, static_cast<char>(command)};
        // Port and address are already in network byte order and are copied as they stand.
        std::memcpy(head + 2, &m_peerPort, 2);
        if (m_peerAddress != 0 || m_operation == kListen) {
            std::memcpy(head + 4, &m_peerAddress, 4);
            request.assign(head, 8);
            request += '\0'; // empty user id
            return true;
        }
        if (m_settings.type == PROXYTYPE_SOCKS4 || m_peerHost.empty())
            return false;
        head[7] = 1; // 0.0.0.1: the name follows the user id
        request.assign(head, 8);
        request += '\0';
        request += m_peerHost;
        request += '\0';
        return true;
    }
    case PROXYTYPE_SOCKS5:
        // The lengths are given explicitly because the last byte is a NUL, at which a plain C
        // string would end. With credentials two methods are offered, 2 (user name and password)
        // and 0 (no login); otherwise only 0.
        request = m_settings.useCredentials ? std::string("\x05\x02\x02\x00", 4)
                                            : std::string("\x05\x01\x00", 3);
        return true;
    case PROXYTYPE_HTTP10:
    case PROXYTYPE_HTTP11: {
        std::string host = m_peerHost.empty() ? FormatDottedIp(m_peerAddress) : m_peerHost;
        std::string target = host + ":" + std::to_string(ntohs(m_peerPort));
        request.reserve(kMaxRequest);
        request = "CONNECT " + target +
                  (m_settings.type == PROXYTYPE_HTTP11 ? " HTTP/1.1\r\nHost: " + target + "\r\n"
                                                       : std::string(" HTTP/1.0\r\n"));
        if (m_settings.useCredentials) {
            std::string plain;
            // Reserved in full so that appending does not reallocate and leave part of the
            // credentials in a buffer that Wipe cannot reach.
            plain.reserve(m_settings.user.size() + 1 + m_settings.password.size());
            plain += m_settings.user;
            plain += ':';
            plain += m_settings.password;
            // One line: a line break inside a header field would end the field.
            std::string encoded = CBase64Coding::EncodeLine(plain.data(), plain.size());
            Wipe(plain);
            request += "Authorization: Basic ";
            request += encoded;
            request += "\r\nProxy-Authorization: Basic ";
            request += encoded;
            request += "\r\n";
            Wipe(encoded);
        }
        request += "\r\n";
        return request.size() <= kMaxRequest;
    }
    default:
        return false;
    }
}

// There is no queue for the unsent rest, so a partial send counts as a failure. On false, Fail has
// already told the owner and reset the state, and the caller must not set a new step.
bool CProxyHandshakeLayer::SendRequest(const std::string& request) {
    int sent = SendNext(request.data(), static_cast<int>(request.size()));
    if (sent == static_cast<int>(request.size()))
        return true;
    int error = sent == SOCKET_ERROR ? WSAGetLastError() : WSAECONNABORTED;
    if (error == WSAEWOULDBLOCK && m_operation == kConnect)
        error = WSAECONNABORTED;
    Fail(error);
    return false;
}

void CProxyHandshakeLayer::OnConnect(int error) {
    if (m_settings.type == PROXYTYPE_NOPROXY) {
        TriggerEvent(FD_CONNECT, error, true);
        return;
    }
    if (m_operation == kNone)
        return;
    if (error) {
        Report(PROXYERROR_NOCONN, error, nullptr);
        OperationEvent(error);
        Reset();
        ClearBuffer();
        return;
    }
    // A request is already out; a repeated connect event must not send it again in the middle of
    // the handshake.
    if (m_operationState != 0)
        return;
    ClearBuffer();
    m_early.clear();
    std::string request;
    if (!BuildFirstRequest(request)) {
        Wipe(request);
        Abort(PROXYERROR_REQUESTFAILED, "Proxy request too long");
        return;
    }
    bool sent = SendRequest(request);
    Wipe(request);
    // Only after a full send: Fail has put the state back to 0, and setting 1 here would leave a
    // step without an operation.
    if (sent)
        m_operationState = 1;
}

void CProxyHandshakeLayer::OnReceive(int error) {
    if (m_settings.type == PROXYTYPE_NOPROXY || m_operation == kNone) {
        TriggerEvent(FD_READ, error, true);
        return;
    }
    if (error)
        TriggerEvent(FD_READ, error, true);
    if (m_operationState == 0)
        return;
    switch (m_settings.type) {
    case PROXYTYPE_SOCKS4:
    case PROXYTYPE_SOCKS4A:
        ReceiveSocks4();
        break;
    case PROXYTYPE_SOCKS5:
        ReceiveSocks5();
        break;
    default:
        ReceiveHttp();
        break;
    }
}

// Asks the socket for no more than the missing bytes, so data behind a SOCKS reply stays there for
// the owner. With 3 of 8 bytes present it requests 5; what arrives is kept in m_reply across read
// events. After kFailed the buffer is already cleared.
CProxyHandshakeLayer::Collected CProxyHandshakeLayer::Collect(size_t needed) {
    while (m_reply.size() < needed) {
        unsigned char buffer[512];
        size_t want = std::min(needed - m_reply.size(), sizeof(buffer));
        int n = ReceiveNext(buffer, static_cast<int>(want));
        if (n == SOCKET_ERROR) {
            int error = WSAGetLastError();
            if (error == WSAEWOULDBLOCK)
                return Collected::kWait;
            Fail(error);
            return Collected::kFailed;
        }
        if (n == 0)
            return Collected::kWait; // the end of the stream comes as a close event
        m_reply.insert(m_reply.end(), buffer, buffer + n);
    }
    return Collected::kDone;
}

// A reply without a usable address or port leaves the values stored by Listen.
void CProxyHandshakeLayer::SetAcceptedPeer(uint32_t address, uint16_t port) {
    if (address != 0 && port != 0) {
        m_peerAddress = address;
        m_peerPort = port;
    }
}

// Every reply has 8 bytes: a zero, the result code (90 means granted), the port and the address. A
// connect is finished after one reply, while a BIND gets a second one when the remote host has
// connected.
void CProxyHandshakeLayer::ReceiveSocks4() {
    if (Collect(8) != Collected::kDone)
        return;
    const unsigned char* b = m_reply.data();
    if (b[0] != 0 || b[1] != 90) {
        std::string text = GetSocks4ReplyText(b[0], b[1]);
        Abort(PROXYERROR_REQUESTFAILED, text.c_str());
        return;
    }
    uint32_t address;
    uint16_t port;
    std::memcpy(&address, b + 4, 4);
    std::memcpy(&port, b + 2, 2);
    if ((m_operation == kConnect && m_operationState == 1) ||
        (m_operation == kListen && m_operationState == 2)) {
        if (m_operation == kListen)
            SetAcceptedPeer(address, port);
        Succeed();
        return;
    }
    // The first reply of a BIND: the proxy's listening port.
    if (address == 0) {
        // Then the listening address is the proxy's own.
        sockaddr_in proxy{};
        int length = sizeof(proxy);
        if (!GetPeerNameNext(reinterpret_cast<sockaddr*>(&proxy), &length)) {
            Abort(PROXYERROR_REQUESTFAILED);
            return;
        }
        address = proxy.sin_addr.s_addr;
    }
    // The step and the empty buffer are in place before the owner is called, so the second reply
    // is collected from its first byte. The address structure is a local and is valid only during
    // the callback.
    m_operationState = 2;
    m_reply.clear();
    ProxyListenAddress listening{address, port};
    DoLayerCallback(LAYERCALLBACK_LAYERSPECIFIC, PROXYSTATUS_LISTENSOCKETCREATED, 0,
                    reinterpret_cast<LPARAM>(&listening));
}

void CProxyHandshakeLayer::SendSocks5Request() {
    std::string request;
    request += '\x05';
    request += static_cast<char>(m_operation == kListen ? 2 : 1);
    request += '\0';
    // A known address is preferred to the name. A BIND has no name, so even address 0 goes out in
    // the IPv4 form.
    if (m_peerAddress != 0 || m_peerHost.empty()) {
        request += '\x01';
        request.append(reinterpret_cast<const char*>(&m_peerAddress), 4);
    } else {
        request += '\x03';
        request += static_cast<char>(m_peerHost.size()); // at most 255, checked on Connect
        request += m_peerHost;
    }
    request.append(reinterpret_cast<const char*>(&m_peerPort), 2);
    if (SendRequest(request)) {
        m_operationState = 3;
        m_reply.clear();
    }
}

// Steps: 1 waits for the chosen login method, 2 for the login result, 3 for the reply to the
// request, and 4 for the second reply of a BIND. A proxy that chooses method 0 takes the handshake
// from 1 straight to 3.
void CProxyHandshakeLayer::ReceiveSocks5() {
    if (m_operationState == 1 || m_operationState == 2) {
        if (Collect(2) != Collected::kDone)
            return;
        const unsigned char* b = m_reply.data();
        // Checked in step 1 only, because the login reply carries the version number of its own
        // sub-protocol and not 5.
        if (m_operationState == 1 && b[0] != 5) {
            Abort(PROXYERROR_REQUESTFAILED);
            return;
        }
        if (m_operationState == 2) {
            if (b[1] != 0) {
                Abort(PROXYERROR_AUTHFAILED);
                return;
            }
            SendSocks5Request();
            return;
        }
        if (b[1] == 0) {
            SendSocks5Request();
            return;
        }
        if (b[1] != 2) {
            Abort(PROXYERROR_AUTHTYPEUNKNOWN);
            return;
        }
        if (!m_settings.useCredentials) {
            Abort(PROXYERROR_AUTHNOLOGON);
            return;
        }
        // User name and password (lengths checked on Connect).
        std::string request;
        request.reserve(3 + m_settings.user.size() + m_settings.password.size());
        request += '\x01';
        request += static_cast<char>(m_settings.user.size());
        request += m_settings.user;
        request += static_cast<char>(m_settings.password.size());
        request += m_settings.password;
        bool sent = SendRequest(request);
        Wipe(request);
        if (sent) {
            m_reply.clear();
            m_operationState = 2;
        }
        return;
    }

    // The reply to the request: version, reply code, reserved, address type, then an address
    // whose length the type gives, then the port.
    if (Collect(4) != Collected::kDone)
        return;
    if (m_reply[0] != 5 || m_reply[1] != 0) {
        std::string text = GetSocks5ReplyText(m_reply[1]);
        Abort(PROXYERROR_REQUESTFAILED, text.c_str());
        return;
    }
    // The full length may depend on bytes not yet read, such as the length byte of a host name, so
    // it is asked for again after each Collect. An IPv4 reply takes 4 + 4 + 2 = 10 bytes.
    for (;;) {
        size_t total = Socks5ReplyLength(m_reply.data(), m_reply.size());
        if (total == 0) {
            Abort(PROXYERROR_REQUESTFAILED, "Unexpected ATYP received");
            return;
        }
        if (m_reply.size() >= total)
            break;
        if (Collect(total) != Collected::kDone)
            return;
    }
    // Taken only after the last Collect, since growing m_reply may move its storage.
    const unsigned char* b = m_reply.data();
    uint32_t address = 0;
    uint16_t port = 0;
    if (b[3] == 1) {
        std::memcpy(&address, b + 4, 4);
        std::memcpy(&port, b + 8, 2);
    }
    if ((m_operation == kConnect && m_operationState == 3) ||
        (m_operation == kListen && m_operationState == 4)) {
        if (m_operation == kListen)
            SetAcceptedPeer(address, port);
        Succeed();
        return;
    }
    // The first reply of a BIND: the proxy's listening address, which must be IPv4.
    if (b[3] != 1) {
        Abort(PROXYERROR_REQUESTFAILED, "Unexpected ATYP received");
        return;
    }
    m_operationState = 4;
    m_reply.clear();
    ProxyListenAddress listening{address, port};
    DoLayerCallback(LAYERCALLBACK_LAYERSPECIFIC, PROXYSTATUS_LISTENSOCKETCREATED, 0,
                    reinterpret_cast<LPARAM>(&listening));
}

// Reads in large blocks because the header's length is unknown beforehand, so a block may run past
// its end. The text collects in m_header over several events until the end of the header is found.
void CProxyHandshakeLayer::ReceiveHttp() {
    for (;;) {
        char buffer[kMaxHttpHeader];
        int n = ReceiveNext(buffer, sizeof(buffer));
        if (n == SOCKET_ERROR) {
            int error = WSAGetLastError();
            if (error != WSAEWOULDBLOCK)
                Fail(error);
            return;
        }
        if (n == 0)
            return; // the end of the stream comes as a close event
        size_t searchFrom = m_header.size();
        m_header.append(buffer, static_cast<size_t>(n));
        size_t headerLength = HttpHeaderLength(m_header, searchFrom);
        // Both tests are needed: one block can bring a header's end beyond 4096 bytes, and a
        // header without an end must not grow further. A header of exactly 4096 bytes is accepted.
        if (headerLength > kMaxHttpHeader ||
            (headerLength == 0 && m_header.size() >= kMaxHttpHeader)) {
            Abort(PROXYERROR_REQUESTFAILED, "Invalid HTTP response - Header size exceeds limit");
            return;
        }
        if (headerLength == 0)
            continue;

        unsigned status = 0;
        bool parsed = ParseHttpStatusLine(m_header, status);
        if (parsed && status == 200) {
            // What the target sent behind the header is the owner's.
            m_early.assign(m_header, headerLength, std::string::npos);
            // Clears m_header, so the bytes behind the header must already be in m_early.
            Succeed();
            return;
        }
        if (m_header.compare(0, 4, "HTTP") != 0) {
            Abort(PROXYERROR_REQUESTFAILED, "Invalid HTTP response");
        } else if (parsed && status == 407) {
            Abort(PROXYERROR_AUTHREQUIRED);
        } else {
            // The status line is copied without its line ending, giving Abort a text of its own
            // that does not depend on m_header.
            std::string line = m_header.substr(0, m_header.find('\n'));
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            Abort(PROXYERROR_REQUESTFAILED, line.c_str());
        }
        return;
    }
}
