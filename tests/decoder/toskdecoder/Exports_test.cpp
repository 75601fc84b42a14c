// libTOSKDecoder.so exports exactly its 26 functions, read from the library's dynamic symbols.
#include "platform/media/media_tools.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

namespace {

// Runs nm on the built library and sorts its defined dynamic symbols by type letter: names marked
// T, code symbols, go into one set and the rest into another. The first set must equal the
// expected list and the second must stay empty, so a missing function, an extra one and a stray
// data symbol fail alike. Where nm is not installed the test is skipped.
TEST(ToskExports, ExactlyTheTwentySixFunctions) {
    if (!qeltest::HaveTool("nm"))
        GTEST_SKIP() << "nm not installed";
    const std::string library = QEL_BINARY_DIR "/decoder/toskdecoder/libTOSKDecoder.so";
    bool ok = false;
    const std::string out = qeltest::RunTool("nm -D --defined-only " + library, &ok);
    ASSERT_TRUE(ok) << out;
    std::set<std::string> functions, others;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string address, type, name;
        if (!(fields >> address >> type >> name))
            continue;
        (type == "T" ? functions : others).insert(name);
    }
    const std::set<std::string> expected = {
        "QEL_CapturePicture",
        "QEL_CloseFile",
        "QEL_CopyFrameData",
        "QEL_DrawFileFrame",
        "QEL_GetFileInfo",
        "QEL_GetFileInfoEx",
        "QEL_GetPlayPos",
        "QEL_GetPlaySpeed",
        "QEL_GetVolume",
        "QEL_InitDecoder",
        "QEL_OpenFile",
        "QEL_Pause",
        "QEL_Play",
        "QEL_PlaySound",
        "QEL_RefreshPlay",
        "QEL_ReleaseDecoder",
        "QEL_Resume",
        "QEL_SetActivePort",
        "QEL_SetAudioDataCallBack",
        "QEL_SetFileEndMsg",
        "QEL_SetGPSDataCallBack",
        "QEL_SetPlayPos",
        "QEL_SetPlaySpeed",
        "QEL_SetVolume",
        "QEL_Stop",
        "QEL_StopSound",
    };
    // A set drops duplicates, so a name entered twice above would leave fewer than 26 entries and
    // stop the test here.
    ASSERT_EQ(expected.size(), 26u);
    EXPECT_EQ(functions, expected);
    EXPECT_TRUE(others.empty()) << "also defined: " << *others.begin();
}

} // namespace
