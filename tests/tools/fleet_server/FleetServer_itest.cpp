// The C++ driver of the fleet-server stand-in: spawn, control channel, a raw login, a drop.
#include "tools/fleet_server/FleetServer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Spawns a server process and talks to it as a bare TCP client, so what is compared is the bytes
// on the wire. Entry writes one name and value, each behind its 16-bit length, low byte first:
// "UsrCode" begins 07 00. Packet puts a run of entries behind a header, ConnectTo opens the socket
// and ReadBytes collects the answer. Faults are asked for over the server's separate control
// channel while the client's connection stays open.
std::string Entry(const std::string& name, const std::string& value) {
    std::string out;
    out += static_cast<char>(name.size() & 0xFF);
    out += static_cast<char>(name.size() >> 8);
    out += name;
    out += static_cast<char>(value.size() & 0xFF);
    out += static_cast<char>(value.size() >> 8);
    out += value;
    return out;
}

// The header takes 12 bytes: four marker bytes, the body's size in four bytes and the command in
// two, both low byte first, then two zero bytes. Command 0x2011 goes out as 11 20.
std::string Packet(uint16_t command, const std::string& body) {
    std::string out("\xF8\xF7\xF6\xF5", 4);
    uint32_t n = static_cast<uint32_t>(body.size());
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((n >> (8 * i)) & 0xFF);
    out += static_cast<char>(command & 0xFF);
    out += static_cast<char>(command >> 8);
    out += std::string(2, '\0');
    return out + body;
}

// The caller owns the returned descriptor and closes it; on a refused connection the socket is
// already closed and -1 comes back.
int ConnectTo(unsigned short port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Reads until `want` bytes arrived or the peer closed; returns what arrived.
std::string ReadBytes(int fd, size_t want) {
    std::string out;
    while (out.size() < want) {
        pollfd p{fd, POLLIN, 0};
        // The ten seconds count anew for each read; running out ends the loop as a close does,
        // with whatever has arrived.
        if (poll(&p, 1, 10000) <= 0)
            break;
        char buf[4096];
        ssize_t n = read(fd, buf, sizeof(buf));
        if (n <= 0)
            break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

TEST(FleetServer, StartsAndAnswersItsControlChannel) {
    qeltest::FleetServer server;
    ASSERT_TRUE(server.Running());
    EXPECT_NE(server.Port(), 0);
    EXPECT_TRUE(server.Ok(R"({"cmd":"ping"})"));
    EXPECT_FALSE(server.Ok(R"({"cmd":"no such command"})"));
    // The text is matched with the space after the colon, so the spelling of the reply counts as
    // well as its meaning.
    EXPECT_NE(server.Control("not json").find("\"ok\": false"), std::string::npos);
}

TEST(FleetServer, WrongPasswordAnswerThenScriptedDrop) {
    qeltest::FleetServer server;
    ASSERT_TRUE(server.Running());
    int fd = ConnectTo(server.Port());
    ASSERT_GE(fd, 0);
    std::string login = Entry("UsrCode", "admin") + Entry("Password", "nope") +
                        Entry("CliType", std::string(4, '\0'));
    std::string req = Packet(0x2011, login);
    ASSERT_EQ(write(fd, req.data(), req.size()), static_cast<ssize_t>(req.size()));
    // The body is 2 + 7 + 2 + 4 = 15 bytes, 27 with the header. ReadBytes is asked for just that
    // many, so it returns once they are in.
    std::string expect = Packet(0x2012, Entry("ErrCode", std::string("\xDA\xFF\xFF\xFF", 4)));
    EXPECT_EQ(ReadBytes(fd, expect.size()), expect);

    // The drop is asked for only after the whole answer was read, so it cannot cut the answer
    // short.
    ASSERT_TRUE(server.Ok(R"({"fault":"drop"})"));
    EXPECT_EQ(ReadBytes(fd, 1), "");
    close(fd);
    EXPECT_TRUE(server.Ok(R"({"cmd":"wait","closed":1,"timeout_ms":5000})"));
}

} // namespace
