// The folder walk on real folder trees: which files are taken, how they group, the order of
// channel files, symbolic links (loops) not followed, unreadable folders skipped, a stop keeping
// what was found, an empty root walking nothing, and the search filter.

#include "player/recordings/FolderScan.h"
#include "player/recordings/ScanTree.h"

#include "platform/temp_folder.h"

#include <platform/files.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using scantree::WriteBytes;

// Builds real folder trees in a temporary folder, runs CFolderScanner over them and compares the
// groups it fills with the files written. The scanner works on a group list owned by the caller
// and reports each folder it enters through onFolder, which the tests use to record the walk's
// order, to count folders and to time a stop. Run returns TRUE for a walk that reached its end,
// even past unreadable folders, and FALSE for one that was stopped or had no root. Groups are read
// after Run returns or from inside onFolder, which runs on the walking thread.
std::wstring Wide(const fs::path& p) {
    return plat::WidePathFromUtf8(p.string());
}

// One walk's outcome: the groups, the search pattern of each folder in the order entered, and what
// Run returned.
struct Scan {
    RecordGroupList groups;
    std::vector<std::wstring> folders;
    BOOL result = FALSE;
};

Scan ScanTree(const fs::path& root, ScanCondition condition = {}) {
    Scan scan;
    condition.rootPath = Wide(root).c_str();
    // The scanner fills scan.groups in place, so the results are there as soon as Run returns.
    CFolderScanner scanner(condition, scan.groups);
    scanner.onFolder = [&](const std::wstring& pattern) { scan.folders.push_back(pattern); };
    scan.result = scanner.Run();
    return scan;
}

class FolderScanTest : public ::testing::Test {
protected:
    fs::path Root() const { return m_dir.path(); }
    testing_support::TempFolder m_dir;
};

TEST_F(FolderScanTest, TakesOnlyRecordingFilesOfMoreThan100Bytes) {
    struct Case {
        const char* path;
        size_t bytes;
        bool taken;
    };
    // The sizes sit on the limit: 101 bytes is taken, 100 is not. Each name has its own second, so
    // the files taken never merge and every one gives a group of its own.
    const Case cases[] = {
        {"QEL_20130107_235959_N0_01.h264", 101, true},
        {"qel_20130107_235958_n0_01.H264", 101, true},
        {"sub/deeper/KRV_20130107_235957_N0_02.h264", 4096, true},
        {"QEL_20130107_235956_N0_01.h264x", 101, false},
        {"QEL_20130107_235955_N0_01.h264.bak", 101, false},
        {"QEL_20130107_235954_N0_0.h264", 101, false},   // 29 characters
        {"QEL_20130107_235953_N0_011.h264", 101, false}, // 31 characters
        {"QEX_20130107_235952_N0_01.h264", 101, false},
        {"QEL_20130107_235951_N0_01.h265", 101, false},
        {"QEL_20130107_235950_N0_01.h264", 100, false},
        {"QEL_20130107_235949_N0_01.h264", 0, false},
    };
    for (const Case& c : cases)
        WriteBytes(Root() / c.path, c.bytes);
    fs::create_directories(Root() / "QEL_20130107_235948_N0_01.h264"); // a folder of that name

    const Scan scan = ScanTree(Root());
    EXPECT_TRUE(scan.result);
    std::vector<std::wstring> taken;
    // The names taken all carry N0, the single-file form, so each group holds one path and no
    // channel files.
    for (const auto& g : scan.groups) {
        EXPECT_FALSE(g->IsPerChannel());
        taken.push_back(plat::WidePathFromUtf8(
            fs::relative(plat::Utf8Path(g->GetFilePath().GetString()), Root()).string()));
    }
    std::vector<std::wstring> expected;
    for (const Case& c : cases)
        if (c.taken)
            expected.push_back(plat::WidePathFromUtf8(c.path));
    // The file system lists entries in no fixed order, so both sides are sorted before they are
    // compared.
    std::sort(taken.begin(), taken.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(taken, expected);
    EXPECT_EQ(scan.folders.front(), Wide(Root()) + L"/*.*");
}

TEST_F(FolderScanTest, ChannelFilesOfOneRecordingFormOneGroupInTheOrderFound) {
    const char* channels[] = {"C1", "C2", "C3", "C4"};
    // The same recording number with four channel names gives one start time, so the files belong
    // together although each lies in its own folder.
    for (int c = 0; c < 4; ++c)
        WriteBytes(Root() / ("ch" + std::to_string(c)) / scantree::RecordingName(100, channels[c]),
                   200);
    const Scan scan = ScanTree(Root());
    ASSERT_EQ(scan.groups.size(), 1u);
    const CRecordGroup& group = *scan.groups[0];
    EXPECT_TRUE(group.IsPerChannel());
    std::vector<CString> files;
    group.GetChannelFiles(files);
    ASSERT_EQ(files.size(), 4u);
    // The order found is the order in which the walk entered the channels' folders.
    std::vector<std::wstring> order;
    for (const std::wstring& pattern : scan.folders)
        if (pattern.find(L"/ch") != std::wstring::npos)
            order.push_back(pattern.substr(0, pattern.size() - 4));
    ASSERT_EQ(order.size(), 4u);
    // rfind with position 0 can only match at the start, so this asks whether file i lies in the
    // i-th folder entered. The added "/" makes the folder name match whole.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(std::wstring(files[i].GetString()).rfind(order[i] + L"/", 0), 0u) << i;
}

TEST_F(FolderScanTest, GroupsAcrossFoldersButNeverMixesFormats) {
    // All three files share one date and time. The C1 and C2 files join despite different folders,
    // prefixes and alarm digits; the N0 file is a single-file recording and must stay apart.
    WriteBytes(Root() / "card1" / "QEL_20130107_080000_C1_05.h264", 200);
    WriteBytes(Root() / "card2" / "KRV_20130107_080000_C2_01.h264", 200);
    WriteBytes(Root() / "card2" / "QEL_20130107_080000_N0_01.h264", 200);
    const Scan scan = ScanTree(Root());
    ASSERT_EQ(scan.groups.size(), 2u);
    size_t perChannel = 0;
    for (const auto& g : scan.groups) {
        std::vector<CString> files;
        g->GetChannelFiles(files);
        if (g->IsPerChannel()) {
            ++perChannel;
            EXPECT_EQ(files.size(), 2u);
            EXPECT_TRUE(g->GetFilePath().IsEmpty());
        } else {
            EXPECT_TRUE(files.empty());
            EXPECT_FALSE(g->GetFilePath().IsEmpty());
        }
    }
    EXPECT_EQ(perChannel, 1u);
}

TEST_F(FolderScanTest, ExistingGroupsTakeFurtherFilesOfTheirRecording) {
    RecordGroupList groups;
    // The list is not empty when the scan starts. The C2 file has this group's date and time, so
    // it must join it as a second channel file instead of opening a new group.
    groups.push_back(std::make_unique<CRecordGroup>(TRUE, L"QEL_20130107_080000_C1_05"));
    groups.back()->AddChannelFile(L"/elsewhere/QEL_20130107_080000_C1_05.h264");
    WriteBytes(Root() / "QEL_20130107_080000_C2_05.h264", 200);
    ScanCondition condition;
    condition.rootPath = Wide(Root()).c_str();
    CFolderScanner scanner(condition, groups);
    EXPECT_TRUE(scanner.Run());
    ASSERT_EQ(groups.size(), 1u);
    std::vector<CString> files;
    groups[0]->GetChannelFiles(files);
    EXPECT_EQ(files.size(), 2u);
}

TEST_F(FolderScanTest, SymbolicLinksAreNotFollowed) {
    WriteBytes(Root() / "a" / "QEL_20130107_080000_N0_01.h264", 200);
    fs::create_directory_symlink(Root(), Root() / "a" / "loop"); // a loop back to the root
    fs::create_directory_symlink(Root() / "a", Root() / "again");
    fs::create_symlink(Root() / "a" / "QEL_20130107_080000_N0_01.h264",
                       Root() / "QEL_20130107_090000_N0_01.h264");
    const Scan scan = ScanTree(Root());
    EXPECT_TRUE(scan.result);
    // Following "again" or "loop" would enter more folders, and taking the linked file would add a
    // group for 090000.
    ASSERT_EQ(scan.groups.size(), 1u);
    EXPECT_EQ(scan.groups[0]->GetTitle(), CString(L"QEL_20130107_080000_N0_01"));
    EXPECT_EQ(scan.folders.size(), 2u); // the root and "a"
}

TEST_F(FolderScanTest, ARootThatIsASymbolicLinkIsNotWalked) {
    WriteBytes(Root() / "real" / "QEL_20130107_080000_N0_01.h264", 200);
    fs::create_directory_symlink(Root() / "real", Root() / "link");
    // The rule for links holds for the starting folder too, although it leads to a folder with a
    // valid recording.
    const Scan scan = ScanTree(Root() / "link");
    EXPECT_TRUE(scan.groups.empty());
}

// Root may read every folder: the walk runs in a child process as "nobody".
TEST_F(FolderScanTest, UnreadableFoldersAreSkipped) {
    WriteBytes(Root() / "open" / "QEL_20130107_080000_N0_01.h264", 200);
    WriteBytes(Root() / "closed" / "QEL_20130107_090000_N0_01.h264", 200);
    WriteBytes(Root() / "zlast" / "QEL_20130107_100000_N0_01.h264", 200);
    // The child gives up root's rights, so other users need read and search permission on the root
    // and the open folders, and read permission on the files. Explicit modes make this independent
    // of the umask.
    chmod(Root().c_str(), 0755);
    for (const char* d : {"open", "zlast"}) {
        chmod((Root() / d).c_str(), 0755);
        // Rebuilds the names written above: "open" holds the 08 o'clock file, "zlast" the 10
        // o'clock one.
        chmod((Root() / d /
               (std::string("QEL_20130107_") + (d[0] == 'o' ? "08" : "10") + "0000_N0_01.h264"))
                  .c_str(),
              0644);
    }
    // Mode 0 shuts out even the owner, though not root, hence the change of user in the child.
    chmod((Root() / "closed").c_str(), 0);
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group must change first: once the user id is given up, the process may no longer
        // change its group. On failure the child exits without writing, so the parent reads end of
        // file and fails on the byte count.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(2);
        // The child has its own copy of memory after the fork, so the result can reach the parent
        // only through the pipe, as one digit for the group count and one letter for Run's result.
        const Scan scan = ScanTree(Root());
        // One write of both bytes: a pipe passes it whole, so the parent never reads half.
        const char out[2] = {static_cast<char>('0' + scan.groups.size()), scan.result ? 'y' : 'n'};
        (void)!write(pipeFds[1], out, 2);
        // Ends the child on the spot, so it does not run on into the rest of the test and the
        // fixture's cleanup, which are the parent's.
        _exit(0);
    }
    // While the parent holds a write end open, read would never report end of file, and a child
    // that died early would leave the loop below waiting.
    close(pipeFds[1]);
    char answer[2] = {};
    size_t got = 0;
    while (got < 2) {
        const ssize_t n = read(pipeFds[0], answer + got, 2 - got);
        // An interrupted read is tried again; end of file or another error ends the loop with
        // fewer than two bytes.
        if (n <= 0 && !(n < 0 && errno == EINTR))
            break;
        if (n > 0)
            got += size_t(n);
    }
    close(pipeFds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // Restored before the assertions, since a failing ASSERT returns at once and the folder must
    // be readable again to be cleaned up.
    chmod((Root() / "closed").c_str(), 0755);
    ASSERT_EQ(got, 2u);
    // The two groups of "open" and "zlast": the closed folder costs its own recording but does not
    // end the walk.
    EXPECT_EQ(answer[0], '2');
    EXPECT_EQ(answer[1], 'y');
}

TEST_F(FolderScanTest, AnEmptyRootWalksNothing) {
    RecordGroupList groups;
    CFolderScanner scanner(ScanCondition{}, groups);
    bool called = false;
    scanner.onFolder = [&](const std::wstring&) { called = true; };
    EXPECT_FALSE(scanner.Run());
    EXPECT_FALSE(called);
    EXPECT_TRUE(groups.empty());
}

TEST_F(FolderScanTest, AStopKeepsTheGroupsFoundAndReadsNoFurtherEntry) {
    scantree::MakeRecordingTree(Root(), 40, 8);
    RecordGroupList groups;
    ScanCondition condition;
    condition.rootPath = Wide(Root()).c_str();
    CFolderScanner scanner(condition, groups);
    int folders = 0;
    uint64_t takenAtStop = 0;
    size_t groupsAtStop = 0;
    // Run calls this on its own thread, so groups can be read here without a lock. The counts
    // taken at the 20th folder are compared with those after Run: any file taken from that folder
    // or a later one would raise them.
    scanner.onFolder = [&](const std::wstring&) {
        if (++folders == 20) {
            scanner.RequestStop();
            takenAtStop = scanner.FilesTaken();
            groupsAtStop = groups.size();
        } else {
            EXPECT_LT(folders, 20) << "a folder entered after the stop";
        }
    };
    EXPECT_FALSE(scanner.Run());
    EXPECT_EQ(scanner.FilesTaken(), takenAtStop);
    EXPECT_EQ(groups.size(), groupsAtStop);
    EXPECT_GT(groups.size(), 0u);
    // A group kept after a stop must be whole: a per-channel one has at least one file, a
    // single-file one has its path.
    for (const auto& g : groups)
        EXPECT_TRUE(g->IsPerChannel() ? g->GetChannelFileCount() > 0 : !g->GetFilePath().IsEmpty());
}

TEST_F(FolderScanTest, TenThousandFilesWithALoopAndAStopOnAnotherThread) {
    const int recordings = scantree::MakeRecordingTree(Root(), 500, 20);
    fs::create_directory_symlink(Root(), Root() / "d00" / "loop");
    fs::create_directories(Root() / "d01" / "empty");
    {
        const Scan scan = ScanTree(Root());
        EXPECT_TRUE(scan.result);
        // One group for each recording made; following the loop would take files a second time and
        // break the total of 10000 below.
        EXPECT_EQ(int(scan.groups.size()), recordings);
        size_t files = 0;
        for (const auto& g : scan.groups)
            files += g->IsPerChannel() ? g->GetChannelFileCount() : 1;
        EXPECT_EQ(files, 10000u);
    }
    // A stop from another thread ends the walk: the thread finishes with what it had.
    RecordGroupList groups;
    ScanCondition condition;
    condition.rootPath = Wide(Root()).c_str();
    CFolderScanner scanner(condition, groups);
    // Atomic because the walking thread counts while this thread polls.
    std::atomic<int> folders{0};
    scanner.onFolder = [&](const std::wstring&) { ++folders; };
    // Starts as TRUE so that the FALSE expected below can only come from Run. It is read after the
    // join, as is groups, which the walk changes without a lock.
    BOOL result = TRUE;
    std::thread walk([&] { result = scanner.Run(); });
    // Waits until the walk is well under way, so the stop lands in the middle of it and not before
    // it starts.
    while (folders.load() < 50)
        std::this_thread::yield();
    scanner.RequestStop();
    walk.join();
    EXPECT_FALSE(result);
    EXPECT_LT(int(groups.size()), recordings);
}

struct FilterCase {
    const wchar_t* title;
    bool accepted;
};

TEST(ScanConditionTest, TheSearchFilterTakesTheDayTheWindowAndTheTickedAlarms) {
    ScanCondition c;
    c.filter = true;
    c.date.wYear = 2013;
    c.date.wMonth = 1;
    c.date.wDay = 7;
    c.startTime.wHour = 8;
    c.endTime.wHour = 17;
    c.endTime.wMinute = 30;
    // Entry i belongs to alarm digit i + 2: 02 and 04 are ticked, 03 and 05 are not.
    c.alarmTypes = {TRUE, FALSE, TRUE, FALSE}; // front door, brake
    // With the filter on, a title must have the chosen day and a time from 08:00:00 to 17:30:00,
    // both ends included, before its alarm digit counts. A title without a time is refused.
    const FilterCase cases[] = {
        {L"QEL_20130107_080000_C1_01", true},  // normal recordings always
        {L"QEL_20130107_075959_C1_01", false}, // before the window
        {L"QEL_20130107_173000_C1_01", true},  // the window's end is included
        {L"QEL_20130107_173001_C1_01", false}, {L"QEL_20130108_120000_C1_01", false}, // another day
        {L"QEL_20130107_120000_C1_02", true},  // front door: ticked
        {L"QEL_20130107_120000_C1_03", false}, // back door: not ticked
        {L"QEL_20130107_120000_C1_04", true},  {L"QEL_20130107_120000_C1_05", false},
        {L"QEL_20130107_120000_C1_0x", true}, // not a digit: normal
        {L"QEL_2013010_1200000_C1_01", false}, {L"QEL_20130107", false},
    };
    for (const FilterCase& f : cases)
        EXPECT_EQ(c.Accepts(f.title), f.accepted) << std::wstring(f.title).c_str();
    // With the filter off, even a title that is no recording name passes.
    c.filter = false;
    EXPECT_TRUE(c.Accepts(L"anything"));
}

} // namespace
