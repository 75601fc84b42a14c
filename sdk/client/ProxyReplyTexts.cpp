/*
 * Turns the proxy layer's numeric codes into fixed texts and an IPv4 address into its dotted form.
 * Each function depends on its arguments alone and returns its own string. A code without a fixed
 * text still yields one with the number in it, so an unexpected proxy answer stays visible in a
 * report.
 */
#include "sdk/client/ProxyReplyTexts.h"

#include <cstdio>
#include <cstring>

namespace {

std::string Format(const char* format, unsigned value) {
    // The longest text made here, "Unknown protocol version: 4294967295", has 36 characters. A
    // longer format must still fit in 63, since snprintf cuts off the rest.
    char text[64];
    std::snprintf(text, sizeof(text), format, value);
    return text;
}

} // namespace

std::string GetProxyErrorText(unsigned code) {
    switch (code) {
    case PROXYERROR_NOERROR:
        return "No proxy error";
    case PROXYERROR_NOCONN:
        return "Proxy connection failed";
    case PROXYERROR_REQUESTFAILED:
        return "Proxy request failed";
    case PROXYERROR_AUTHREQUIRED:
        return "Proxy authentication required";
    case PROXYERROR_AUTHTYPEUNKNOWN:
        return "Proxy authentication not supported";
    case PROXYERROR_AUTHFAILED:
        return "Proxy authentication failed";
    case PROXYERROR_AUTHNOLOGON:
        return "Proxy authentication required";
    case PROXYERROR_CANTRESOLVEHOST:
        return "Proxy hostname not resolved";
    case PROXYSTATUS_LISTENSOCKETCREATED:
        return "Proxy listen socket created";
    default:
        return Format("Proxy-Error: %u", code);
    }
}

std::string GetSocks4ReplyText(unsigned version, unsigned code) {
    // The version is judged before the code: version 4 with code 90 gives "Unknown protocol
    // version: 4", not the empty text of a granted request.
    if (version != 0)
        return Format("Unknown protocol version: %u", version);
    switch (code) {
    case 90:
        return "";
    case 91:
        return "Request rejected or failed";
    case 92:
        return "Failed to connect to 'identd'";
    case 93:
        return "'identd' user-id error";
    default:
        return Format("Unknown command: %u", code);
    }
}

std::string GetSocks5ReplyText(unsigned code) {
    // The reply code is the index, so the order of the texts matters. The nine entries cover codes
    // 0 to 8; code 9 gives "Unknown reply: 9".
    static const char* const kTexts[] = {"",
                                         "General SOCKS server failure",
                                         "Connection not allowed by ruleset",
                                         "Network unreachable",
                                         "Host unreachable",
                                         "Connection refused",
                                         "TTL expired",
                                         "Command not supported",
                                         "Address type not supported"};
    if (code < sizeof(kTexts) / sizeof(kTexts[0]))
        return kTexts[code];
    return Format("Unknown reply: %u", code);
}

std::string FormatDottedIp(uint32_t address) {
    unsigned char b[4];
    std::memcpy(b, &address, 4);
    char text[16];
    std::snprintf(text, sizeof(text), "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    return text;
}
