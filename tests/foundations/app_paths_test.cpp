/*
 * Checks that the executable's folder, its name and the capture file's path fit together and match
 * the running test binary.
 */
#include "foundations/AppPaths.h"

#include <gtest/gtest.h>

#include <platform/files.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(AppPaths, ExecutableFolderAndName) {
    const CString dir = GetExeDirectory();
    ASSERT_FALSE(dir.IsEmpty());
    EXPECT_EQ(dir[dir.GetLength() - 1], L'/');
    EXPECT_EQ(GetAppDirectory(), dir);
    EXPECT_EQ(GetExeFileName(FALSE), L"foundations_tests");
    EXPECT_EQ(GetExeFileName(TRUE), dir + L"foundations_tests");
}

TEST(AppPaths, CaptureFileLivesInAPrivateFolder) {
    const CString path = GetCaptureFilePath();
    ASSERT_FALSE(path.IsEmpty());
    EXPECT_EQ(path.Right(12), L"/capture.bmp");
    const std::string folder = plat::Utf8Path(path.Left(path.GetLength() - 12).GetString());
    struct stat st;
    // lstat does not follow links, so a symbolic link in the folder's place would fail the
    // directory check.
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, ::geteuid());
    // Mode 0700 gives 0 here, while 0750 would leave 050.
    EXPECT_EQ(st.st_mode & 077, 0u);
}

} // namespace
