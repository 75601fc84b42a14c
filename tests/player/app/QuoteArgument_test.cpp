// The command line a start builds from its first argument comes back whole from the main frame's
// splitter, whatever the argument holds, and names the file by its full, normal path, so that a
// running player it is handed to (with another working folder) finds the same file.
#include "player/app/TOSKPlayerApp.h"
#include "player/frame/CommandLine.h"

#include "platform/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <platform/fs_path.h>

CTOSKPlayerApp _Module;

namespace {

TEST(QuoteArgument, TheFrameSplitsItBackIntoTheArgument) {
    const std::wstring cases[] = {
        L"/media/card/QEL_20240102_083000_N0_01.h264",
        L"/home/u/my recordings/录像 1.h264",
        L"/tmp/a \"quoted\" name.h264",
        L"/tmp/trailing\\",
        L"/tmp/back\\\\slashes\\\" and quote",
        L"\t tabs and  spaces ",
    };
    for (const std::wstring& argument : cases) {
        const std::wstring line = QuoteArgument(argument);
        const std::vector<std::wstring> split = SplitCommandLine(line.c_str());
        ASSERT_EQ(split.size(), 1u) << std::string(line.begin(), line.end());
        EXPECT_EQ(split[0], argument);
    }
    EXPECT_TRUE(QuoteArgument(L"").empty());
    EXPECT_TRUE(SplitCommandLine(QuoteArgument(L"").c_str()).empty());
}

TEST(CommandLineOfArgument, NamesTheFileByItsFullNormalPath) {
    testing_support::TempFolder folder;
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::create_directories(folder / "card/day");
    std::filesystem::current_path(folder / "card");
    const std::wstring card =
        plat::WideFromPath(std::filesystem::current_path()); // as the system reads it
    struct Case {
        const char* argument;
        std::wstring path;
    };
    const Case cases[] = {
        {"QEL_20240102_083000_N0_01.h264", card + L"/QEL_20240102_083000_N0_01.h264"},
        {"./QEL_20240102_083000_N0_01.h264", card + L"/QEL_20240102_083000_N0_01.h264"},
        {"day//QEL_20240102_083000_N0_01.h264", card + L"/day/QEL_20240102_083000_N0_01.h264"},
        {"day/../day/./QEL_20240102_083000_N0_01.h264",
         card + L"/day/QEL_20240102_083000_N0_01.h264"},
        {"/media//card/./a/../QEL_20240102_083000_N0_01.h264",
         L"/media/card/QEL_20240102_083000_N0_01.h264"},
    };
    for (const Case& c : cases) {
        const std::wstring line = CommandLineOfArgument(c.argument);
        const std::vector<std::wstring> split = SplitCommandLine(line.c_str());
        ASSERT_EQ(split.size(), 1u) << c.argument;
        EXPECT_EQ(split[0], c.path) << c.argument;
    }
    EXPECT_TRUE(CommandLineOfArgument("").empty());
    std::filesystem::current_path(before);
}

} // namespace
