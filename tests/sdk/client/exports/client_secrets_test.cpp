// The password in the client's memory: after a login, a password change and requests, the only
// copies left in the process are the sessions' own (one per handle, kept for the re-login), and
// they lie in memory left out of core dumps. Found by reading the process's whole writable
// memory; the test keeps the password only masked.
#include "client_test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <random>
#include <sstream>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

using clienttest::StandInTest;

constexpr uint8_t kMask = 0x5A;

struct Copies {
    int dumped = 0;   // in memory a core dump would contain
    int excluded = 0; // in memory left out of core dumps
};

struct Region {
    uintptr_t start, end;
    bool excluded;
};

// The readable and writable mappings, from /proc/self/smaps ("dd" among VmFlags: left out of
// core dumps). Huge reservations (a sanitizer's shadow memory) are not data.
std::vector<Region> WritableRegions() {
    std::vector<Region> regions;
    std::ifstream smaps("/proc/self/smaps");
    for (std::string line; std::getline(smaps, line);) {
        uintptr_t start = 0, end = 0;
        char perms[8] = {};
        if (std::sscanf(line.c_str(), "%lx-%lx %7s", &start, &end, perms) == 3) {
            if (perms[0] == 'r' && perms[1] == 'w' && end - start <= (uintptr_t(1) << 30) &&
                line.find("[vvar") == std::string::npos)
                regions.push_back({start, end, false});
            else
                regions.push_back({0, 0, false}); // a placeholder for its VmFlags line
        } else if (line.rfind("VmFlags:", 0) == 0 && !regions.empty()) {
            regions.back().excluded = (" " + line + " ").find(" dd ") != std::string::npos;
        }
    }
    std::erase_if(regions, [](const Region& r) { return r.start == r.end; });
    return regions;
}

// Counts the places where the masked text lies in the process's writable memory.
Copies FindCopies(const std::vector<uint8_t>& masked) {
    const size_t chunk = 1 << 20, overlap = masked.size();
    auto* buffer = static_cast<uint8_t*>(
        mmap(nullptr, chunk + overlap, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    EXPECT_NE(buffer, MAP_FAILED);
    const uintptr_t own = reinterpret_cast<uintptr_t>(buffer), ownEnd = own + chunk + overlap;
    const int mem = open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    EXPECT_GE(mem, 0);
    Copies copies;
    for (const Region& region : WritableRegions()) {
        for (uintptr_t at = region.start; at < region.end; at += chunk) {
            if (at < ownEnd && at + chunk + overlap > own)
                continue; // the scan's own buffer (a mapping of its own, never merged with data)
            const size_t want = std::min<size_t>(chunk + overlap, region.end - at);
            const ssize_t got = pread(mem, buffer, want, off_t(at));
            for (ssize_t i = 0; got > 0 && i + ssize_t(masked.size()) <= got && i < ssize_t(chunk);
                 ++i) {
                size_t j = 0;
                while (j < masked.size() && uint8_t(buffer[i + j] ^ kMask) == masked[j])
                    ++j;
                if (j == masked.size())
                    ++(region.excluded ? copies.excluded : copies.dumped);
            }
            explicit_bzero(buffer, chunk + overlap);
        }
    }
    close(mem);
    munmap(buffer, chunk + overlap);
    return copies;
}

class ClientSecrets : public StandInTest {};

TEST_F(ClientSecrets, OnlyTheSessionsKeepThePasswordAndNotInCoreDumps) {
    // A password of this run only, held masked.
    char password[17] = {};
    std::random_device random;
    for (size_t i = 0; i + 1 < sizeof password; ++i)
        password[i] = char('a' + random() % 26);
    std::vector<uint8_t> masked;
    for (size_t i = 0; i + 1 < sizeof password; ++i)
        masked.push_back(uint8_t(password[i] ^ kMask));

    const int first = LoggedIn();
    ASSERT_EQ(QELNET_Client_ModifyPassword(first, "admin", "admin123", password), 0);
    int second = 0;
    ASSERT_EQ(QELNET_Client_Create(&second), 0);
    ASSERT_EQ(QELNET_Client_Login(second, "127.0.0.1", Port(), "admin", password), 0);
    explicit_bzero(password, sizeof password);
    DepartList departs{};
    EXPECT_EQ(QELNET_Client_QueryDepartList(second, &departs), 0);

    Copies copies = FindCopies(masked);
    EXPECT_EQ(copies.dumped, 0);
    EXPECT_EQ(copies.excluded, 2); // one per session, for its re-login

    QELNET_Client_Destroy(second);
    clienttest::PumpFor(50);
    copies = FindCopies(masked);
    EXPECT_EQ(copies.dumped, 0);
    EXPECT_EQ(copies.excluded, 1);
    QELNET_Client_Destroy(first);
}

} // namespace
