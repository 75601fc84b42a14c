/*
 * Runs the Win32 registry calls against a settings file in a temporary folder and checks the
 * results through the same calls, or by reading the file and its mode directly. The fixture gives
 * each test its own folder as the settings root. The root and the hook that runs before the rename
 * are shared by the whole process, so they are put back after each test. Setting the root again
 * makes the store load from the file, which is how the tests imitate a restart. Saves happen
 * within the value-setting call itself, so its status already tells whether the file was written.
 */
#include "temp_folder.h"

#include <platform/registry.h>

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using testing_support::TempFolder;

// Reads the raw bytes, so that a comparison before and after a failed save is exact. A file that
// cannot be opened gives an empty string.
std::string ReadBack(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

class SettingsStore : public ::testing::Test {
protected:
    // Only the path is set here and the folder itself is not made, so the first save has to create
    // it. A test that writes the file by hand must make the folder first.
    void SetUp() override { plat::SetSettingsRootForTesting(dir / "config"); }
    // The hook is cleared here as well because a failed ASSERT leaves a test early, and a hook
    // left in place would refer to that test's dead local variables.
    void TearDown() override {
        plat::SetSettingsBeforeRenameHookForTesting(nullptr);
        plat::SetSettingsRootForTesting("");
    }

    // The size is in bytes and includes the terminator, as REG_SZ data expects: "abc" is 4
    // characters, which is 16 bytes with Linux's 4-byte wchar_t.
    static LSTATUS SetString(HKEY key, const wchar_t* name, const std::wstring& text) {
        return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                              static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }
    static std::wstring GetString(HKEY key, const wchar_t* name, LSTATUS* status = nullptr) {
        wchar_t buffer[512] = {};
        DWORD size = sizeof buffer, type = 0;
        const LSTATUS s =
            RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size);
        if (status)
            *status = s;
        return s == ERROR_SUCCESS && type == REG_SZ ? std::wstring(buffer) : L"<none>";
    }

    TempFolder dir;
};

TEST_F(SettingsStore, StringsAndNumbersRoundTripThroughTheFile) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\TOSKPlayer", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    // Quotes, a backslash, a line break, a tab and a control character would each damage a
    // line-based quoted format if written unescaped, and the two non-ASCII characters check the
    // encoding.
    const std::wstring tricky = L"/opt/\u5f55\u50cf \"quoted\"\\back\nline\ttab\x01";
    ASSERT_EQ(SetString(key, L"Language", tricky), ERROR_SUCCESS);
    const DWORD one = 1;
    ASSERT_EQ(RegSetValueExW(key, L"GPSCalib", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one),
                             sizeof one),
              ERROR_SUCCESS);
    ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);

    // A fresh load from the file (as the next start of the program would see it).
    plat::SetSettingsRootForTesting(dir / "elsewhere");
    // Going to another root and back drops what is in memory, so the values below can only come
    // from the file.
    plat::SetSettingsRootForTesting(dir / "config");
    // The path is in lower case although the key was created as Software\TOSKPlayer. Lookup
    // ignores case, while the file, checked further down, keeps the spelling used at creation.
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                            L"software\\tosk"
                            L"player",
                            0, KEY_READ, &key),
              ERROR_SUCCESS);
    EXPECT_EQ(GetString(key, L"LANGUAGE"), tricky); // names compare case-insensitively
    DWORD value = 0, size = sizeof value, type = 0;
    ASSERT_EQ(
        RegQueryValueExW(key, L"GPSCalib", nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size),
        ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(value, 1u);
    EXPECT_EQ(size, 4u);
    // A read-only key refuses changes.
    EXPECT_EQ(SetString(key, L"Language", L"x"), ERROR_ACCESS_DENIED);
    RegCloseKey(key);

    const std::string text = ReadBack(plat::SettingsFilePath());
    EXPECT_NE(text.find("[HKEY_LOCAL_MACHINE\\Software\\TOSKPlayer]"), std::string::npos) << text;
    EXPECT_NE(text.find("\"GPSCalib\"=dword:00000001"), std::string::npos) << text;
    struct stat st;
    ASSERT_EQ(::stat(plat::SettingsFilePath().c_str(), &st), 0);
    // The mask strips the file type bits and leaves the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SettingsStore, QuerySizesFollowWin32Rules) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, L"Software\\Q", &key), ERROR_SUCCESS);
    ASSERT_EQ(SetString(key, L"v", L"abc"), ERROR_SUCCESS);
    DWORD size = 0, type = 0;
    // A null data pointer asks only for the size, and that succeeds.
    EXPECT_EQ(RegQueryValueExW(key, L"v", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 4 * sizeof(wchar_t));
    wchar_t small[2];
    size = sizeof small;
    // The buffer holds 2 characters and the value needs 4. The call fails but still reports the
    // full size, so a caller can allocate that much and ask again.
    EXPECT_EQ(RegQueryValueExW(key, L"v", nullptr, &type, reinterpret_cast<LPBYTE>(small), &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, 4 * sizeof(wchar_t));
    EXPECT_EQ(RegQueryValueExW(key, L"missing", nullptr, &type, nullptr, &size),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValueW(key, L"V"), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExW(key, L"v", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValueW(key, L"v"), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
    // A closed handle must be recognised as closed, so a second close reports an error.
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
}

TEST_F(SettingsStore, MissingKeysAndRootsAreSeparate) {
    // Starts as a non-null dummy so that the check below proves a failed open resets the handle to
    // null.
    HKEY key = reinterpret_cast<HKEY>(1);
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\None", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
    ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, L"Software\\Same", &key), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Same", 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    // A key whose subkey exists exists too.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, &key), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(RegOpenKeyExW(reinterpret_cast<HKEY>(0x1234), L"x", 0, KEY_READ, &key),
              ERROR_INVALID_HANDLE);
}

TEST_F(SettingsStore, DefaultValuesOfSubkeys) {
    ASSERT_EQ(RegSetValueW(HKEY_CLASSES_ROOT, L".h264", REG_SZ, L"toskfile", 0), ERROR_SUCCESS);
    // The size argument is 0 here, yet the whole text is read back below, so the length comes from
    // the terminator. Setting the deep path also creates the keys above it, which the check of
    // toskfile\Shell relies on.
    ASSERT_EQ(RegSetValueW(HKEY_CLASSES_ROOT, L"toskfile\\Shell\\Open\\Command", REG_SZ,
                           L"\"/opt/TOSKPlayer\" \"%1\"", 0),
              ERROR_SUCCESS);
    wchar_t buffer[MAX_PATH];
    LONG size = sizeof buffer;
    ASSERT_EQ(RegQueryValueW(HKEY_CLASSES_ROOT, L".H264", buffer, &size), ERROR_SUCCESS);
    EXPECT_STREQ(buffer, L"toskfile");
    // "toskfile" has 8 letters and the terminator makes 9. The call overwrites `size` with this
    // length, which is why it is set to the full buffer again before each query.
    EXPECT_EQ(size, static_cast<LONG>(9 * sizeof(wchar_t)));
    size = sizeof buffer;
    ASSERT_EQ(RegQueryValueW(HKEY_CLASSES_ROOT, L"toskfile\\Shell\\Open\\Command", buffer, &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(buffer, L"\"/opt/TOSKPlayer\" \"%1\"");
    // A key without a default value reads as empty; a missing key is an error.
    size = sizeof buffer;
    ASSERT_EQ(RegQueryValueW(HKEY_CLASSES_ROOT, L"toskfile\\Shell", buffer, &size), ERROR_SUCCESS);
    EXPECT_STREQ(buffer, L"");
    size = sizeof buffer;
    EXPECT_EQ(RegQueryValueW(HKEY_CLASSES_ROOT, L".avi", buffer, &size), ERROR_FILE_NOT_FOUND);
}

TEST_F(SettingsStore, CrashBeforeRenameKeepsTheOldFile) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyW(HKEY_LOCAL_MACHINE, L"Software\\TOSKPlayer", &key), ERROR_SUCCESS);
    ASSERT_EQ(SetString(key, L"Language", L"old"), ERROR_SUCCESS);
    const std::string before = ReadBack(plat::SettingsFilePath());

    std::string leftBehind;
    // The hook gets the temporary file's path once the text is written, and returning false stops
    // the save before the rename.
    plat::SetSettingsBeforeRenameHookForTesting([&](const std::string& temp) {
        leftBehind = temp;
        EXPECT_NE(ReadBack(temp).find("new"), std::string::npos); // the new text was complete
        return false;                                             // "crash" here
    });
    EXPECT_EQ(SetString(key, L"Language", L"new"), ERROR_WRITE_FAULT);
    plat::SetSettingsBeforeRenameHookForTesting(nullptr);

    // The old file is untouched and still reads; the stray temporary file does not disturb it.
    EXPECT_EQ(ReadBack(plat::SettingsFilePath()), before);
    ASSERT_FALSE(leftBehind.empty());
    struct stat st;
    EXPECT_EQ(::stat(leftBehind.c_str(), &st), 0);
    // Read before the reload, so this shows that the failed save also left the value in memory at
    // "old", in step with the file.
    EXPECT_EQ(GetString(key, L"Language"), L"old");
    plat::SetSettingsRootForTesting(dir / "config"); // as after a restart
    EXPECT_EQ(GetString(key, L"Language"), L"old");

    // The next save goes through and clears the leftover.
    EXPECT_EQ(SetString(key, L"Language", L"newer"), ERROR_SUCCESS);
    EXPECT_EQ(GetString(key, L"Language"), L"newer");
    EXPECT_NE(::stat(leftBehind.c_str(), &st), 0);
    RegCloseKey(key);
}

TEST_F(SettingsStore, DamagedLinesAreSkipped) {
    ASSERT_EQ(::mkdir((dir / "config").c_str(), 0700), 0);
    // Good lines stand between the damaged ones, so a reader that gave up at the first bad line
    // would fail. The AudioCHN line ends in CR LF and must still parse. The broken header ends the
    // section before it, so "Lost" must not land in the TOSKPlayer key.
    dir.WriteFile("config/settings.conf", "garbage line\n"
                                          "\"orphan\"=\"no key\"\n"
                                          "[HKEY_LOCAL_MACHINE\\Software\\TOSKPlayer]\n"
                                          "\"Language\"=\"/good\"\n"
                                          "\"Broken\"=\"unterminated\n"
                                          "\"BadNumber\"=dword:xyz\n"
                                          "\"Escape\"=\"\\q\"\n"
                                          "\"AudioCHN\"=dword:00000003\r\n"
                                          "[unterminated\n"
                                          "\"Lost\"=\"x\"\n");
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\TOSKPlayer", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    EXPECT_EQ(GetString(key, L"Language"), L"/good");
    LSTATUS status;
    GetString(key, L"Broken", &status);
    EXPECT_EQ(status, ERROR_FILE_NOT_FOUND);
    GetString(key, L"BadNumber", &status);
    EXPECT_EQ(status, ERROR_FILE_NOT_FOUND);
    GetString(key, L"Lost", &status);
    EXPECT_EQ(status, ERROR_FILE_NOT_FOUND);
    DWORD value = 0, size = 4;
    EXPECT_EQ(RegQueryValueExW(key, L"AudioCHN", nullptr, nullptr, reinterpret_cast<LPBYTE>(&value),
                               &size),
              ERROR_SUCCESS);
    EXPECT_EQ(value, 3u);
    RegCloseKey(key);
}

// The parent's handle is open before the fork and is never reopened, so it has to notice that the
// file has changed underneath it.
TEST_F(SettingsStore, ChangesOfAnotherProcessAreSeenAndKept) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, L"Software\\Shared", &key), ERROR_SUCCESS);
    ASSERT_EQ(SetString(key, L"mine", L"1"), ERROR_SUCCESS);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        HKEY k = nullptr;
        const bool ok =
            RegCreateKeyW(HKEY_CURRENT_USER, L"Software\\Shared", &k) == ERROR_SUCCESS &&
            SetString(k, L"theirs", L"2") == ERROR_SUCCESS;
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(GetString(key, L"theirs"), L"2");
    // At this point the file holds mine=1 and theirs=2. The save must start from that content,
    // since writing out only what this process had set would drop "theirs".
    ASSERT_EQ(SetString(key, L"mine", L"3"), ERROR_SUCCESS);
    EXPECT_EQ(GetString(key, L"theirs"), L"2"); // not lost by our later save
    EXPECT_EQ(GetString(key, L"mine"), L"3");
    RegCloseKey(key);
}

} // namespace
