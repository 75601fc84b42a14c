// A test program whose listing of its tests takes longer than ctest's default discovery limit
// (5 s), as the start of an ASan-built program linking Qt does on a loaded machine. Its tests must
// still be found and run.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace {

bool AskedForTheListing() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string arguments(std::istreambuf_iterator<char>(in), {});
    return arguments.find("--gtest_list_tests") != std::string::npos;
}

// Before main, as a program's loading and static set-up are.
const bool g_slowStart = [] {
    if (AskedForTheListing())
        std::this_thread::sleep_for(std::chrono::milliseconds(5500));
    return true;
}();

TEST(SlowListing, ItsTestsAreFound) {
    EXPECT_TRUE(g_slowStart);
}

} // namespace
