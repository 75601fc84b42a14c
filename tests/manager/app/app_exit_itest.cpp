// Exit codes of the program at start-up, with Qt's offscreen platform: a second instance ends at
// once with 0 and says nothing; a missing skin archive gives its message and 1; an unreadable
// settings file gives its message and the start goes on.
#include "client_process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>

namespace {

using clienttest::ClientProcess;
using clienttest::ReadText;
using clienttest::RunFolder;

const std::string kProgram = QEL_BINARY_DIR "/manager/ZORClient";

std::vector<std::string> Offscreen(const RunFolder& run) {
    auto env = run.Env();
    env.push_back("QT_QPA_PLATFORM=offscreen");
    return env;
}

// The program without its Skins folder beside it.
std::string CopyWithoutSkins(const RunFolder& run) {
    const std::string copy = run.Path() + "/ZORClient";
    EXPECT_EQ(0, std::system(("cp '" + kProgram + "' '" + copy + "'").c_str()));
    return copy;
}

TEST(AppExit, SecondInstanceEndsAtOnceWithZeroAndSaysNothing) {
    RunFolder run;
    // The first instance's lock, held by the test.
    const int fd = ::open((run.Runtime() + "/CZORManagerApp.lock").c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(0, ::flock(fd, LOCK_EX | LOCK_NB));
    ClientProcess second(kProgram, Offscreen(run));
    EXPECT_EQ(0, second.WaitExit(20000));
    EXPECT_EQ("", ReadText(run.MessageLog()));
    ::close(fd);
}

TEST(AppExit, MissingSkinArchiveGivesItsMessageAndOne) {
    RunFolder run;
    ClientProcess client(CopyWithoutSkins(run), Offscreen(run));
    EXPECT_EQ(1, client.WaitExit(20000));
    EXPECT_EQ("ZORClient|皮肤文件丢失！请重新安装软件！\n", ReadText(run.MessageLog()));
}

TEST(AppExit, UnreadableSettingsAreReportedAndTheStartGoesOn) {
    RunFolder run;
    // A folder where the file should be cannot be read as one.
    ASSERT_EQ(0, ::mkdir((run.Config() + "/zormanager.cfg").c_str(), 0700));
    ClientProcess client(CopyWithoutSkins(run), Offscreen(run));
    EXPECT_EQ(1, client.WaitExit(20000));
    // The settings message, then the start went on as far as the skin archive.
    EXPECT_EQ("ZORClient|无法读取设置文件，本次使用空的设置。\nZORClient|"
              "皮肤文件丢失！请重新安装软件！\n",
              ReadText(run.MessageLog()));
}

} // namespace
