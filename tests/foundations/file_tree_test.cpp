/*
 * Exercises the folder and file helpers on real trees in temporary folders: testing for a folder,
 * creating nested levels, deleting a tree, and reading size and write time. The deletion tests put
 * a file outside the tree and links to it inside, then check that only the links went. Missing and
 * empty paths are expected to give zeros or do nothing.
 */
#include "foundations/FileTree.h"
#include "platform/temp_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testing_support::TempFolder;

CString Wide(const std::string& s) {
    return CString(plat::WidePathFromUtf8(s));
}

// Uses lstat so that a link counts by itself: a link left behind is seen even if its target is
// gone, which stat would miss.
bool Exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

TEST(FileTree, IsDirectoryPathTestsTheDirectoryBit) {
    TempFolder dir;
    ASSERT_EQ(::mkdir((dir / "plain").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((dir / ".hidden").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((dir / "readonly").c_str(), 0500), 0);
    dir.WriteFile("file", "x");
    EXPECT_TRUE(IsDirectoryPath(Wide(dir / "plain")));
    // Folders with further attribute bits are folders too.
    EXPECT_TRUE(IsDirectoryPath(Wide(dir / ".hidden")));
    EXPECT_TRUE(IsDirectoryPath(Wide(dir / "readonly")));
    EXPECT_FALSE(IsDirectoryPath(Wide(dir / "file")));
    EXPECT_FALSE(IsDirectoryPath(Wide(dir / "missing")));
    ::chmod((dir / "readonly").c_str(), 0700);
}

TEST(FileTree, CreateDirectoryTreeMakesEveryLevel) {
    TempFolder dir;
    // Both separators are mixed on purpose; the backslash has to split levels and not become part
    // of a name.
    CreateDirectoryTree(Wide(dir / "a/b\\c"));
    EXPECT_TRUE(IsDirectoryPath(Wide(dir / "a/b/c")));
    CreateDirectoryTree(Wide(dir / "x/y/"));
    EXPECT_TRUE(IsDirectoryPath(Wide(dir / "x/y")));
    // All there already: nothing changes.
    dir.WriteFile("a/b/c/keep", "k");
    CreateDirectoryTree(Wide(dir / "a/b/c"));
    EXPECT_TRUE(Exists(dir / "a/b/c/keep"));
}

TEST(FileTree, DeleteFolderTreeDoesNotFollowLinksOutOfTheTree) {
    TempFolder dir;
    ::mkdir((dir / "outside").c_str(), 0700);
    dir.WriteFile("outside/precious", "p");
    ::mkdir((dir / "tree").c_str(), 0700);
    ::mkdir((dir / "tree/sub").c_str(), 0700);
    ::mkdir((dir / "tree/sub/deeper").c_str(), 0700);
    dir.WriteFile("tree/f1", "1");
    dir.WriteFile("tree/.hidden", "h");
    dir.WriteFile("tree/sub/deeper/f2", "2");
    // One link to a folder deep in the tree and one to a file at its top, so that both kinds are
    // met during the deletion.
    ASSERT_EQ(::symlink((dir / "outside").c_str(), (dir / "tree/sub/dirlink").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "outside/precious").c_str(), (dir / "tree/filelink").c_str()), 0);

    DeleteFolderTree(Wide(dir / "tree"));
    EXPECT_FALSE(Exists(dir / "tree"));
    EXPECT_TRUE(Exists(dir / "outside/precious"));
}

TEST(FileTree, DeleteFolderTreeOnALinkRemovesOnlyTheLink) {
    TempFolder dir;
    ::mkdir((dir / "outside").c_str(), 0700);
    dir.WriteFile("outside/precious", "p");
    ASSERT_EQ(::symlink((dir / "outside").c_str(), (dir / "link").c_str()), 0);
    // With the trailing slash the system would resolve the link to the folder it points to, so the
    // slash must not lead the deletion into "outside".
    DeleteFolderTree(Wide(dir / "link/"));
    EXPECT_FALSE(Exists(dir / "link"));
    EXPECT_TRUE(Exists(dir / "outside/precious"));
}

TEST(FileTree, DeleteFolderTreeOfAMissingFolderDoesNothing) {
    TempFolder dir;
    dir.WriteFile("keep", "");
    DeleteFolderTree(Wide(dir / "missing"));
    DeleteFolderTree(L"");
    EXPECT_TRUE(Exists(dir / "keep"));
}

TEST(FileTree, SizeAndWriteTime) {
    TempFolder dir;
    dir.WriteFile("f", std::string(1234, 'x'));
    // UTIME_OMIT leaves the access time alone. 951782401 is 29 February 2000, 00:00:01 UTC, a leap
    // day, and 234000000 ns are the 234 ms expected below.
    struct timespec times[2] = {{0, UTIME_OMIT}, {951782401, 234000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "f").c_str(), times, 0), 0);
    EXPECT_EQ(GetFileSize64(Wide(dir / "f")), 1234u);
    EXPECT_EQ(GetFileSize64(Wide(dir / "none")), 0u);
    EXPECT_EQ(GetFileSize64(L""), 0u);
    const SYSTEMTIME t = GetFileWriteTime(Wide(dir / "f"));
    EXPECT_EQ(t.wYear, 2000);
    EXPECT_EQ(t.wMonth, 2);
    EXPECT_EQ(t.wDay, 29);
    EXPECT_EQ(t.wHour, 0);
    EXPECT_EQ(t.wSecond, 1);
    EXPECT_EQ(t.wMilliseconds, 234);
    // A missing file gives a zeroed time, recognisable by month-less values such as year 0 and day
    // 0.
    const SYSTEMTIME none = GetFileWriteTime(Wide(dir / "none"));
    EXPECT_EQ(none.wYear, 0);
    EXPECT_EQ(none.wDay, 0);
}

} // namespace
