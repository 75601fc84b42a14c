// A socket layer that reaches the target host through a proxy: SOCKS4, SOCKS4A, SOCKS5 (with
// the user-name/password method, CONNECT and BIND) or an HTTP/1.0 or HTTP/1.1 CONNECT proxy with
// Basic credentials. Connect and Listen connect to the proxy instead; the layer runs the proxy's
// handshake and only then hands the owner its connect event (or, for a BIND, its accept event),
// followed by a read and a write event. While the handshake runs, Send and Receive fail with
// WSAEWOULDBLOCK.
//
// Progress and failures are reported to the owner's OnLayerCallback with the type
// LAYERCALLBACK_LAYERSPECIFIC, a ProxyReportCode, param1 = the WinSock error (0 when none) and
// param2 = a NUL-terminated text (const char*, valid during the call) or 0. For
// PROXYSTATUS_LISTENSOCKETCREATED, param2 points to a ProxyListenAddress instead.
//
// Host names and credentials are refused (WSAEINVAL) when they do not fit the protocol: names of
// more than 255 bytes; for SOCKS5 a user name or password of more than 255 bytes; for HTTP a
// "user:password" of more than 511 bytes. Credentials are kept only in the settings and in the
// request being sent, and are overwritten on Close and destruction.
//
// Host names given to Connect are looked up with a blocking lookup on the owner's thread; a name
// that does not resolve is passed to the proxy (SOCKS4A, SOCKS5, HTTP).
#pragma once

#include "sdk/client/CAsyncEventSocketLayer.h"
#include "sdk/client/ProxyReplyTexts.h"

#include <cstdint>
#include <string>
#include <vector>

enum ProxyType {
    PROXYTYPE_NOPROXY = 0,
    PROXYTYPE_SOCKS4 = 1,
    PROXYTYPE_SOCKS4A = 2,
    PROXYTYPE_SOCKS5 = 3,
    PROXYTYPE_HTTP10 = 4,
    PROXYTYPE_HTTP11 = 5,
};

struct ProxySettings {
    int type = PROXYTYPE_NOPROXY;
    std::string host;
    int port = 0;
    std::string user;
    std::string password;
    bool useCredentials = false;
};

// The listening address of a BIND, both in network byte order.
struct ProxyListenAddress {
    uint32_t address;
    uint16_t port;
};

class CProxyHandshakeLayer : public CAsyncEventSocketLayer {
public:
    CProxyHandshakeLayer() = default;
    ~CProxyHandshakeLayer() override;

    void SetProxy(int type);
    void SetProxy(int type, const char* host, int port);
    void SetProxy(int type, const char* host, int port, const char* user, const char* password);
    int GetProxyType() const { return m_settings.type; }

    // The operation (connect or listen) and its handshake step back to none.
    void Reset();
    // Drops the reply and header buffers.
    void ClearBuffer();
    // Only while the layer has no socket or is unconnected.
    bool SetPeerAddress(uint32_t address);

    bool Accept(CAsyncEventSocket& target, sockaddr* address, int* length) override;
    void Close() override;
    bool Connect(const sockaddr* address, int length) override;
    bool Connect(const char* host, unsigned port) override;
    bool GetPeerName(std::string& address, unsigned& port) override;
    bool GetPeerName(sockaddr* address, int* length) override;
    // A BIND on the proxy: `value` is the IPv4 address (network byte order) of the host that is
    // to connect to the proxy's listening port. Not offered by HTTP proxies (WSAEOPNOTSUPP).
    bool Listen(int value) override;
    // Bytes the proxy sent behind its reply come first.
    int Receive(void* buffer, int length, int flags = 0) override;
    int Send(const void* data, int length, int flags = 0) override;

protected:
    void OnAccept(int error) override;
    void OnClose(int error) override;
    void OnConnect(int error) override;
    void OnReceive(int error) override;
    void OnSend(int error) override;

private:
    enum Operation { kNone = 0, kConnect = 1, kListen = 2 };
    enum class Collected { kDone, kWait, kFailed };

    bool IsHttp() const {
        return m_settings.type == PROXYTYPE_HTTP10 || m_settings.type == PROXYTYPE_HTTP11;
    }
    // False (WSAEINVAL, with a report) when the credentials or `host` cannot be sent.
    bool CheckRequestLimits(const char* host);
    // Connects to the proxy itself; false with a report unless it is pending.
    bool ConnectToProxy();
    bool BuildFirstRequest(std::string& request) const;
    bool SendRequest(const std::string& request);
    void SendSocks5Request();

    void ReceiveSocks4();
    void ReceiveSocks5();
    void ReceiveHttp();
    // Reads until the reply buffer holds `needed` bytes.
    Collected Collect(size_t needed);

    void Report(int code, int error, const char* text);
    // The connect event (or the accept event of a BIND) with `error`, handed up.
    void OperationEvent(int error);
    // A refusal: report `code` with `text`, the event with WSAECONNABORTED, back to no operation.
    void Abort(int code, const char* text = nullptr);
    // A failed transfer: report code 2 with `error`, the event with `error`, no operation.
    void Fail(int error);
    void Succeed();
    // The peer of a granted BIND, from the proxy's second reply.
    void SetAcceptedPeer(uint32_t address, uint16_t port);

    std::vector<unsigned char> m_reply;
    std::string m_header;
    int m_operationState = 0;
    int m_operation = kNone;
    uint16_t m_peerPort = 0;    // network byte order
    uint32_t m_peerAddress = 0; // network byte order; 0 when only the name is known
    ProxySettings m_settings;
    std::string m_peerHost;
    // Bytes the proxy sent behind the end of its reply, handed to the owner by Receive.
    std::string m_early;
};
