/*
 * Checks Windows-style path, file attribute, folder and time calls on a POSIX system. The string
 * functions run through tables of wide paths that mix both separators; the file calls work on real
 * entries inside a TempFolder and are judged by their result and by GetLastError, read right after
 * the failing call. Some tests change state shared by the whole process, namely the working
 * folder, environment variables and the time zone, and put it back at the end for the tests that
 * follow. The last test ties wide paths to std::filesystem::path.
 */
#include "support/UserNames.h"
#include "temp_folder.h"

#include <platform/files.h>
#include <platform/fs_path.h>
#include <platform/text.h>

#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testing_support::TempFolder;

struct FileNameCase {
    const wchar_t* path;
    const wchar_t* name;
};

// A slash, a backslash or a drive colon ends the folder part. A separator at the very end does not
// count, so it stays with the last name: "/a/b/" gives "b/" rather than an empty text.
const FileNameCase kFileNames[] = {
    {L"C:\\dir\\file.txt", L"file.txt"},
    {L"/home/u/rec.h264", L"rec.h264"},
    {L"mixed/dir\\name", L"name"},
    {L"file", L"file"},
    {L"C:file", L"file"},
    {L"C:\\dir\\", L"dir\\"},
    {L"/a/b/", L"b/"},
    {L"", L""},
};

TEST(PathFindFileName, Table) {
    for (const FileNameCase& c : kFileNames)
        EXPECT_STREQ(PathFindFileNameW(c.path), c.name) << plat::Utf8Path(c.path);
    const wchar_t* path = L"/x/y";
    EXPECT_EQ(PathFindFileNameW(path), path + 3); // a pointer into the argument
}

struct RootCase {
    const wchar_t* path;
    const wchar_t* root;
    BOOL result;
};

// A drive root keeps the separator it was written with, while a UNC root stops after the share
// without one. A path without a root is cut to an empty text and gives FALSE.
const RootCase kRoots[] = {
    {L"/home/user/file", L"/", TRUE},
    {L"/", L"/", TRUE},
    {L"C:\\dir\\file", L"C:\\", TRUE},
    {L"C:/dir", L"C:/", TRUE},
    {L"C:", L"C:", TRUE},
    {L"\\\\server\\share\\dir\\f", L"\\\\server\\share", TRUE},
    {L"relative\\path", L"", FALSE},
};

TEST(PathStripToRoot, Table) {
    for (const RootCase& c : kRoots) {
        wchar_t buffer[MAX_PATH];
        // The function cuts the text in place, so the literal is first copied to a writable
        // buffer.
        std::wcscpy(buffer, c.path);
        EXPECT_EQ(PathStripToRootW(buffer), c.result) << plat::Utf8Path(c.path);
        EXPECT_STREQ(buffer, c.root) << plat::Utf8Path(c.path);
    }
}

TEST(PathIsUNC, OnlyTwoBackslashes) {
    EXPECT_TRUE(PathIsUNCW(L"\\\\server\\share"));
    EXPECT_FALSE(PathIsUNCW(L"\\dir"));
    EXPECT_FALSE(PathIsUNCW(L"/dir"));
    EXPECT_FALSE(PathIsUNCW(nullptr));
}

struct FullPathCase {
    const wchar_t* path;
    const wchar_t* full; // "~" stands for the test's folder, whose "w" is the working folder
};

// Results use forward slashes. Dots are resolved and double separators merged, ".." at the root
// stays at the root, and a trailing separator is kept.
const FullPathCase kFullPaths[] = {
    {L"/a/b/c", L"/a/b/c"},    {L"/a/./b/../c", L"/a/c"},
    {L"\\a\\b\\", L"/a/b/"},   {L"/../..", L"/"},
    {L"x.txt", L"~/w/x.txt"},  {L"..\\up", L"~/up"},
    {L"sub//f", L"~/w/sub/f"}, {L".", L"~/w"},
};

TEST(GetFullPathName, TableFromAKnownWorkingFolder) {
    TempFolder dir;
    ASSERT_EQ(::mkdir((dir / "w").c_str(), 0700), 0);
    char old[PATH_MAX];
    ASSERT_NE(::getcwd(old, sizeof old), nullptr);
    // The relative rows are resolved against the working folder, which belongs to the whole
    // process; the last line of the test restores it.
    ASSERT_EQ(::chdir((dir / "w").c_str()), 0);
    const std::wstring base = dir.wide();
    for (const FullPathCase& c : kFullPaths) {
        wchar_t buffer[MAX_PATH];
        LPWSTR part = nullptr;
        const DWORD n = GetFullPathNameW(c.path, MAX_PATH, buffer, &part);
        std::wstring expected = c.full;
        if (expected[0] == L'~')
            expected = base + expected.substr(1);
        EXPECT_EQ(std::wstring(buffer), expected) << plat::Utf8Path(c.path);
        EXPECT_EQ(n, expected.size());
        // PathFindFileNameW keeps a trailing separator with the name, so it is no reference for
        // paths that end in one.
        if (expected.back() != L'/') {
            ASSERT_NE(part, nullptr);
            EXPECT_STREQ(part, PathFindFileNameW(buffer));
        }
    }
    wchar_t tiny[4];
    // Seven characters plus the terminator; when the text fits, as above, the count leaves the
    // terminator out.
    EXPECT_EQ(GetFullPathNameW(L"/abcdef", 4, tiny, nullptr), 8u); // size needed with terminator
    ASSERT_EQ(::chdir(old), 0);
}

// The steps build on each other: the file and the folder are created, inspected and then removed,
// so their order matters.
TEST(Attributes, FilesFoldersAndMissing) {
    TempFolder dir;
    dir.WriteFile("f.txt", "x");
    ASSERT_TRUE(CreateDirectoryW(dir.wide("d").c_str(), nullptr));
    EXPECT_FALSE(CreateDirectoryW(dir.wide("d").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // A missing parent folder is reported as a path error, whereas a missing last name, as with
    // "none" below, is a file error.
    EXPECT_FALSE(CreateDirectoryW(dir.wide("no/d").c_str(), nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

    EXPECT_EQ(GetFileAttributesW(dir.wide("d").c_str()), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributesA((dir / "f.txt").c_str()), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(GetFileAttributesW(dir.wide("none").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    WIN32_FILE_ATTRIBUTE_DATA data{};
    ASSERT_TRUE(GetFileAttributesExW(dir.wide("f.txt").c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(data.nFileSizeLow, 1u);
    EXPECT_GT(data.ftLastWriteTime.dwHighDateTime, 0u);

    EXPECT_TRUE(PathFileExistsW(dir.wide("f.txt").c_str()));
    EXPECT_TRUE(PathFileExistsA((dir / "d").c_str()));
    EXPECT_FALSE(PathFileExistsW(dir.wide("none").c_str()));
    EXPECT_FALSE(PathFileExistsW(L""));

    // DeleteFile refuses folders and RemoveDirectory refuses files, so both entries are still
    // there for the calls that follow.
    EXPECT_FALSE(DeleteFileW(dir.wide("d").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(RemoveDirectoryW(dir.wide("f.txt").c_str()));
    EXPECT_TRUE(DeleteFileW(dir.wide("f.txt").c_str()));
    EXPECT_FALSE(DeleteFileA((dir / "f.txt").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    dir.WriteFile("d/inner", "");
    EXPECT_FALSE(RemoveDirectoryW(dir.wide("d").c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
    EXPECT_TRUE(DeleteFileW(dir.wide("d/inner").c_str()));
    EXPECT_TRUE(RemoveDirectoryA((dir / "d").c_str()));
}

TEST(Attributes, LinkToFolderIsRemovedNotFollowed) {
    TempFolder dir;
    ASSERT_EQ(::mkdir((dir / "target").c_str(), 0700), 0);
    dir.WriteFile("target/keep", "k");
    ASSERT_EQ(::symlink((dir / "target").c_str(), (dir / "link").c_str()), 0);
    EXPECT_EQ(GetFileAttributesW(dir.wide("link").c_str()),
              FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);
    // Only the link itself may go; the target's file, checked next, has to survive.
    EXPECT_TRUE(RemoveDirectoryW(dir.wide("link").c_str()));
    EXPECT_TRUE(PathFileExistsW(dir.wide("target/keep").c_str()));
}

TEST(ModuleFileName, IsThisProgram) {
    wchar_t buffer[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(buffer[0], L'/');
    EXPECT_NE(std::wstring(buffer).find(L"platform_tests"), std::wstring::npos);
    char narrow[MAX_PATH];
    EXPECT_EQ(GetModuleFileNameA(nullptr, narrow, MAX_PATH), n);
    // A short buffer gets a cut, terminated text.
    wchar_t shortBuffer[5];
    // A return value equal to the buffer size together with the error means the text was cut: 4
    // characters and the terminator fill the 5 places.
    EXPECT_EQ(GetModuleFileNameW(nullptr, shortBuffer, 5), 5u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(std::wstring(shortBuffer), std::wstring(buffer, 4));
}

TEST(TempPath, PrivateFolderOfTheUser) {
    TempFolder dir;
    const char* oldTmp = std::getenv("TMPDIR");
    const char* oldRuntime = std::getenv("XDG_RUNTIME_DIR");
    // Copied now, because changing the environment may invalidate the pointers that getenv
    // returned.
    const std::string savedTmp = oldTmp ? oldTmp : "", savedRuntime = oldRuntime ? oldRuntime : "";
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("TMPDIR", dir.path().c_str(), 1);

    wchar_t buffer[1024];
    DWORD n = GetTempPathW(1024, buffer);
    ASSERT_GT(n, 0u);
    std::string path = plat::Utf8Path(buffer);
    EXPECT_EQ(path.back(), '/');
    EXPECT_EQ(path, dir.path() + "/qel-" + std::to_string(::geteuid()) + "/");
    struct stat st;
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A name taken by a link that someone planted is not used.
    TempFolder other;
    // The final slash is cut off here and below, since a link cannot be created under a name
    // ending in one.
    ASSERT_EQ(::rmdir(path.substr(0, path.size() - 1).c_str()), 0);
    ASSERT_EQ(::symlink(other.path().c_str(), path.substr(0, path.size() - 1).c_str()), 0);
    n = GetTempPathW(1024, buffer);
    ASSERT_GT(n, 0u);
    const std::string second = plat::Utf8Path(buffer);
    EXPECT_NE(second, path);
    ASSERT_EQ(::lstat(second.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    if (oldTmp)
        ::setenv("TMPDIR", savedTmp.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    // No else branch is needed, as the variable was already unset above.
    if (oldRuntime)
        ::setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
}

TEST(CurrentDirectory, SizeNeededWhenShort) {
    char cwd[PATH_MAX];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    wchar_t buffer[PATH_MAX];
    const DWORD n = GetCurrentDirectoryW(PATH_MAX, buffer);
    EXPECT_EQ(plat::Utf8Path(buffer), cwd);
    wchar_t one[1];
    // With room for one character the call returns the size needed, the length plus the
    // terminator.
    EXPECT_EQ(GetCurrentDirectoryW(1, one), n + 1);
}

// Ticks are 100 ns units counted from 1 January 1601. SYSTEMTIME lists its fields as year, month,
// day of week with Sunday as 0, then day, hour, minute, second and millisecond.
struct TimeCase {
    uint64_t ticks;
    SYSTEMTIME st;
};

// 116444736000000000 is 1 January 1970 in ticks, so the later rows add Unix seconds times
// 10000000. The third adds 12345678 ticks more, 1.2345678 s, which shows as 1 s and 234 ms.
const TimeCase kTimes[] = {
    {0, {1601, 1, 1, 1, 0, 0, 0, 0}},
    {116444736000000000ULL, {1970, 1, 4, 1, 0, 0, 0, 0}},
    {116444736000000000ULL + 951782400ULL * 10000000ULL + 12345678ULL,
     {2000, 2, 2, 29, 0, 0, 1, 234}}, // leap day, Tuesday
    {116444736000000000ULL + 1709251199ULL * 10000000ULL, {2024, 2, 4, 29, 23, 59, 59, 0}},
};

TEST(FileTimes, SystemTimeTable) {
    for (const TimeCase& c : kTimes) {
        FILETIME ft{static_cast<DWORD>(c.ticks), static_cast<DWORD>(c.ticks >> 32)};
        SYSTEMTIME st{};
        ASSERT_TRUE(FileTimeToSystemTime(&ft, &st));
        EXPECT_EQ(st.wYear, c.st.wYear);
        EXPECT_EQ(st.wMonth, c.st.wMonth);
        EXPECT_EQ(st.wDayOfWeek, c.st.wDayOfWeek);
        EXPECT_EQ(st.wDay, c.st.wDay);
        EXPECT_EQ(st.wHour, c.st.wHour);
        EXPECT_EQ(st.wMinute, c.st.wMinute);
        EXPECT_EQ(st.wSecond, c.st.wSecond);
        EXPECT_EQ(st.wMilliseconds, c.st.wMilliseconds);
        FILETIME back{};
        ASSERT_TRUE(SystemTimeToFileTime(&st, &back));
        // SYSTEMTIME stops at milliseconds, 10000 ticks each, so the way back loses the rest:
        // 12345678 ticks return as 12340000.
        EXPECT_EQ((static_cast<uint64_t>(back.dwHighDateTime) << 32) | back.dwLowDateTime,
                  c.ticks / 10000 * 10000);
    }
    SYSTEMTIME bad{2023, 2, 0, 29, 0, 0, 0, 0};
    FILETIME ft;
    EXPECT_FALSE(SystemTimeToFileTime(&bad, &ft));
    // The top bit makes the 64-bit value negative when read as signed, and such times are refused.
    FILETIME negative{0, 0x80000000u};
    SYSTEMTIME st;
    EXPECT_FALSE(FileTimeToSystemTime(&negative, &st));
}

TEST(FileTimes, LocalTimeUsesTheZoneOfThatMoment) {
    const char* oldTz = std::getenv("TZ");
    const std::string saved = oldTz ? oldTz : "";
    ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    ::tzset();
    const uint64_t winter = 116444736000000000ULL + 1704067200ULL * 10000000ULL; // 2024-01-01
    const uint64_t summer = 116444736000000000ULL + 1719792000ULL * 10000000ULL; // 2024-07-01
    // The offset must come from the date being converted and not from today: one hour in January,
    // two in July under summer time.
    for (auto [ticks, hours] : {std::pair{winter, 1ULL}, std::pair{summer, 2ULL}}) {
        FILETIME ft{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)}, local{};
        ASSERT_TRUE(FileTimeToLocalFileTime(&ft, &local));
        EXPECT_EQ((static_cast<uint64_t>(local.dwHighDateTime) << 32) | local.dwLowDateTime,
                  ticks + hours * 3600ULL * 10000000ULL);
    }
    if (oldTz)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

// A wide path and a std::filesystem::path name the same file, whatever the user named it: the
// file made through one is found, opened and listed through the other.
TEST(FileSystemPaths, CarryEveryNameBothWays) {
    TempFolder dir;
    std::vector<std::string> names;
    for (const auto& user : testsupport::UserNames())
        names.push_back(user.name);
    names.push_back("bytes \xB3\xB5 not UTF-8"); // as an older card's file system may give them
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::filesystem::path onDisk = std::filesystem::path(dir.path()) / name;
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the folder is listed.
        std::ofstream(onDisk) << "x";
        // What the file layer lists, as a path and back.
        WIN32_FIND_DATAW found{};
        HANDLE search = FindFirstFileW((dir.wide() + L"/*").c_str(), &found);
        ASSERT_NE(search, INVALID_HANDLE_VALUE);
        // Skips "." and ".."; the loop stops at the first other name, which is this round's file
        // since the previous one was removed.
        while (found.cFileName[0] == L'.' && FindNextFileW(search, &found)) {
        }
        FindClose(search);
        const std::wstring wide = dir.wide() + L"/" + found.cFileName;
        EXPECT_EQ(plat::PathFromWide(wide), onDisk);
        EXPECT_EQ(plat::PathFromWide(wide.c_str()), onDisk);
        EXPECT_EQ(plat::WideFromPath(onDisk), wide);
        EXPECT_TRUE(std::filesystem::is_regular_file(plat::PathFromWide(wide)));
        EXPECT_NE(GetFileAttributesW(plat::WideFromPath(onDisk).c_str()), INVALID_FILE_ATTRIBUTES);
        std::filesystem::remove(onDisk);
    }
    // Backslashes separate, as in every wide path; no path is the empty path.
    EXPECT_EQ(plat::PathFromWide(L"a\\研发\\b.h264"), std::filesystem::path("a/研发/b.h264"));
    EXPECT_EQ(plat::PathFromWide(static_cast<const wchar_t*>(nullptr)), std::filesystem::path());
}

} // namespace
