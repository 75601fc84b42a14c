// The remembered password in a real desktop keyring (a private one started by the test), and a
// keyring that could only be used after a prompt (none made yet, or locked) left alone: no
// prompt is asked for, and the password is kept nowhere.
#include "manager/core/ConfigData.h"

#include "manager/support/PrivateKeyring.h"
#include "support/ProcessTempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using qeltest::PrivateKeyring;

// The process asks the keyring once: each test that starts one needs a process of its own (as
// ctest runs them).
bool FirstKeyringOfTheProcess() {
    static int started = 0;
    return started++ == 0;
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// One process asks the keyring once, so everything happens in one test.
TEST(ConfigKeyring, PasswordLivesInTheKeyringOnly) {
    if (!FirstKeyringOfTheProcess())
        GTEST_SKIP() << "the keyring was asked already in this process";
    PrivateKeyring keyring;
    const std::string folder =
        (keyring.Folder().empty() ? testsupport::ProcessTempDir() : keyring.Folder()) + "/config";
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

class ConfigKeyringNeedingAPrompt : public ::testing::TestWithParam<PrivateKeyring::State> {};

TEST_P(ConfigKeyringNeedingAPrompt, IsNotUsedAndAsksForNoPrompt) {
    if (!FirstKeyringOfTheProcess())
        GTEST_SKIP() << "the keyring was asked already in this process";
    PrivateKeyring keyring(GetParam());
    if (!keyring.Started())
        GTEST_SKIP() << "gnome-keyring-daemon could not start";
    keyring.UnblockAfter(std::chrono::seconds(10));
    const std::string folder = keyring.Folder() + "/config";
    ASSERT_EQ(0, std::system(("mkdir -p '" + folder + "'").c_str()));
    std::ofstream(folder + "/zormanager.cfg")
        << "<ZORManagerConfig><LastServer>127.0.0.1</LastServer><Account>admin</Account>"
           "</ZORManagerConfig>";

    CConfigData config;
    config.SetFolder(folder);
    ASSERT_TRUE(config.Load());
    EXPECT_EQ(CString(L"admin"), config.GetAccount());
    EXPECT_TRUE(config.GetPassword().IsEmpty());
    CString why;
    EXPECT_FALSE(config.CanRememberPassword(&why));
    EXPECT_NE(-1, why.Find(L"prompt")) << why.GetString();
    ASSERT_TRUE(config.SetAccountPassword(L"admin", L"new-secret"));
    EXPECT_EQ(std::string::npos, ReadAll(config.GetFilePath()).find("new-secret"));
    EXPECT_EQ(0, keyring.PromptsAsked());
}

INSTANTIATE_TEST_SUITE_P(States, ConfigKeyringNeedingAPrompt,
                         ::testing::Values(PrivateKeyring::kEmpty, PrivateKeyring::kLocked),
                         [](const auto& info) {
                             return info.param == PrivateKeyring::kEmpty ? "NoKeyringYet"
                                                                         : "Locked";
                         });

} // namespace
