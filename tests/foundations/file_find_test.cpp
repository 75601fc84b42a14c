/*
 * Runs CFileFind over real files in temporary folders and pins down the order its callers rely on.
 * FindFile starts a search without making an entry current; each FindNextFile then makes the next
 * entry current and tells whether another one follows. The getters are therefore read after
 * FindNextFile, even when it returned false for the last entry. Failures are checked through
 * GetLastError and through output arguments that stay as they were.
 */
#include "foundations/FileFind.h"
#include "platform/temp_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testing_support::TempFolder;

CString Wide(const std::string& s) {
    return CString(plat::WidePathFromUtf8(s));
}

TEST(FileFind, OneMatchingFileIsCurrentAfterTheFirstNext) {
    TempFolder dir;
    dir.WriteFile("chs.lng", "12345");
    dir.WriteFile("other.txt", "");
    CFileFind find;
    ASSERT_TRUE(find.FindFile(Wide(dir / "*.lng")));
    EXPECT_EQ(find.GetFileName(), L""); // nothing current yet
    EXPECT_FALSE(find.FindNextFile());  // the current entry is the last one
    EXPECT_EQ(find.GetFileName(), L"chs.lng");
    EXPECT_EQ(find.GetFilePath(), Wide(dir / "chs.lng"));
    EXPECT_EQ(find.GetFileTitle(), L"chs");
    EXPECT_EQ(find.GetFileURL(), L"file://" + Wide(dir / "chs.lng"));
    EXPECT_EQ(find.GetRoot(), Wide(dir.path()));
    EXPECT_EQ(find.GetLength(), 5u);
    EXPECT_FALSE(find.IsDirectory());
    EXPECT_FALSE(find.IsDots());
    EXPECT_FALSE(find.FindNextFile()); // stays at the end
}

TEST(FileFind, CallerLoopSeesEveryEntryOnce) {
    TempFolder dir;
    for (const char* name : {"a.264", "b.264", "c.264"})
        dir.WriteFile(name, "x");
    ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0700), 0);
    CFileFind find;
    // A multiset, so an entry reported twice would make the comparison fail.
    std::multiset<std::wstring> seen;
    // The pattern has to match "sub" as well, although that name has no dot.
    BOOL more = find.FindFile(Wide(dir / "*.*"));
    while (more) {
        // The result speaks of the entry after this one, so the body still handles the current
        // entry when it is false. Testing it before the body would lose the last file.
        more = find.FindNextFile();
        if (find.IsDots())
            continue;
        seen.insert(find.GetFileName().Str() + (find.IsDirectory() ? L"/" : L""));
    }
    EXPECT_EQ(seen, (std::multiset<std::wstring>{L"a.264", L"b.264", L"c.264", L"sub/"}));
}

TEST(FileFind, DotsAreOnlyTheTwoFolders) {
    TempFolder dir;
    ASSERT_EQ(::mkdir((dir / "..x").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((dir / ".y").c_str(), 0700), 0);
    dir.WriteFile("...", ""); // a file named with dots only
    std::set<std::wstring> dots, notDots;
    CFileFind find;
    BOOL more = find.FindFile(Wide(dir / "*"));
    while (more) {
        more = find.FindNextFile();
        (find.IsDots() ? dots : notDots).insert(find.GetFileName().Str());
    }
    EXPECT_EQ(dots, (std::set<std::wstring>{L".", L".."}));
    EXPECT_EQ(notDots, (std::set<std::wstring>{L"..x", L".y", L"..."}));
}

TEST(FileFind, PatternLengthLimit) {
    TempFolder dir;
    const std::string base = dir / "";
    ASSERT_LT(base.size(), 200u);
    // Fills the pattern up to 259 characters: with a base of 20, 238 times 'n' and the star make
    // 239, and 20 + 239 = 259. One more character, below, is refused.
    const std::string name259 = std::string(259 - base.size() - 1, 'n') + "*";
    // The file's name is the pattern without its star, which then matches nothing more than an
    // empty rest.
    dir.WriteFile(name259.substr(0, name259.size() - 1), "");
    CFileFind find;
    const CString p259 = Wide(base + name259);
    ASSERT_EQ(p259.GetLength(), 259);
    EXPECT_TRUE(find.FindFile(p259));
    const CString p260 = p259 + L"*";
    EXPECT_FALSE(find.FindFile(p260));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_ARGUMENTS));
}

TEST(FileFind, FailuresCarryTheFindError) {
    TempFolder dir;
    CFileFind find;
    EXPECT_FALSE(find.FindFile(Wide(dir / "*.none")));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(find.FindNextFile());
    EXPECT_EQ(find.GetFileName(), L"");
    EXPECT_EQ(find.GetLength(), 0u);
    // The values 1, 2 and 42 are markers: a failed getter must not write to its output.
    FILETIME ft{1, 2};
    EXPECT_FALSE(find.GetLastWriteTime(&ft));
    EXPECT_EQ(ft.dwLowDateTime, 1u);
    CTime t(42);
    EXPECT_FALSE(find.GetCreationTime(t));
    EXPECT_EQ(t.GetTime(), 42);
}

TEST(FileFind, BackslashPatternAndRelativePattern) {
    TempFolder dir;
    dir.WriteFile("x.dat", "");
    CFileFind find;
    CString pattern = Wide(dir.path()) + L"\\*.dat";
    ASSERT_TRUE(find.FindFile(pattern));
    find.FindNextFile();
    EXPECT_EQ(find.GetFilePath(), Wide(dir / "x.dat"));

    char old[4096];
    ASSERT_NE(::getcwd(old, sizeof old), nullptr);
    // The working folder belongs to the whole process, so it is put back at the end for the tests
    // that follow.
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    ASSERT_TRUE(find.FindFile(L"*.dat"));
    find.FindNextFile();
    // The pattern had no folder, yet the path has to come back as a full one.
    EXPECT_EQ(find.GetFilePath(), Wide(dir / "x.dat"));
    ASSERT_EQ(::chdir(old), 0);
}

TEST(FileFind, TopFolderRootDoesNotDoubleTheSeparator) {
    CFileFind find;
    ASSERT_TRUE(find.FindFile(L"/*"));
    find.FindNextFile();
    EXPECT_EQ(find.GetRoot(), L"/");
    EXPECT_EQ(find.GetFilePath(), L"/" + find.GetFileName());
}

TEST(FileFind, TimesMatchTheFile) {
    TempFolder dir;
    dir.WriteFile("t", "");
    // utimensat takes the access time first and the modification time second.
    struct timespec times[2] = {{1600000000, 0}, {1700000000, 500000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "t").c_str(), times, 0), 0);
    CFileFind find;
    ASSERT_TRUE(find.FindFile(Wide(dir / "t")));
    find.FindNextFile();
    CTime write, access;
    ASSERT_TRUE(find.GetLastWriteTime(write));
    ASSERT_TRUE(find.GetLastAccessTime(access));
    EXPECT_EQ(write.GetTime(), 1700000000);
    EXPECT_EQ(access.GetTime(), 1600000000);
    FILETIME ft{};
    ASSERT_TRUE(find.GetLastWriteTime(&ft));
    // FILETIME counts 100 ns units from 1601, which is 11644473600 seconds before 1970. The half
    // second of the modification time adds 5000000 units.
    EXPECT_EQ((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime,
              (1700000000ULL + 11644473600ULL) * 10000000ULL + 5000000ULL);
    EXPECT_FALSE(find.GetLastWriteTime(static_cast<FILETIME*>(nullptr)));
}

} // namespace
