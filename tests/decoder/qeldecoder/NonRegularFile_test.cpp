// A FIFO named as a recording: the file information query and a sync group's AddFile refuse it
// with their failure result instead of waiting forever for a writer.
#include "decoder/qeldecoder/QelDecoder.h"

#include "platform/media/media_tools.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const VideoMargins kMargins{2, 15, 2, 2};

// Runs `call` on a thread of its own; when it does not return within a generous limit, a writer
// opens the FIFO to release it, and the call counts as hung.
template <typename Call> bool ReturnsWithoutHanging(const std::filesystem::path& fifo, Call call) {
    auto result = std::async(std::launch::async, call);
    if (result.wait_for(std::chrono::seconds(10)) == std::future_status::ready)
        return true;
    const int release = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    result.wait();
    if (release >= 0)
        close(release);
    return false;
}

TEST(NonRegularFile, FifoIsRefusedWithoutHanging) {
    qeltest::TempDir dir("qel-fifo");
    const auto fifo = dir / "pipe.rec";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const std::string narrow = fifo.string();
    const std::wstring path(narrow.begin(), narrow.end());

    int32_t info = 1;
    EXPECT_TRUE(ReturnsWithoutHanging(fifo, [&] {
        MediaFileInfo out{};
        info = QELNET_Stream_GetFileInfo(path.c_str(), &out);
    }));
    EXPECT_EQ(info, 0);

    ASSERT_TRUE(QELNET_Decoder_Init());
    const int32_t group = QELNET_SyncGroup_Create();
    ASSERT_NE(group, 0);
    int32_t index = 1;
    EXPECT_TRUE(ReturnsWithoutHanging(fifo, [&] {
        index = QELNET_SyncGroup_AddFile(group, path.c_str(), nullptr, &kMargins, nullptr);
    }));
    EXPECT_EQ(index, 0);
    QELNET_SyncGroup_Stop(group);
    QELNET_SyncGroup_Destroy(group);
    QELNET_Decoder_Cleanup();
}

} // namespace
