/*
 * Exercises Win32 file calls on a POSIX file system, checking return values together with
 * GetLastError. Two tables cover opening: what a creation disposition does to a present or absent
 * file, and which pairs of access and share modes can be open together. The remaining tests take
 * handles through reading, seeking, truncating and locking. Files live in a TempFolder local to
 * the test, apart from one device test, and several are inspected from outside with stat or
 * ReadBack to confirm what reached the disk. Later calls can change the last error, so it is read
 * right after the call it belongs to.
 */
#include "temp_folder.h"

#include <platform/files.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using testing_support::TempFolder;

// An absent file also reads as an empty string, so callers that care have to check for presence
// first, as the Dispositions test does with stat.
std::string ReadBack(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

struct DispositionCase {
    const char* name;
    DWORD disposition;
    DWORD access;
    bool fileExists;
    bool opens;
    // Matters on success as well: CREATE_ALWAYS and OPEN_ALWAYS open a file that was already there
    // and still report ERROR_ALREADY_EXISTS.
    DWORD lastError;           // after the call
    const char* contentsAfter; // nullptr: no file
};

const DispositionCase kDispositions[] = {
    {"CreateNewAbsent", CREATE_NEW, GENERIC_WRITE, false, true, ERROR_SUCCESS, ""},
    {"CreateNewPresent", CREATE_NEW, GENERIC_WRITE, true, false, ERROR_FILE_EXISTS, "old"},
    {"CreateAlwaysAbsent", CREATE_ALWAYS, GENERIC_WRITE, false, true, ERROR_SUCCESS, ""},
    {"CreateAlwaysPresent", CREATE_ALWAYS, GENERIC_WRITE, true, true, ERROR_ALREADY_EXISTS, ""},
    {"OpenExistingAbsent", OPEN_EXISTING, GENERIC_READ, false, false, ERROR_FILE_NOT_FOUND,
     nullptr},
    {"OpenExistingPresent", OPEN_EXISTING, GENERIC_READ, true, true, ERROR_SUCCESS, "old"},
    {"OpenAlwaysAbsent", OPEN_ALWAYS, GENERIC_READ, false, true, ERROR_SUCCESS, ""},
    {"OpenAlwaysPresent", OPEN_ALWAYS, GENERIC_READ, true, true, ERROR_ALREADY_EXISTS, "old"},
    {"TruncateExistingAbsent", TRUNCATE_EXISTING, GENERIC_WRITE, false, false, ERROR_FILE_NOT_FOUND,
     nullptr},
    {"TruncateExistingPresent", TRUNCATE_EXISTING, GENERIC_WRITE, true, true, ERROR_SUCCESS, ""},
    {"TruncateNeedsWriteAccess", TRUNCATE_EXISTING, GENERIC_READ, true, false,
     ERROR_INVALID_PARAMETER, "old"},
    {"UnknownDisposition", 9, GENERIC_READ, true, false, ERROR_INVALID_PARAMETER, "old"},
};

class Dispositions : public ::testing::TestWithParam<DispositionCase> {};

TEST_P(Dispositions, OpenCreateAndTruncateAsWindows) {
    const DispositionCase& c = GetParam();
    TempFolder dir;
    if (c.fileExists)
        dir.WriteFile("f.bin", "old");
    // A value no row expects: the ERROR_SUCCESS rows then prove that a successful open resets the
    // last error instead of leaving it alone.
    SetLastError(12345);
    HANDLE h = CreateFileW(dir.wide("f.bin").c_str(), c.access, 0, nullptr, c.disposition,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    const DWORD error = GetLastError();
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens);
    EXPECT_EQ(error, c.lastError);
    if (h != INVALID_HANDLE_VALUE) {
        EXPECT_TRUE(CloseHandle(h));
    }
    struct stat st;
    const bool present = ::stat((dir / "f.bin").c_str(), &st) == 0;
    ASSERT_EQ(present, c.contentsAfter != nullptr);
    if (present) {
        EXPECT_EQ(ReadBack(dir / "f.bin"), c.contentsAfter);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Dispositions, ::testing::ValuesIn(kDispositions),
                         [](const auto& info) { return std::string(info.param.name); });

// A missing parent folder gives ERROR_PATH_NOT_FOUND, whereas a missing file in an existing folder
// gives ERROR_FILE_NOT_FOUND, as in the table above.
TEST(FileOpen, MissingFolderIsPathNotFoundAndFolderIsAccessDenied) {
    TempFolder dir;
    EXPECT_EQ(CreateFileW(dir.wide("no/such/file").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                          0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(CreateFileW(dir.wide().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST(FileOpen, BackslashesSeparateAndWidePathsAreUtf8) {
    TempFolder dir;
    ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0700), 0);
    // Mixes the host's own separators with backslashes. The two wide characters have to land on
    // disk as the UTF-8 bytes e5 bd 95 and e5 83 8f, which stat then asks for.
    std::wstring path = dir.wide() + L"\\sub\\\u5f55\u50cf.h264";
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
    struct stat st;
    EXPECT_EQ(::stat((dir / "sub/\xe5\xbd\x95\xe5\x83\x8f.h264").c_str(), &st), 0);
}

// The check runs both ways: the first handle's share mode has to admit the second's access, and
// the second's share mode has to admit the access the first already holds.
struct ShareCase {
    DWORD firstAccess, firstShare, secondAccess, secondShare;
    bool secondOpens;
};

// The last two rows differ only in the second share mode. The writer admits readers, but a reader
// that doesn't share writing conflicts with the writer already there, so only the row with
// FILE_SHARE_WRITE opens.
const ShareCase kShares[] = {
    // a reader that shares nothing keeps everybody out (recordings are opened this way)
    {GENERIC_READ, 0, GENERIC_READ, FILE_SHARE_READ, false},
    {GENERIC_READ, 0, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, false},
    {GENERIC_READ, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, true},
    {GENERIC_READ, FILE_SHARE_READ, GENERIC_READ, 0, false}, // the second would lock out the first
    {GENERIC_READ, FILE_SHARE_READ, GENERIC_WRITE, FILE_SHARE_READ, false},
    {GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, GENERIC_WRITE, FILE_SHARE_READ, true},
    {GENERIC_WRITE, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, true},
    {GENERIC_WRITE, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, false},
};

class Sharing : public ::testing::TestWithParam<ShareCase> {};

TEST_P(Sharing, SecondOpenFollowsShareModes) {
    const ShareCase& c = GetParam();
    TempFolder dir;
    dir.WriteFile("rec.264", "data");
    const std::wstring path = dir.wide("rec.264");
    HANDLE first =
        CreateFileW(path.c_str(), c.firstAccess, c.firstShare, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    HANDLE second = CreateFileW(path.c_str(), c.secondAccess, c.secondShare, nullptr, OPEN_EXISTING,
                                0, nullptr);
    EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.secondOpens);
    if (second != INVALID_HANDLE_VALUE) {
        CloseHandle(second);
    } else {
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    }
    CloseHandle(first);
    // Closing the first handle lifts its restrictions.
    second = CreateFileW(path.c_str(), c.secondAccess, c.secondShare, nullptr, OPEN_EXISTING, 0,
                         nullptr);
    EXPECT_NE(second, INVALID_HANDLE_VALUE);
    CloseHandle(second);
}

INSTANTIATE_TEST_SUITE_P(Table, Sharing, ::testing::ValuesIn(kShares),
                         [](const auto& info) { return "Row" + std::to_string(info.index); });

// CREATE_ALWAYS empties the file, so the share check has to come first; truncating as part of the
// open would lose the contents before the refusal is known.
TEST(FileOpen, RefusedCreateAlwaysLeavesContents) {
    TempFolder dir;
    dir.WriteFile("f", "keep");
    const std::wstring path = dir.wide("f");
    HANDLE reader = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    EXPECT_EQ(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0,
                          nullptr),
              INVALID_HANDLE_VALUE);
    CloseHandle(reader);
    EXPECT_EQ(ReadBack(dir / "f"), "keep");
}

TEST(FileOpen, ReadOnlyFileIsNotOpenedForWritingWhoeverAsks) {
    TempFolder dir;
    dir.WriteFile("ro", "keep");
    // Mode 0444 plays the part of the read-only attribute. Root passes POSIX permission checks, so
    // leaving the decision to open() would let root write here.
    ASSERT_EQ(::chmod((dir / "ro").c_str(), 0444), 0);
    const std::wstring path = dir.wide("ro");
    for (DWORD disposition : {OPEN_EXISTING, OPEN_ALWAYS, TRUNCATE_EXISTING, CREATE_ALWAYS}) {
        SCOPED_TRACE(disposition);
        EXPECT_EQ(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, disposition,
                              0, nullptr),
                  INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    }
    EXPECT_EQ(ReadBack(dir / "ro"), "keep");
    HANDLE reader = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    CloseHandle(reader);
}

TEST(FileOpen, FifoOpensWithoutWaitingForAWriter) {
    TempFolder dir;
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
    // Returns at once instead of blocking until someone opens the other end.
    HANDLE h =
        CreateFileW(dir.wide("pipe").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
}

TEST(FileIo, ReadWriteSeekSizeAndEnd) {
    TempFolder dir;
    HANDLE h = CreateFileW(dir.wide("io").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                           CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD n = 0;
    ASSERT_TRUE(WriteFile(h, "0123456789", 10, &n, nullptr));
    EXPECT_EQ(n, 10u);
    LARGE_INTEGER size{};
    ASSERT_TRUE(GetFileSizeEx(h, &size));
    EXPECT_EQ(size.QuadPart, 10);

    LARGE_INTEGER pos{}, to{};
    // 10 - 4 = 6, so the 16-byte read below comes back short with the 4 bytes left and still
    // succeeds.
    to.QuadPart = -4;
    ASSERT_TRUE(SetFilePointerEx(h, to, &pos, FILE_END));
    EXPECT_EQ(pos.QuadPart, 6);
    char buf[16] = {};
    ASSERT_TRUE(ReadFile(h, buf, 16, &n, nullptr));
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(std::string(buf, n), "6789");
    ASSERT_TRUE(ReadFile(h, buf, 16, &n, nullptr)); // at the end: success, nothing read
    EXPECT_EQ(n, 0u);

    // The reads left the position at 10, so this moves to 7, and SetEndOfFile cuts the file at the
    // current position: 0123456 remains.
    to.QuadPart = -3;
    ASSERT_TRUE(SetFilePointerEx(h, to, &pos, FILE_CURRENT));
    EXPECT_EQ(pos.QuadPart, 7);
    ASSERT_TRUE(SetEndOfFile(h));
    DWORD high = 99;
    EXPECT_EQ(GetFileSize(h, &high), 7u);
    EXPECT_EQ(high, 0u);

    to.QuadPart = -1;
    EXPECT_FALSE(SetFilePointerEx(h, to, &pos, FILE_BEGIN));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));

    OVERLAPPED at{};
    // The offset in OVERLAPPED picks the place to read, whatever the handle's current position:
    // bytes 2 to 4 are 234.
    at.Offset = 2;
    ASSERT_TRUE(ReadFile(h, buf, 3, &n, &at));
    EXPECT_EQ(std::string(buf, n), "234");
    EXPECT_TRUE(FlushFileBuffers(h));
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_EQ(ReadBack(dir / "io"), "0123456");
}

TEST(FileIo, AccessRightsAreEnforcedPerHandle) {
    TempFolder dir;
    dir.WriteFile("f", "abc");
    HANDLE h = CreateFileW(dir.wide("f").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // Nonzero at the start, so the later check shows that a refused write resets the count.
    DWORD n = 7;
    EXPECT_FALSE(WriteFile(h, "x", 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(n, 0u);
    EXPECT_FALSE(SetEndOfFile(h));
    CloseHandle(h);
}

TEST(FileIo, SetFilePointerAt4GiBMinusOneIsNotAnError) {
    TempFolder dir;
    HANDLE h = CreateFileW(dir.wide("big").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                           CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    LONG high = 0;
    // INVALID_SET_FILE_POINTER has the same bits as the valid low word 0xFFFFFFFF, so a caller can
    // tell them apart only by the last error. Starting from 77 shows that success clears it.
    SetLastError(77);
    // With a high word given, the low one is taken as unsigned: the target is 4294967295, not -1,
    // which would be a negative seek.
    const DWORD low = SetFilePointer(h, static_cast<LONG>(0xFFFFFFFFu), &high, FILE_BEGIN);
    EXPECT_EQ(low, INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR)); // a position, not a failure
    EXPECT_EQ(high, 0);
    // The high word is input as well as output, here part of a distance of 0 that just queries the
    // position.
    high = 0;
    EXPECT_EQ(SetFilePointer(h, 0, &high, FILE_CURRENT), 0xFFFFFFFFu);
    // Without a high word, positions past 2 GiB cannot be reported.
    EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_NE(GetLastError(), static_cast<DWORD>(NO_ERROR));
    EXPECT_EQ(SetFilePointer(h, 5, nullptr, FILE_BEGIN), 5u);
    CloseHandle(h);
}

TEST(FileIo, FullDiskIsReportedAsDiskFull) {
    // On Linux, writes to /dev/full fail as if no space were left, which tests the error mapping
    // without filling a disk. Hosts where it can't be opened skip the test.
    HANDLE h = CreateFileA("/dev/full", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        GTEST_SKIP() << "no /dev/full here";
    DWORD n = 99;
    EXPECT_FALSE(WriteFile(h, "abc", 3, &n, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
    EXPECT_EQ(n, 0u);
    CloseHandle(h);
}

TEST(FileIo, InvalidHandlesAreRefused) {
    DWORD n;
    char b;
    EXPECT_FALSE(ReadFile(INVALID_HANDLE_VALUE, &b, 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(ReadFile(nullptr, &b, 1, &n, nullptr));
    EXPECT_EQ(GetFileSize(nullptr, nullptr), INVALID_FILE_SIZE);
}

// Both handles belong to this process. Classic POSIX record locks are owned by the process and
// wouldn't conflict between them, so locks have to be told apart by handle.
TEST(FileLocks, ExclusiveLocksExcludeOtherHandlesOfTheProcess) {
    TempFolder dir;
    dir.WriteFile("db", std::string(100, 'x'));
    const std::wstring path = dir.wide("db");
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    HANDLE a = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    HANDLE b = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(a, INVALID_HANDLE_VALUE);
    ASSERT_NE(b, INVALID_HANDLE_VALUE);
    OVERLAPPED at{};
    at.Offset = 10;
    // Locks bytes 10 to 29. LOCKFILE_FAIL_IMMEDIATELY matters throughout: without it a conflicting
    // request waits, and this test has no other thread to release the lock.
    ASSERT_TRUE(LockFileEx(a, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 20, 0, &at));
    EXPECT_FALSE(LockFileEx(b, LOCKFILE_FAIL_IMMEDIATELY, 0, 5, 0, &at));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_LOCK_VIOLATION));
    OVERLAPPED elsewhere{};
    // Bytes 50 to 54 lie outside the range held through a, so they can be locked exclusively at
    // the same time.
    elsewhere.Offset = 50;
    EXPECT_TRUE(
        LockFileEx(b, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 5, 0, &elsewhere));
    // Only the exact range can be unlocked.
    EXPECT_FALSE(UnlockFileEx(a, 0, 5, 0, &at));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_LOCKED));
    EXPECT_TRUE(UnlockFileEx(a, 0, 20, 0, &at));
    EXPECT_TRUE(LockFileEx(b, LOCKFILE_FAIL_IMMEDIATELY, 0, 5, 0, &at));
    // Closing a handle drops its locks.
    CloseHandle(b);
    // Covers bytes 50 to 149, which takes in b's old lock at 50 and runs past the end of the
    // 100-byte file, showing both that the lock is gone and that the range need not exist.
    EXPECT_TRUE(
        LockFileEx(a, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 100, 0, &elsewhere));
    CloseHandle(a);
}

TEST(FileLocks, SharedLocksCoexist) {
    TempFolder dir;
    dir.WriteFile("db", "0123456789");
    const std::wstring path = dir.wide("db");
    HANDLE a = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    HANDLE b = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    OVERLAPPED at{};
    // No exclusive flag means a shared lock, and read access is enough for it.
    EXPECT_TRUE(LockFileEx(a, LOCKFILE_FAIL_IMMEDIATELY, 0, 10, 0, &at));
    EXPECT_TRUE(LockFileEx(b, LOCKFILE_FAIL_IMMEDIATELY, 0, 10, 0, &at));
    // An exclusive lock needs write access.
    EXPECT_FALSE(LockFileEx(a, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at));
    CloseHandle(a);
    CloseHandle(b);
}

} // namespace
