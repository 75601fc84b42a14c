// The remembered password in a real desktop keyring (a private one started by the test).
#include "manager/core/ConfigData.h"

#include "manager/support/PrivateKeyring.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// One process asks the keyring once, so everything happens in one test.
TEST(ConfigKeyring, PasswordLivesInTheKeyringOnly) {
    qeltest::PrivateKeyring keyring;
    const std::string folder =
        (keyring.Folder().empty() ? std::string("/tmp/zorcfg-nokeyring") : keyring.Folder()) +
        "/config";
    CConfigData config;
    config.SetFolder(folder);
    ASSERT_TRUE(config.Load());
    config.AddServer(L"127.0.0.1");
    const bool remember = config.CanRememberPassword();
    ASSERT_TRUE(config.SetAccountPassword(L"admin", L"pa55-word&<"));
    const std::string file = ReadAll(config.GetFilePath());
    EXPECT_EQ(std::string::npos, file.find("pa55"));
    EXPECT_EQ(std::string::npos, file.find("Password"));
    EXPECT_NE(std::string::npos, file.find("<Account>admin</Account>"));
    if (!keyring.Started()) {
        // No keyring: nothing is remembered anywhere.
        EXPECT_FALSE(remember);
        CConfigData again;
        again.SetFolder(folder);
        ASSERT_TRUE(again.Load());
        EXPECT_TRUE(again.GetPassword().IsEmpty());
        std::remove(config.GetFilePath().c_str());
        GTEST_SKIP() << "gnome-keyring-daemon could not start: checked that nothing is kept";
    }
    ASSERT_TRUE(remember);
    EXPECT_EQ("pa55-word&<", keyring.Lookup("admin"));
    CConfigData again;
    again.SetFolder(folder);
    ASSERT_TRUE(again.Load());
    EXPECT_EQ(CString(L"pa55-word&<"), again.GetPassword());
    // Not remembered any more: the keyring forgets it.
    ASSERT_TRUE(again.SetAccountPassword(L"", L""));
    EXPECT_EQ("", keyring.Lookup("admin"));
    EXPECT_NE(std::string::npos, ReadAll(config.GetFilePath()).find("<Account></Account>"));
}

} // namespace
