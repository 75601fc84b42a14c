/*
 * Checks how the client's settings survive a save and a load: the server list, last server and
 * account in a small XML file, the password in a secret store. The tests work on a temporary
 * folder and an in-memory keyring, and look at the file's bytes as well as at the getters. A
 * second settings object on the same folder and keyring plays the next start of the program. The
 * cases also cover missing, damaged, oversized and unwritable files, and the choice of the folder
 * from the environment.
 */
#include "manager/core/ConfigData.h"

#include "support/ShellCommand.h"

#include <platform/text.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

// A keyring that keeps its one password in memory.
class MemoryKeyring : public ISecretStore {
public:
    // Set to false before the settings load to play a desktop without a keyring.
    bool available = true;
    std::wstring account, password;
    // Counts the calls of Store, so that a test can tell "never offered" from "stored and cleared
    // again".
    int stores = 0;
    bool IsAvailable(CString* why) override {
        if (!available && why)
            *why = L"none";
        return available;
    }
    bool Store(const CString& a, const CString& p) override {
        account = a.Str();
        password = p.Str();
        ++stores;
        return true;
    }
    bool Lookup(const CString& a, CString& p) override {
        // An empty password means nothing is stored. A miss leaves the caller's text as it was.
        if (password.empty() || a.Str() != account)
            return false;
        p = password.c_str();
        return true;
    }
    bool Clear() override {
        account.clear();
        password.clear();
        return true;
    }
};

// Each test gets a root folder of its own. The settings folder below it is not made here, so that
// loading has to make it. The settings objects hold a pointer to the fixture's keyring, which
// outlives them because they are locals of the test bodies.
class ConfigDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "zorcfg-XXXXXX").string();
        // mkdtemp replaces the X characters in place, so pattern holds the real folder name only
        // after this call.
        ASSERT_NE(nullptr, mkdtemp(pattern.data()));
        root = pattern;
        folder = root + "/config";
        path = folder + "/zormanager.cfg";
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the teardown.
        std::filesystem::remove_all(root, ec);
    }

    // Leaves Load to the caller, since some tests prepare the file or the keyring first and some
    // expect the load to fail.
    std::unique_ptr<CConfigData> Make() {
        auto config = std::make_unique<CConfigData>();
        config->SetFolder(folder);
        config->SetSecretStore(&keyring);
        return config;
    }
    // A missing file reads as an empty text, the same as an empty file.
    std::string ReadFile() const {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The result of mkdir is ignored because the folder may exist already. The stream truncates,
    // so a test can call this repeatedly and each text replaces the one before.
    void WriteFile(const std::string& text) {
        ::mkdir(folder.c_str(), 0700);
        std::ofstream(path, std::ios::binary) << text;
    }

    std::string root, folder, path;
    MemoryKeyring keyring;
};

TEST_F(ConfigDataTest, ExactFileForOneServer) {
    auto config = Make();
    ASSERT_TRUE(config->Load());
    EXPECT_TRUE(config->AddServer(L"10.0.0.1"));
    config->SetLastServer(L"10.0.0.1");
    EXPECT_TRUE(config->SetAccountPassword(L"", L""));
    // The whole file is compared: no XML declaration, no line breaks, an empty Account element
    // kept and no Password element at all.
    EXPECT_EQ("<ZORManagerConfig><ServerList><Server><IP>10.0.0.1</IP></Server></ServerList>"
              "<LastServer>10.0.0.1</LastServer><Account></Account></ZORManagerConfig>",
              ReadFile());
    struct stat st;
    ASSERT_EQ(0, ::stat(path.c_str(), &st));
    // Only the owner may read or write the file.
    EXPECT_EQ(0600u, st.st_mode & 0777);
    // Nothing of the temporary files stays.
    EXPECT_EQ("zormanager.cfg\n", testsupport::Shell("ls -A '" + folder + "'").text);
}

TEST_F(ConfigDataTest, MissingFileIsEmptySettings) {
    auto config = Make();
    // No file is a normal first start and loads successfully, unlike a file that exists but cannot
    // be read.
    EXPECT_TRUE(config->Load());
    EXPECT_EQ(0, config->GetServerCount());
    EXPECT_TRUE(config->GetLastServer().IsEmpty());
    EXPECT_TRUE(config->GetAccount().IsEmpty());
    EXPECT_TRUE(config->GetPassword().IsEmpty());
    struct stat st;
    EXPECT_EQ(0, ::stat(folder.c_str(), &st)); // the folder is made
}

TEST_F(ConfigDataTest, UnreadableFileFailsTheLoad) {
    WriteFile("<ZORManagerConfig/>");
    if (::geteuid() == 0) {
        // root reads any file: a folder in the file's place cannot be read as one.
        ::unlink(path.c_str());
        ::mkdir(path.c_str(), 0700);
    } else {
        ::chmod(path.c_str(), 0);
    }
    auto config = Make();
    EXPECT_FALSE(config->Load());
}

TEST_F(ConfigDataTest, ReadsServersInOrderAndTheThreeTexts) {
    WriteFile("<ZORManagerConfig><ServerList><Server><IP>a.example</IP></Server><Server><IP>"
              "10.1.1.1</IP></Server><Server></Server><Server><IP></IP></Server></ServerList>"
              "<LastServer>10.1.1.1</LastServer><Account>admin</Account></ZORManagerConfig>");
    auto config = Make();
    ASSERT_TRUE(config->Load());
    // Four Server elements give three servers: the one without an IP element is skipped, while the
    // one with an empty IP counts as an entry with an empty text.
    ASSERT_EQ(3, config->GetServerCount());
    EXPECT_EQ(CString(L"a.example"), config->GetServer(0));
    EXPECT_EQ(CString(L"10.1.1.1"), config->GetServer(1));
    EXPECT_TRUE(config->GetServer(2).IsEmpty());
    EXPECT_EQ(CString(L"10.1.1.1"), config->GetLastServer());
    EXPECT_EQ(CString(L"admin"), config->GetAccount());
}

TEST_F(ConfigDataTest, DuplicateAndCaseVariantServers) {
    auto config = Make();
    ASSERT_TRUE(config->Load());
    EXPECT_TRUE(config->AddServer(L"Host.example"));
    const std::string before = ReadFile();
    ::unlink(path.c_str());
    // The file was removed just before, so its absence after the call proves that a duplicate
    // causes no save.
    EXPECT_FALSE(config->AddServer(L"Host.example")); // listed: nothing is written
    EXPECT_NE(0, ::access(path.c_str(), F_OK));
    // Names are compared with their case, so this is a second entry and not a duplicate.
    EXPECT_TRUE(config->AddServer(L"host.example"));
    EXPECT_EQ(2, config->GetServerCount());
    ::unlink(path.c_str());
    config->SetLastServer(L"");
    EXPECT_NE(0, ::access(path.c_str(), F_OK)); // unchanged: nothing is written
    config->SetLastServer(L"host.example");
    EXPECT_EQ(0, ::access(path.c_str(), F_OK));
    EXPECT_FALSE(before.empty());
}

TEST_F(ConfigDataTest, EscapingRoundTripsAndOutsideParsersAgree) {
    auto config = Make();
    ASSERT_TRUE(config->Load());
    config->AddServer(L"a&b<c>d");
    config->SetLastServer(L"a&b<c>d");
    config->SetAccountPassword(L"管理员", L"");
    const std::string text = ReadFile();
    EXPECT_NE(std::string::npos, text.find("<IP>a&amp;b&lt;c&gt;d</IP>"));
    // The expected bytes are converted too, because the file holds the account in the legacy code
    // page and not in UTF-8.
    EXPECT_NE(std::string::npos, text.find(plat::WideToAnsi(L"<Account>管理员</Account>")));
    EXPECT_EQ(std::string::npos, text.find('\n'));
    EXPECT_EQ(0u, text.find("<ZORManagerConfig>"));
    // The outside tools read it in the file's code page.
    const std::string utf8 = folder + "/utf8.xml";
    // The file names no encoding, and an XML parser would then assume UTF-8. The copy is converted
    // first so that the outside parsers can read the Chinese account.
    ASSERT_EQ(0,
              testsupport::Shell("iconv -f GBK -t UTF-8 '" + path + "' > '" + utf8 + "'").status);
    EXPECT_EQ(0, testsupport::Shell("xmllint --noout '" + utf8 + "'").status);
    const auto py = testsupport::Shell(
        "python3 -c \"import sys,xml.etree.ElementTree as E; r=E.parse(sys.argv[1]).getroot(); "
        "print(r.find('ServerList/Server/IP').text, r.find('Account').text, "
        "r.find('Password'))\" '" +
        utf8 + "'");
    EXPECT_EQ(0, py.status) << py.text;
    // "None" is Python's answer for an element that was not found: no Password element was
    // written.
    EXPECT_EQ("a&b<c>d 管理员 None\n", py.text);
    auto again = Make();
    ASSERT_TRUE(again->Load());
    EXPECT_EQ(CString(L"a&b<c>d"), again->GetServer(0));
    EXPECT_EQ(CString(L"管理员"), again->GetAccount());
}

TEST_F(ConfigDataTest, TruncatedOrInvalidFileGivesWhatParsed) {
    struct Case {
        const char* text;
        int servers;
        const wchar_t* last;
    };
    const Case cases[] = {
        // The element open at the cut is there, without its text.
        {"<ZORManagerConfig><ServerList><Server><IP>1.1.1.1</IP></Server><Server><IP>2.2", 2, L""},
        {"<ZORManagerConfig><ServerList></ServerList><LastServer>x</LastServer><Acc", 0, L"x"},
        {"garbage < > &", 0, L""},
        {"", 0, L""},
        {"<Other><LastServer>y</LastServer></Other>", 0, L"y"}, // the root's name is not checked
    };
    // Damaged content does not fail the load. Whatever was complete before the fault is kept, and
    // the rest stays empty.
    for (const Case& c : cases) {
        WriteFile(c.text);
        auto config = Make();
        EXPECT_TRUE(config->Load()) << c.text;
        EXPECT_EQ(c.servers, config->GetServerCount()) << c.text;
        EXPECT_EQ(CString(c.last), config->GetLastServer()) << c.text;
        if (c.servers == 2) {
            EXPECT_EQ(CString(L"1.1.1.1"), config->GetServer(0));
            EXPECT_TRUE(config->GetServer(1).IsEmpty());
        }
    }
}

TEST_F(ConfigDataTest, LargeFileIsReadUpToTheLimitOnAWholeCharacter) {
    // Many servers, then a Chinese text across the limit.
    std::string text = "<ZORManagerConfig><ServerList>";
    int servers = 0;
    // An entry is at most 36 bytes long, and the last one starts below the limit minus 40. It
    // therefore ends at least 5 bytes before the limit, and every server counted here must be
    // found by the load.
    while (text.size() < CConfigData::kMaxFileBytes - 40) {
        text += "<Server><IP>10.0.0." + std::to_string(servers % 250) + "</IP></Server>";
        ++servers;
    }
    const std::string han = plat::WideToAnsi(L"中");
    // Two-byte characters fill the text to beyond the limit, which puts the LastServer element out
    // of the reach of Load.
    while (text.size() < CConfigData::kMaxFileBytes + 100)
        text += han;
    text += "</ServerList><LastServer>z</LastServer></ZORManagerConfig>";
    WriteFile(text);
    auto config = Make();
    ASSERT_TRUE(config->Load());
    EXPECT_EQ(servers, config->GetServerCount());
    EXPECT_TRUE(config->GetLastServer().IsEmpty()); // beyond the limit
    // Parsing the cut text directly: the last character is whole.
    CConfigData direct;
    direct.ParseText(text.data(), text.size());
    EXPECT_EQ(servers, direct.GetServerCount());
}

TEST_F(ConfigDataTest, PasswordGoesToTheKeyringNeverTheFile) {
    auto config = Make();
    ASSERT_TRUE(config->Load());
    ASSERT_TRUE(config->SetAccountPassword(L"admin", L"s3cret&<"));
    EXPECT_EQ(std::string::npos, ReadFile().find("s3cret"));
    EXPECT_EQ(std::string::npos, ReadFile().find("Password"));
    EXPECT_EQ(L"s3cret&<", keyring.password);
    // A fresh object is needed to see the password again: the one that stored it keeps no copy.
    auto again = Make();
    ASSERT_TRUE(again->Load());
    EXPECT_EQ(CString(L"s3cret&<"), again->GetPassword());
    // Unticked: the keyring forgets it.
    ASSERT_TRUE(again->SetAccountPassword(L"", L""));
    EXPECT_TRUE(keyring.password.empty());
}

// The remembered password is held only until the login field has it; a password given to be
// remembered goes to the keyring and no copy stays in the settings object.
TEST_F(ConfigDataTest, KeepsNoCopyOfThePasswordOnceUsed) {
    auto config = Make();
    ASSERT_TRUE(config->Load());
    ASSERT_TRUE(config->SetAccountPassword(L"admin", L"s3cret&<"));
    EXPECT_EQ(L"s3cret&<", keyring.password);
    EXPECT_TRUE(config->GetPassword().IsEmpty());
    auto again = Make();
    ASSERT_TRUE(again->Load());
    EXPECT_EQ(CString(L"s3cret&<"), again->GetPassword());
    again->ForgetPassword();
    // GetPassword does not go back to the keyring by itself; only a new load would bring the
    // password back.
    EXPECT_TRUE(again->GetPassword().IsEmpty());
    EXPECT_EQ(L"s3cret&<", keyring.password); // still remembered in the keyring
}

TEST_F(ConfigDataTest, WithoutKeyringNothingIsRemembered) {
    keyring.available = false;
    auto config = Make();
    ASSERT_TRUE(config->Load());
    CString why;
    EXPECT_FALSE(config->CanRememberPassword(&why));
    EXPECT_FALSE(why.IsEmpty());
    // The call still succeeds without a keyring, because the account can be saved. Callers learn
    // from CanRememberPassword that the password will not be kept.
    ASSERT_TRUE(config->SetAccountPassword(L"admin", L"pw-123"));
    EXPECT_EQ(std::string::npos, ReadFile().find("pw-123"));
    EXPECT_EQ(0, keyring.stores);
}

TEST_F(ConfigDataTest, OldPlainPasswordIsReadOnceAndDroppedAtTheNextSave) {
    WriteFile("<ZORManagerConfig><ServerList></ServerList><LastServer>h</LastServer>"
              "<Account>admin</Account><Password>old-pw</Password></ZORManagerConfig>");
    auto config = Make();
    ASSERT_TRUE(config->Load());
    EXPECT_EQ(CString(L"old-pw"), config->GetPassword());
    // Any change that saves will do; adding a server rewrites the whole file without the old
    // element.
    config->AddServer(L"h");
    EXPECT_EQ(std::string::npos, ReadFile().find("old-pw"));
    EXPECT_EQ(std::string::npos, ReadFile().find("Password"));
}

TEST_F(ConfigDataTest, WriteFailureIsReported) {
    auto config = Make();
    ASSERT_TRUE(config->Load());
    // The folder is changed after the load so that only the save fails. Folders cannot be made
    // under /proc, not even by root.
    config->SetFolder("/proc/no-such-folder/x");
    EXPECT_FALSE(config->AddServer(L"a"));
    // AddServer also returns false for a server already listed, so this flag is what tells a
    // failed write apart.
    EXPECT_TRUE(config->LastSaveFailed());
}

TEST_F(ConfigDataTest, StandardAndPortableFolders) {
    CConfigData config;
    const char* saved = std::getenv("XDG_CONFIG_HOME");
    // Copied because the setenv calls below may invalidate the pointer that getenv returned.
    const std::string keep = saved ? saved : "";
    ::unsetenv("ZORCLIENT_CONFIG_DIR");
    ::setenv("XDG_CONFIG_HOME", "/home/u/.cfg", 1);
    EXPECT_EQ("/home/u/.cfg/qel-suite/zormanager.cfg", config.GetFilePath());
    ::setenv("ZORCLIENT_CONFIG_DIR", "/media/stick/portable-cfg", 1);
    // The portable folder wins over XDG_CONFIG_HOME and is used as it stands, without the
    // qel-suite subfolder. The same object gives both paths, so the environment is read at each
    // call.
    EXPECT_EQ("/media/stick/portable-cfg/zormanager.cfg", config.GetFilePath());
    ::unsetenv("ZORCLIENT_CONFIG_DIR");
    // Other tests may run in the same process, so the variable is put back, or removed if it was
    // not set.
    if (saved)
        ::setenv("XDG_CONFIG_HOME", keep.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

} // namespace
