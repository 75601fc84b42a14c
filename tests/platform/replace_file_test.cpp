// Replacing a file's contents whole: readers see the old or the new text, never a part, and a
// failed or stopped replacement leaves the old file as it was.
#include "temp_folder.h"

#include <platform/files.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testing_support::TempFolder;

std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Names in the folder other than the file itself: temporary files left behind.
int Leftovers(const TempFolder& folder, const std::string& name) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        count += entry.path().filename() != name;
    return count;
}

TEST(ReplaceFileContents, WritesANewFileAndReplacesAnOldOneWithTheGivenMode) {
    TempFolder folder;
    const std::string path = folder / "data.cfg";
    ASSERT_EQ(plat::ReplaceFileContents(path, "first"), 0);
    EXPECT_EQ(Read(path), "first");
    const std::string big(3 << 20, 'x'); // more than one write may take
    ASSERT_EQ(plat::ReplaceFileContents(path, big, 0644), 0);
    EXPECT_EQ(Read(path), big);
    ASSERT_EQ(plat::ReplaceFileContents(path, ""), 0);
    EXPECT_EQ(Read(path), "");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(Leftovers(folder, "data.cfg"), 0);
}

TEST(ReplaceFileContents, AStopBeforeTheRenameKeepsTheOldFileAndLeavesTheTemporaryOne) {
    TempFolder folder;
    const std::string path = folder / "data.cfg";
    folder.WriteFile("data.cfg", "old");
    std::string seen;
    const int result = plat::ReplaceFileContents(path, "new", 0600, [&](const std::string& temp) {
        seen = temp;
        return false;
    });
    EXPECT_EQ(result, ECANCELED);
    EXPECT_EQ(Read(path), "old");
    EXPECT_EQ(Read(seen), "new"); // whole, as a crash at this point would leave it
    EXPECT_EQ(seen.rfind(path + ".tmp-", 0), 0u);
}

TEST(ReplaceFileContents, FailuresReportTheErrorAndLeaveNothingBehind) {
    TempFolder folder;
    EXPECT_EQ(plat::ReplaceFileContents(folder / "missing/data.cfg", "x"), ENOENT);
    // A folder where the file's name is taken by a folder: the rename fails after the write.
    std::filesystem::create_directories(folder / "taken/inside");
    EXPECT_NE(plat::ReplaceFileContents(folder / "taken", "x"), 0);
    EXPECT_EQ(Leftovers(folder, "taken"), 0);
    if (::geteuid() != 0) { // permissions do not stop root
        std::filesystem::create_directory(folder / "locked");
        ::chmod((folder / "locked").c_str(), 0500);
        EXPECT_EQ(plat::ReplaceFileContents(folder / "locked/data.cfg", "x"), EACCES);
        ::chmod((folder / "locked").c_str(), 0700);
    }
}

} // namespace
