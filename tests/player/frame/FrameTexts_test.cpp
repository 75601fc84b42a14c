// The main window's pure parts: the list texts, speeds and speed buttons, the command-line
// splitter, the bounded reading of a second instance's text, and moving a snapshot into place (and
// why it could not be).

#include "player/frame/CommandLine.h"
#include "player/frame/FileMove.h"
#include "player/frame/FrameTexts.h"
#include "support/ReadOnlyFile.h"
#include "support/SmallDisk.h"

#include "platform/temp_folder.h"

#include <platform/files.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sys/vfs.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace frame_texts;

// Checks the main window's helper functions, mostly from tables of input and expected result,
// without opening a window. The text tests fix formats, button ids and string ids; the
// command-line tests cover quoting and the decoding of a UTF-16 block of a given size. The move
// tests work on real files: they prepare a target that can be replaced or an obstacle, try to move
// a picture, then look at the target, the source, the last error and any leftovers. Some obstacles
// cannot be made on every machine, and those cases are skipped.
TEST(FrameTexts, DatesAndTimesFromTheNameTokens) {
    const struct {
        // The pieces are taken by position, without checking the length. The date uses the first
        // four characters, the two after them and the last two, so "2013" gives "2013", nothing
        // and "13". The time uses the first two, the next two and the last two.
        const wchar_t* token;
        const wchar_t* date;
        const wchar_t* time;
    } cases[] = {
        {L"20130107", L"2013-01-07", L"20:13:07"},
        {L"080000", L"0800-00-00", L"08:00:00"},
        {L"2013", L"2013--13", L"20:13:13"},
        {L"", L"--", L"::"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatDate(c.token), CString(c.date)) << c.token;
        EXPECT_EQ(FormatTime(c.token), CString(c.time)) << c.token;
    }
}

// Hours are neither wrapped at 24 nor cut to two digits. The largest 32-bit value is 1193046 *
// 3600 + 1695 seconds, and 1695 seconds are 28:15.
TEST(FrameTexts, DurationsKeepEveryHour) {
    const struct {
        uint32_t seconds;
        const wchar_t* text;
    } cases[] = {
        {0, L"0:00:00"},      {2, L"0:00:02"},        {59, L"0:00:59"},
        {61, L"0:01:01"},     {3599, L"0:59:59"},     {3600, L"1:00:00"},
        {36000, L"10:00:00"}, {360000, L"100:00:00"}, {4294967295u, L"1193046:28:15"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDuration(c.seconds), CString(c.text)) << c.seconds;
}

// The text is rounded to one decimal, not cut: 1 knot is 1.852 km/h and shows as 1.9, 54 knots are
// 100.008 and show as 100.0.
TEST(FrameTexts, SpeedsInKilometresAnHour) {
    EXPECT_NEAR(KnotsToKmh(1.0), 1.852, 0.0001);
    EXPECT_NEAR(KnotsToKmh(0.0), 0.0, 1e-12);
    const struct {
        double knots;
        const wchar_t* text;
    } cases[] = {{10, L"18.5km/h"}, {0, L"0.0km/h"}, {1, L"1.9km/h"}, {54, L"100.0km/h"}};
    for (const auto& c : cases)
        EXPECT_EQ(FormatSpeed(c.knots), CString(c.text)) << c.knots;
}

TEST(FrameTexts, SpeedLevelsAndTheirButtons) {
    // The nine levels map to ids 10501 to 10509, with level 0 at 10505, and the mapping must work
    // both ways.
    for (int level = -4; level <= 4; ++level) {
        const UINT id = SpeedButtonId(level);
        EXPECT_EQ(id, UINT(10505 + level));
        // 99 is no valid level, so an output that was never written fails the comparison below.
        int back = 99;
        EXPECT_TRUE(SpeedLevelOfButton(id, &back));
        EXPECT_EQ(back, level);
    }
    // Levels outside -4 to 4 have no button and give id 0; the ids just beyond both ends, 10500
    // and 10510, are likewise refused.
    for (int level : {-5, 5, 100, -100})
        EXPECT_EQ(SpeedButtonId(level), 0u) << level;
    int level = 0;
    EXPECT_FALSE(SpeedLevelOfButton(10500, &level));
    EXPECT_FALSE(SpeedLevelOfButton(10510, &level));
}

// Types 2 to 5 have a text of their own; the others tried here, 0 and 1 included, share 31205.
TEST(FrameTexts, DescriptionsByAlarmType) {
    const std::pair<int, UINT> cases[] = {{2, 31201}, {3, 31202}, {4, 31203}, {5, 31204},
                                          {0, 31205}, {1, 31205}, {6, 31205}, {9, 31205}};
    for (const auto& [type, id] : cases)
        EXPECT_EQ(DescriptionStringId(type), id) << type;
}

// Backslashes are special only before a quote: two and a quote give one backslash and open a
// quoted part, one and a quote give a literal quote, and those in C:\dir\file stay. An unclosed
// quote runs to the end of the line, and an empty pair still makes an argument.
TEST(CommandLine, SplitsAsTheWindowsRulesDo) {
    const struct {
        const wchar_t* line;
        std::vector<std::wstring> args;
    } cases[] = {
        {L"", {}},
        {L"   ", {}},
        {L"/a/b.h264", {L"/a/b.h264"}},
        {L"  one two\tthree ", {L"one", L"two", L"three"}},
        {L"\"/a b/c.h264\" next", {L"/a b/c.h264", L"next"}},
        {L"a\\\\\"b c\"", {L"a\\b c"}},
        {L"a\\\"b", {L"a\"b"}},
        {L"C:\\dir\\file", {L"C:\\dir\\file"}},
        {L"\"unterminated arg", {L"unterminated arg"}},
        {L"\"\"", {L""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitCommandLine(c.line), c.args) << c.line;
    EXPECT_TRUE(SplitCommandLine(nullptr).empty());
}

// The size is in bytes and the limit in UTF-16 units including the terminator: 8 bytes cover the 4
// units "/x/y", and a limit of 4 leaves room for "/x/". An odd size, a size of zero or a null
// pointer gives an empty text.
TEST(CommandLine, CopyDataTextStaysInsideTheBlock) {
    const char16_t text[] = u"/x/y.h264";
    const struct {
        const void* data;
        size_t bytes;
        size_t max;
        const wchar_t* expected;
    } cases[] = {
        {text, sizeof text, 4096, L"/x/y.h264"},
        {text, 8, 4096, L"/x/y"}, // no terminator inside the size: only what it covers
        {text, 7, 4096, L""},     // not a whole number of units
        {text, 0, 4096, L""},
        {nullptr, 20, 4096, L""},
        {text, sizeof text, 4, L"/x/"}, // cut to max - 1 units
        {u"ab\0cd", 10, 4096, L"ab"},   // stops at the first NUL
    };
    for (const auto& c : cases)
        EXPECT_EQ(CopyDataText(c.data, c.bytes, c.max), CString(c.expected)) << c.bytes;
    // Surrogate pairs become one character; a lone surrogate is replaced.
    const char16_t pair[] = {0xD83D, 0xDE00, 0xD800, u'z', 0};
    // 0xD83D and 0xDE00 combine to U+1F600, which fits in one wchar_t on Linux; 0xD800 is followed
    // by z, not by a low surrogate, and becomes U+FFFD.
    EXPECT_EQ(CopyDataText(pair, sizeof pair, 4096), CString(L"\U0001F600\uFFFDz"));
}

// A file that cannot be opened reads as empty, so whether it exists has to be checked separately.
std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::wstring Wide(const fs::path& path) {
    return plat::WidePathFromUtf8(path.string());
}

TEST(FileMove, ReplacesAnExistingFile) {
    testing_support::TempFolder dir;
    const fs::path from = fs::path(dir.path()) / "capture.bmp";
    const fs::path to = fs::path(dir.path()) / "chosen.bmp";
    std::ofstream(from) << "new picture";
    std::ofstream(to) << "old";
    EXPECT_TRUE(MoveReplacingFile(Wide(from).c_str(), Wide(to).c_str()));
    EXPECT_EQ(Contents(to), "new picture");
    EXPECT_FALSE(fs::exists(from));
    // A missing source or folder: false, the target is untouched.
    EXPECT_FALSE(MoveReplacingFile(Wide(from).c_str(), Wide(to).c_str()));
    // The first move used up the source, so it is made again; the next failure then comes from the
    // missing folder and not from a missing source.
    std::ofstream(from) << "x";
    EXPECT_FALSE(
        MoveReplacingFile(Wide(from).c_str(), Wide(fs::path(dir.path()) / "no" / "t.bmp").c_str()));
    EXPECT_EQ(Contents(to), "new picture");
    EXPECT_FALSE(MoveReplacingFile(L"", Wide(to).c_str()));
    EXPECT_FALSE(MoveReplacingFile(nullptr, nullptr));
    // A target that may not be written is not replaced (its folder would allow the rename).
    {
        // The guard lives only inside this block, so the contents are compared after it has ended.
        testsupport::ReadOnlyFile readOnly(to);
        ASSERT_TRUE(readOnly.Made()) << testsupport::ReadOnlyFile::How();
        EXPECT_FALSE(MoveReplacingFile(Wide(from).c_str(), Wide(to).c_str()));
    }
    EXPECT_EQ(Contents(to), "new picture");
    EXPECT_EQ(Contents(from), "x");
}

// A move that cannot be made leaves the chosen place and the source as they were and says why, in
// the last error: what is at the chosen path or its folder, or the disk.
TEST(FileMove, AFailedMoveSaysWhy) {
    struct Case {
        const char* what;
        // Makes the place and returns the chosen path; empty when this machine cannot make it.
        std::function<fs::path(const fs::path& dir, std::vector<std::shared_ptr<void>>& keep)>
            place;
        DWORD error;
    };
    // Each case puts one obstacle in the way of the same move. An empty path returned by place
    // means the obstacle could not be made, and the loop then passes over that case alone.
    const Case cases[] = {
        {"a file that may not be written",
         [](const fs::path& dir, auto& keep) {
             const fs::path to = dir / "locked.bmp";
             std::ofstream(to) << "old";
             // Held through keep, the guard outlives this lambda and stays in force during the
             // move. shared_ptr<void> lets guards of different types share one list and still
             // destroys each correctly.
             auto readOnly = std::make_shared<testsupport::ReadOnlyFile>(to);
             keep.push_back(readOnly);
             return readOnly->Made() ? to : fs::path();
         },
         ERROR_FILE_READ_ONLY},
        {"a folder at the chosen path",
         [](const fs::path& dir, auto&) {
             fs::create_directories(dir / "folder.bmp" / "inside");
             return dir / "folder.bmp";
         },
         ERROR_DIRECTORY_NOT_SUPPORTED},
        {"a folder that does not exist",
         [](const fs::path& dir, auto&) { return dir / "missing" / "shot.bmp"; },
         ERROR_PATH_NOT_FOUND},
        {"a file named as the folder",
         [](const fs::path& dir, auto&) {
             // A plain file stands where a folder is needed, and the expected error is the same as
             // for a missing folder.
             std::ofstream(dir / "plain") << "a file";
             return dir / "plain" / "shot.bmp";
         },
         ERROR_PATH_NOT_FOUND},
        {"a read-only disk",
         [](const fs::path& dir, auto& keep) {
             auto disk = std::make_shared<testsupport::SmallDisk>(dir / "ro", "64k", true);
             keep.push_back(disk);
             return disk->Mounted() ? disk->Path() / "shot.bmp" : fs::path();
         },
         ERROR_ACCESS_DENIED},
        {"a full disk",
         [](const fs::path& dir, auto& keep) {
             // The disk can be written but is smaller than the 200000-byte picture, so the space
             // runs out during the copy.
             auto disk = std::make_shared<testsupport::SmallDisk>(dir / "full", "64k", false);
             keep.push_back(disk);
             return disk->Mounted() ? disk->Path() / "shot.bmp" : fs::path();
         },
         ERROR_DISK_FULL},
        {"a folder whose name is longer than the file system takes (86 Chinese characters, 258 "
         "bytes)",
         [](const fs::path& dir, auto&) {
             // Each character takes three bytes in UTF-8, so 86 of them make 258 bytes, over the
             // 255-byte name limit common on Linux, although there are only 86 characters.
             std::string name;
             for (int i = 0; i < 86; ++i)
                 name += "\xE5\x9B\xBE"; // 图
             return dir / name / "shot.bmp";
         },
         ERROR_FILENAME_EXCED_RANGE},
        {"a folder that may not be written (permissions, for a user they stop)",
         [](const fs::path& dir, auto&) {
             fs::create_directories(dir / "closed");
             fs::permissions(dir / "closed", fs::perms::owner_read | fs::perms::owner_exec);
             // Root passes the write check despite the permissions, so for root the folder is no
             // obstacle and the case is skipped.
             return ::access((dir / "closed").c_str(), W_OK) != 0 ? dir / "closed" / "shot.bmp"
                                                                  : fs::path();
         },
         ERROR_ACCESS_DENIED},
    };
    const std::string picture(200000, 'p');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::TempFolder dir;
        // Declared after dir and therefore destroyed before it: mounts and guards are released
        // before the folder that contains them is removed.
        std::vector<std::shared_ptr<void>> keep;
        const fs::path to = c.place(dir.path(), keep);
        if (to.empty()) {
            std::printf("[ SKIPPED  ] %s: cannot be made here\n", c.what);
            continue;
        }
        const fs::path from = fs::path(dir.path()) / "capture.bmp";
        std::ofstream(from, std::ios::binary) << picture;
        std::error_code ec; // a name too long is no file, and no error here
        // True only where a plain file already stands at the chosen path, as in the locked case;
        // that file must survive with its old contents.
        const bool wasFile = fs::is_regular_file(to, ec);
        const std::string before = wasFile ? Contents(to) : std::string();
        // Cleared first, so that an error left by earlier calls cannot pass for the one the move
        // sets. It is read right after the move, before other calls can change it.
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(MoveReplacingFile(Wide(from).c_str(), Wide(to).c_str()));
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(Contents(from), picture);
        EXPECT_EQ(fs::is_regular_file(to, ec), wasFile);
        if (wasFile)
            EXPECT_EQ(Contents(to), before);
        // Nothing is left beside the chosen path.
        for (const auto& entry : fs::directory_iterator(to.parent_path(), ec))
            EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos)
                << entry.path();
        // Gives the owner full access again before the temporary folder is removed. The error code
        // keeps a failure here from throwing.
        fs::permissions(dir.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        if (fs::exists(fs::path(dir.path()) / "closed"))
            fs::permissions(fs::path(dir.path()) / "closed", fs::perms::owner_all, ec);
    }
    // A missing source and empty paths.
    testing_support::TempFolder dir;
    // The target's folder exists, so the error expected here can only come from the missing
    // source.
    SetLastError(ERROR_SUCCESS);
    EXPECT_FALSE(MoveReplacingFile(Wide(fs::path(dir.path()) / "gone.bmp").c_str(),
                                   Wide(fs::path(dir.path()) / "shot.bmp").c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(MoveReplacingFile(L"", Wide(fs::path(dir.path()) / "shot.bmp").c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST(FileMove, CopiesAcrossFileSystems) {
    testing_support::TempFolder dir;
    // The word struct is needed because a function of the same name hides the type.
    struct statfs a {
    }, b{};
    // A rename cannot cross file systems, so this move has to copy the data and then delete the
    // source. Equal types, such as tmpfs on both sides, skip the test.
    if (statfs(dir.path().c_str(), &a) != 0 || statfs("/dev/shm", &b) != 0 || a.f_type == b.f_type)
        GTEST_SKIP() << "no second file system next to the temporary folder";
    // A writable array, because mkdtemp puts the chosen name in place of the X characters.
    char shm[] = "/dev/shm/qel-move-XXXXXX";
    ASSERT_TRUE(mkdtemp(shm));
    const fs::path from = fs::path(shm) / "capture.bmp";
    const fs::path to = fs::path(dir.path()) / "chosen.bmp";
    std::string picture(200000, 'p');
    std::ofstream(from, std::ios::binary) << picture;
    std::ofstream(to) << "old";
    EXPECT_TRUE(MoveReplacingFile(Wide(from).c_str(), Wide(to).c_str()));
    EXPECT_EQ(Contents(to), picture);
    EXPECT_FALSE(fs::exists(from));
    // Nothing is left beside the target.
    int files = 0;
    // Counts every entry, whatever its name: only chosen.bmp may be there, and a leftover partial
    // copy would make two.
    for (const auto& e : fs::directory_iterator(dir.path())) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 1);
    // This folder is not a TempFolder, so it has to be removed by hand.
    fs::remove_all(shm);
}

} // namespace
