// The command line a start builds from its first argument comes back whole from the main frame's
// splitter, whatever the argument holds.
#include "player/app/TOSKPlayerApp.h"
#include "player/frame/CommandLine.h"

#include <gtest/gtest.h>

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

} // namespace
