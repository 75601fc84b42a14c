// Groups of real recordings made by the recording writer (per-channel files of version 0x300, a
// single-file recording of version 0x200 with three channels) in a card's folders: the scan finds
// them, and the decoder libraries' information fills durations and channel counts, read again
// only while it is not trusted; a reader on another thread never sees a half-written record. The
// same in folders named as users name theirs.

#include "player/recordings/FolderScan.h"

#include "platform/temp_folder.h"
#include "support/UserNames.h"

#include <RecordingWriter.h>

#include "decoder/qeldecoder/QelDecoder.h"

#include <platform/files.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

class RealRecordingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        using namespace recwriter;
        const fs::path card = m_dir.path();
        const char* channels[] = {"C1", "C2", "C3", "C4"};
        for (int c = 0; c < 4; ++c) {
            RecordingSpec spec;
            spec.file.version = kVersion300;
            spec.file.width = 176;
            spec.file.height = 144;
            spec.seconds = 3;
            const fs::path folder = card / "2013" / ("ch" + std::to_string(c + 1));
            fs::create_directories(folder);
            WriteRecording(
                (folder / (std::string("QEL_20130107_080000_") + channels[c] + "_01.h264"))
                    .string(),
                spec);
        }
        RecordingSpec single;
        single.file.version = kVersion200;
        single.file.width = 176;
        single.file.height = 144;
        single.channels = 3;
        single.seconds = 2;
        WriteRecording((card / "2013" / "krv_20130107_090000_n0_05.H264").string(), single);
    }

    RecordGroupList Scan(const fs::path& root = {}) {
        RecordGroupList groups;
        ScanCondition condition;
        condition.rootPath =
            plat::WidePathFromUtf8(root.empty() ? m_dir.path() : root.string()).c_str();
        CFolderScanner scanner(condition, groups);
        EXPECT_TRUE(scanner.Run());
        return groups;
    }

    testing_support::TempFolder m_dir;
};

TEST_F(RealRecordingsTest, ScanGroupsThemAndTheDecodersDescribeThem) {
    RecordGroupList groups = Scan();
    ASSERT_EQ(groups.size(), 2u);
    CRecordGroup* channels = groups[0]->IsPerChannel() ? groups[0].get() : groups[1].get();
    CRecordGroup* single = groups[0]->IsPerChannel() ? groups[1].get() : groups[0].get();
    EXPECT_EQ(channels->GetChannelFileCount(), 4u);
    EXPECT_EQ(channels->GetStartKey(),
              2013ull * 1000000000000ull + 100000000ull + 7000000ull + 80000ull);
    EXPECT_EQ(single->GetAlarmType(), 5);
    EXPECT_TRUE(single->IsAlarm());

    EXPECT_TRUE(channels->RefreshFileInfo());
    EXPECT_TRUE(single->RefreshFileInfo());
    const MediaFileInfo info = channels->GetChannelFileInfo();
    EXPECT_EQ(info.Width, 176);
    EXPECT_EQ(info.Height, 144);
    EXPECT_EQ(info.FramesPerSecond, 25);
    EXPECT_NEAR(double(channels->GetDuration()), 3.0, 1.0);
    EXPECT_NEAR(double(single->GetDuration()), 2.0, 1.0);
    EXPECT_EQ(single->GetFileCountText(), CString(L"3"));
    EXPECT_EQ(channels->GetFileCountText(), CString(L"4"));
    EXPECT_EQ(std::wstring(single->GetDurationText().GetString()).substr(0, 5), L"0:00:");

    // Trusted now: not read again.
    EXPECT_FALSE(channels->RefreshFileInfo());
    EXPECT_FALSE(single->RefreshFileInfo());
}

TEST_F(RealRecordingsTest, AFileThatIsNotARecordingGivesNoInformation) {
    const fs::path fake = fs::path(m_dir.path()) / "fake" / "QEL_20130107_100000_C1_01.h264";
    fs::create_directories(fake.parent_path());
    std::ofstream(fake) << std::string(4096, 'x');
    RecordGroupList groups = Scan();
    ASSERT_EQ(groups.size(), 3u);
    for (auto& g : groups) {
        if (!(g->GetTimeToken() == L"100000"))
            continue;
        EXPECT_TRUE(g->RefreshFileInfo());
        EXPECT_EQ(g->GetDuration(), 0u);
        EXPECT_EQ(g->GetDurationText(), CString(L"0:00:00"));
    }
}

TEST_F(RealRecordingsTest, ReadersOnTheMainThreadSeeWholeRecords) {
    RecordGroupList groups = Scan();
    CRecordGroup* channels = groups[0]->IsPerChannel() ? groups[0].get() : groups[1].get();
    std::atomic<bool> done{false};
    std::thread info([&] {
        for (int i = 0; i < 20; ++i) {
            channels->RefreshFileInfo({[&](LPCWSTR path, MediaFileInfo* out) {
                                           *out = MediaFileInfo{};
                                           const BOOL ok = QELNET_Stream_GetFileInfo(path, out);
                                           out->Duration += 6000; // forces the next read
                                           return ok;
                                       },
                                       nullptr});
        }
        done = true;
    });
    while (!done) {
        const MediaFileInfo seen = channels->GetChannelFileInfo();
        if (seen.Duration != 0) {
            EXPECT_EQ(seen.Width, 176);
            EXPECT_EQ(seen.Height, 144);
        }
    }
    info.join();
}

// The card's recordings moved into folders named in Chinese, with an en dash, a space, an emoji and
// a long Chinese name (the recordings' own folder named so too): the scan finds both groups under
// their full paths and the decoder libraries describe them.
TEST_F(RealRecordingsTest, FoldersOfAnyNameAreScannedAndDescribed) {
    const fs::path card = m_dir.path();
    for (const auto& user : testsupport::UserNames()) {
        SCOPED_TRACE(user.what);
        const fs::path root = card / user.name;
        fs::create_directories(root);
        fs::rename(card / "2013", root / user.name);
        RecordGroupList groups = Scan(root);
        ASSERT_EQ(groups.size(), 2u);
        for (auto& group : groups) {
            std::vector<CString> files;
            group->GetChannelFiles(files);
            const std::wstring path =
                (files.empty() ? group->GetFilePath() : files.front()).GetString();
            EXPECT_EQ(path.rfind(plat::WidePathFromUtf8((root / user.name).string()), 0), 0u);
            EXPECT_TRUE(group->RefreshFileInfo());
            EXPECT_GT(group->GetDuration(), 0u);
        }
        fs::rename(root / user.name, card / "2013");
    }
}

} // namespace
