/*
 * Checks how path strings are split, compared and made absolute, for both slash and backslash
 * separators. The splitting and comparing tests walk tables, each row holding an input and its
 * expected results, while roots and full paths are checked one by one. Only the full path test
 * depends on the process, through its working directory.
 */
#include "foundations/PathNames.h"

#include <gtest/gtest.h>

#include <platform/files.h>

#include <unistd.h>

namespace {

struct NameCase {
    const wchar_t* path;
    const wchar_t* folder;
    const wchar_t* name;
    const wchar_t* title;
    const wchar_t* stripped;
    const wchar_t* extension;
};

// The last dot of the whole path counts, not of the name alone: "/data.d/readme" strips to "/data"
// and has the extension "d/readme". The title of ".cfg" keeps its dot, though stripping removes
// the name entirely. "plain" comes back whole from all five functions.
const NameCase kNames[] = {
    {L"C:\\rec\\ch1.h264", L"C:\\rec\\", L"ch1.h264", L"ch1", L"C:\\rec\\ch1", L"h264"},
    {L"/media/rec/a.b.c", L"/media/rec/", L"a.b.c", L"a.b", L"/media/rec/a.b", L"c"},
    {L"/home/u/.cfg", L"/home/u/", L".cfg", L".cfg", L"/home/u/", L"cfg"},
    {L"/data.d/readme", L"/data.d/", L"readme", L"readme", L"/data", L"d/readme"},
    {L"plain", L"plain", L"plain", L"plain", L"plain", L"plain"},
    {L"mixed\\dir/x.y", L"mixed\\dir/", L"x.y", L"x", L"mixed\\dir/x", L"y"},
};

TEST(PathNames, SplittingTable) {
    for (const NameCase& c : kNames) {
        SCOPED_TRACE(plat::Utf8Path(c.path));
        EXPECT_EQ(GetFolderOfPath(c.path), c.folder);
        EXPECT_EQ(GetFileNameOfPath(c.path), c.name);
        EXPECT_EQ(GetFileTitleOfPath(c.path), c.title);
        EXPECT_EQ(StripExtension(c.path), c.stripped);
        EXPECT_EQ(GetExtension(c.path), c.extension);
    }
}

TEST(PathNames, RootsAndDrives) {
    EXPECT_EQ(GetDrivePrefix(L"C:\\rec\\x"), L"C:\\");
    EXPECT_EQ(GetDrivePrefix(L"/media/x"), L"/");
    EXPECT_EQ(GetPathRoot(L"/media/usb/rec"), L"/");
    EXPECT_EQ(GetPathRoot(L"D:\\rec"), L"D:\\");
    // A share's root ends without a separator, unlike a drive's root.
    EXPECT_EQ(GetPathRoot(L"\\\\nas\\share\\rec"), L"\\\\nas\\share");
    EXPECT_EQ(GetPathRoot(L"relative"), L"");
}

struct CompareCase {
    const wchar_t* a;
    const wchar_t* b;
    int sign;
};

const CompareCase kCompares[] = {
    {L"/Media/Rec", L"/media/rec", 0},
    {L"/media/rec/", L"/media/rec", 0},
    {L"C:\\Rec\\", L"c:\\rec", 0},
    {L"/a", L"/b", -1},
    {L"/b/", L"/a", 1},
    {L"/a//", L"/a", 1}, // only one separator goes
};

TEST(PathNames, ComparePathsTable) {
    for (const CompareCase& c : kCompares) {
        const int r = ComparePaths(c.a, c.b);
        // Reduces the result to -1, 0 or 1, since only its sign is compared.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << plat::Utf8Path(c.a) << " " << plat::Utf8Path(c.b);
    }
}

TEST(PathNames, FullPath) {
    wchar_t out[MAX_PATH];
    EXPECT_TRUE(GetFullPath(out, L"/a/./b/../c"));
    EXPECT_STREQ(out, L"/a/c");
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_TRUE(GetFullPath(out, L"x"));
    EXPECT_EQ(plat::Utf8Path(out), std::string(cwd) + "/x");
    // 301 characters exceed the MAX_PATH buffer, so the call must fail.
    const std::wstring tooLong = L"/" + std::wstring(300, L'a');
    EXPECT_FALSE(GetFullPath(out, tooLong.c_str()));
}

} // namespace
