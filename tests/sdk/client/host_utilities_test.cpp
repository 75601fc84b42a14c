/*
 * Checks the host helpers against the real file system and against independent sources:
 * /proc/self/exe, iconv and ip, the last two run through RunCommand. The fixture gives each test a
 * fresh directory below the temporary path, which Path and Write fill and TearDown removes. A test
 * skips itself where the outside tool or code page it needs is absent. The clock and the legacy
 * code page are shared settings, so a test that changes one sets it back before it ends.
 */
#include "sdk/client/HostUtilities.h"

#include <platform/clock.h>
#include <platform/files.h>
#include <platform/text.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Collects what a shell command writes on standard output. The exit status is dropped, so a
// command that cannot run and one that prints nothing both give an empty string, which callers
// take as no answer.
std::string RunCommand(const std::string& command) {
    std::string out;
    // The deleter closes the pipe on every return; unique_ptr does not call it for a null pipe.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), &::pclose);
    if (!pipe)
        return out;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0)
        out.append(buffer.data(), n);
    return out;
}

class HostUtilitiesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep runs at the same time out of each other's files.
        root = fs::temp_directory_path() /
               ("qel_host_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        fs::create_directories(root);
    }
    void TearDown() override {
        std::error_code ignored;
        // Only the folder test makes "ro", and it takes the write permission away; a folder
        // without it cannot have entries removed. The error_code overloads keep the other tests,
        // where "ro" does not exist, from throwing here.
        fs::permissions(root / "ro", fs::perms::owner_all, ignored);
        fs::remove_all(root, ignored);
    }
    std::string Path(const std::string& name) const { return (root / name).string(); }
    void Write(const std::string& name, const std::string& bytes) const {
        // The temporary stream is closed at the end of this statement, so the bytes can be read by
        // name on the next one.
        std::ofstream(root / name, std::ios::binary) << bytes;
    }

    fs::path root;
};

TEST_F(HostUtilitiesTest, FoldersWhateverTheirOtherAttributes) {
    // None of the three levels exists yet, so one call has to make a, then b, then c.
    CreateDirectoryTreeA(Path("a/b/c").c_str());
    EXPECT_TRUE(fs::is_directory(root / "a/b/c"));
    EXPECT_TRUE(IsDirectoryPathA(Path("a/b").c_str()));
    fs::create_directory(root / "ro");
    fs::permissions(root / "ro", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_TRUE(IsDirectoryPathA(Path("ro").c_str())); // read-only is still a folder
    Write("file", "x");
    EXPECT_FALSE(IsDirectoryPathA(Path("file").c_str()));
    EXPECT_FALSE(IsDirectoryPathA(Path("none").c_str()));
    EXPECT_FALSE(IsDirectoryPathA(nullptr));
}

TEST_F(HostUtilitiesTest, DeletingATreeNeverFollowsLinks) {
    fs::create_directories(root / "outside");
    Write("outside/keep", "precious");
    fs::create_directories(root / "tree/sub");
    Write("tree/sub/f", "x");
    // The link leads out of the tree to its neighbour. Deletion has to remove the link itself, or
    // "tree" could not go, without descending through it to "keep".
    fs::create_directory_symlink(root / "outside", root / "tree/sub/link");
    DeleteFolderTreeA(Path("tree").c_str());
    EXPECT_FALSE(fs::exists(root / "tree"));
    EXPECT_TRUE(fs::exists(root / "outside/keep"));
}

TEST_F(HostUtilitiesTest, ExecutablePath) {
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    // Argument 1 gives the whole path and 0 the bare name; the directory ends in a slash, so the
    // two parts join without a separator.
    EXPECT_EQ(GetExeFileNameA(1), self);
    const std::string dir = GetExeDirectoryA();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), '/');
    EXPECT_EQ(dir + GetExeFileNameA(0), self);
}

TEST_F(HostUtilitiesTest, FilePositionJustBelow4GiB) {
    EXPECT_EQ(GetFilePosition(nullptr), -1);
    EXPECT_EQ(GetFilePosition(INVALID_HANDLE_VALUE), -1);
    const std::string path = Path("sparse");
    Write("sparse", "");
    // Extends the empty file to exactly 4 GiB without writing data, so the last position tried
    // below is its end.
    ASSERT_EQ(::truncate(path.c_str(), 0x100000000LL), 0);
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // 0xFFFFFFFF is also the value SetFilePointer returns for failure, so a position with that low
    // half must not be taken for an error. 0x100000000 has a low half of 0 and is right only if
    // the high half is carried too.
    for (int64_t at : {0LL, 4096LL, 0xFFFFFFFFLL, 0x100000000LL}) {
        LARGE_INTEGER to;
        to.QuadPart = at;
        ASSERT_TRUE(SetFilePointerEx(file, to, nullptr, FILE_BEGIN));
        EXPECT_EQ(GetFilePosition(file), at);
    }
    CloseHandle(file);
}

TEST_F(HostUtilitiesTest, FileSizeAndExactReads) {
    Write("data", "0123456789");
    uint64_t size = 0;
    EXPECT_TRUE(GetFileSizeByName(Path("data").c_str(), &size));
    EXPECT_EQ(size, 10u);
    // The pattern would match "data" if the name were handed to a directory search.
    EXPECT_FALSE(GetFileSizeByName(Path("d*").c_str(), &size)); // no wildcards
    EXPECT_FALSE(GetFileSizeByName(Path("none").c_str(), &size));

    char buffer[16] = {};
    EXPECT_TRUE(ReadFileExact(Path("data").c_str(), buffer, 10));
    EXPECT_EQ(std::string(buffer, 10), "0123456789");
    // Fewer bytes than the file holds may be asked for, 4 of 10, but not more: 11 would fit the
    // 16-byte buffer, yet the file cannot supply them.
    EXPECT_TRUE(ReadFileExact(Path("data").c_str(), buffer, 4));
    EXPECT_FALSE(ReadFileExact(Path("data").c_str(), buffer, 11));
    EXPECT_FALSE(ReadFileExact(Path("none").c_str(), buffer, 1));
}

TEST_F(HostUtilitiesTest, AnsiTextAgreesWithIconv) {
    // The byte strings below mean this text only in code page 936, so any other setting ends the
    // test here.
    ASSERT_EQ(plat::GetLegacyCodePage(), 936u);
    const std::string gbk = "\xD6\xD0\xCE\xC4 abc \xB3\xB5"; // 中文 abc 车 in CP936
    Write("gbk", gbk);
    const std::string viaIconv =
        RunCommand("iconv -f CP936 -t UTF-8 '" + Path("gbk") + "' 2>/dev/null");
    if (viaIconv.empty())
        GTEST_SKIP() << "iconv is not available";
    // The caller owns the returned array and has to release it with delete[].
    std::unique_ptr<char[]> utf8(AnsiToUtf8Alloc(gbk));
    ASSERT_TRUE(utf8);
    EXPECT_EQ(std::string(utf8.get()), viaIconv);
    EXPECT_EQ(WideToAnsiString(AnsiToWideStrict(gbk)), gbk);
    // Not valid UTF-8, so read in the ANSI code page.
    EXPECT_EQ(Utf8OrAnsiToWide(gbk.c_str()), AnsiToWideStrict(gbk));
    // Valid UTF-8 is taken as such, so both encodings of the text end in the same wide string.
    EXPECT_EQ(Utf8OrAnsiToWide(viaIconv.c_str()), AnsiToWideStrict(gbk));
    // A lead byte without its trail is not valid CP936.
    EXPECT_EQ(AnsiToWideStrict("ab\xD6"), L"");
    // Both readings fail: 0xD6 also opens a two-byte UTF-8 sequence that never ends.
    EXPECT_EQ(Utf8OrAnsiToWide("ab\xD6"), L"");
}

TEST_F(HostUtilitiesTest, LoneByteReadInASingleByteCodePage) {
    if (!plat::SetLegacyCodePage(1252))
        GTEST_SKIP() << "code page 1252 is not available";
    // 0xE9 opens a three-byte sequence in UTF-8 and nothing follows it, so the fallback reads it
    // as one character of code page 1252.
    EXPECT_EQ(Utf8OrAnsiToWide("caf\xE9"), L"caf\u00E9");
    // AnsiTextAgreesWithIconv insists on 936, so the change must not outlast this test.
    plat::SetLegacyCodePage(936);
}

TEST_F(HostUtilitiesTest, WideTextWithoutUtf8FormGivesNull) {
    std::unique_ptr<char[]> ok(WideToUtf8Alloc(L"\u00E9t\u00E9"));
    ASSERT_TRUE(ok);
    EXPECT_STREQ(ok.get(), "\xC3\xA9t\xC3\xA9");
    // Half of a surrogate pair has no UTF-8 encoding; the answer is null, not a replacement
    // character.
    const std::wstring lone(1, static_cast<wchar_t>(0xD800));
    EXPECT_EQ(WideToUtf8Alloc(lone), nullptr);
}

TEST_F(HostUtilitiesTest, RandomValuesDoNotRepeatWithinAMillisecond) {
    // With the clock standing still, values derived from the time alone would all be equal.
    plat::ManualClock frozen;
    plat::SetClock(&frozen);
    std::set<uint32_t> seen;
    for (int i = 0; i < 1000; ++i)
        seen.insert(Random32());
    // The clock is a local object and must be uninstalled before it goes out of scope.
    plat::SetClock(nullptr);
    // Leaves room for 9 repeats in 1000 draws, far more than chance brings in 32 bits.
    EXPECT_GT(seen.size(), 990u);
}

// The IPv4 addresses of every non-loopback adapter, as `ip` lists them, with their MACs.
std::vector<std::pair<std::string, std::string>> AdaptersFromIp() {
    std::vector<std::pair<std::string, std::string>> out;
    std::istringstream lines(RunCommand("ip -o -4 addr show 2>/dev/null"));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string index, name, family, address;
        words >> index >> name >> family >> address;
        if (family != "inet")
            continue;
        // The address listing has no MAC, so each interface is asked for again by name; this line
        // also tells whether it is a loopback.
        const std::string link = RunCommand("ip -o link show dev " + name + " 2>/dev/null");
        if (link.find("LOOPBACK") != std::string::npos)
            continue;
        std::string mac;
        const size_t at = link.find("link/");
        if (at != std::string::npos) {
            std::istringstream rest(link.substr(at));
            std::string kind;
            // The words from "link/" on are the kind, such as link/ether, and then the MAC.
            // Dropping colons and raising the case turns aa:bb:cc into AABBCC, the form the
            // library is compared in.
            rest >> kind >> mac;
            std::string upper;
            for (char c : mac)
                if (c != ':')
                    upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            mac = upper;
        }
        out.emplace_back(address.substr(0, address.find('/')), mac);
    }
    return out;
}

TEST_F(HostUtilitiesTest, NetworkAdaptersAgreeWithIp) {
    EXPECT_FALSE(GetNetworkAdapters(nullptr));
    if (RunCommand("ip -V 2>&1").empty())
        GTEST_SKIP() << "ip is not installed";
    NetworkAdapterList list;
    // Fills the list with a non-zero byte, so that the last loop can tell cleared entries from
    // untouched ones.
    std::memset(&list, 0x5A, sizeof list);
    ASSERT_TRUE(GetNetworkAdapters(&list));
    const auto expected = AdaptersFromIp();
    // The list holds ten entries at most: 12 addresses from ip would still give a Count of 10.
    ASSERT_EQ(list.Count, static_cast<int>(std::min<size_t>(expected.size(), 10)));
    // Sets make the comparison independent of the order in which either side lists its addresses.
    std::set<std::string> ours, theirs;
    for (int i = 0; i < list.Count; ++i) {
        ours.insert(list.Entries[i].IpAddress);
        EXPECT_NE(std::string(list.Entries[i].IpAddress), "127.0.0.1");
    }
    for (size_t i = 0; i < std::min<size_t>(expected.size(), 10); ++i)
        theirs.insert(expected[i].first);
    EXPECT_EQ(ours, theirs);
    for (int i = 0; i < list.Count; ++i)
        for (const auto& [ip, mac] : expected) {
            // An entry may come without a MAC and is then not compared. Twelve hex digits are six
            // bytes; ip prints longer hardware addresses for some link types.
            if (ip == list.Entries[i].IpAddress && list.Entries[i].MacAddress[0]) {
                EXPECT_EQ(std::string(list.Entries[i].MacAddress), mac.substr(0, 12));
            }
        }
    for (int i = list.Count; i < NETWORK_ADAPTER_MAX; ++i)
        EXPECT_EQ(list.Entries[i].IpAddress[0], '\0'); // cleared
}

} // namespace
