// The fixed texts of the proxy layer: report codes, SOCKS4 and SOCKS5 reply codes, and the
// dotted form of an IPv4 address.
#pragma once

#include <cstdint>
#include <string>

// Report codes of the proxy layer (callback type LAYERCALLBACK_LAYERSPECIFIC).
enum ProxyReportCode {
    PROXYERROR_NOERROR = 0,
    PROXYERROR_NOCONN = 1,              // the connection to the proxy could not be made
    PROXYERROR_REQUESTFAILED = 2,       // a request failed or the proxy refused or misanswered
    PROXYERROR_AUTHREQUIRED = 3,        // HTTP status 407
    PROXYERROR_AUTHTYPEUNKNOWN = 4,     // SOCKS5 method other than none or user name/password
    PROXYERROR_AUTHFAILED = 5,          // SOCKS5 user name and password rejected
    PROXYERROR_AUTHNOLOGON = 6,         // SOCKS5 asks for credentials and none are set
    PROXYERROR_CANTRESOLVEHOST = 7,     // a SOCKS4 target name not resolved locally
    PROXYSTATUS_LISTENSOCKETCREATED = 8 // a BIND's listening port is open (not an error)
};

std::string GetProxyErrorText(unsigned code);
// Empty for a granted request (version 0, code 90).
std::string GetSocks4ReplyText(unsigned version, unsigned code);
// Empty for code 0 (succeeded).
std::string GetSocks5ReplyText(unsigned code);
// "a.b.c.d" of the four bytes of `address` in memory order (network byte order).
std::string FormatDottedIp(uint32_t address);
