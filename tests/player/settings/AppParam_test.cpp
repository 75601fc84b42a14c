// The player's settings against the settings store: what Load makes of each stored state, the
// round trip, and a save that cannot be written.

#include "player/settings/AppParam.h"

#include "platform/temp_folder.h"

#include <platform/registry.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace {

// Values to write under the settings key. An empty optional leaves its value unwritten, so a
// missing value stays distinct from a stored zero. gpsCalib and gpsCalibText share the name
// GPSCalib, and the text is written second, so it would win if both were set.
struct Stored {
    std::optional<std::wstring> language;
    std::optional<DWORD> gpsCalib;
    std::optional<std::wstring> gpsCalibText; // the value stored with the wrong type
    std::optional<DWORD> gpsTrack;
    std::optional<DWORD> audio;
};

class AppParamTest : public ::testing::Test {
protected:
    void SetUp() override { plat::SetSettingsRootForTesting(m_dir.path() + "/settings"); }
    void TearDown() override {
        // The instance outlives a single test unless it is destroyed here, and
        // GpsCalibrationEnabled would then follow it instead of the next test's store.
        CSingleton<CAppParam>::DestroyInstance();
        plat::SetSettingsRootForTesting("");
    }

    // Creates the key or opens the one already there, so a second call in a test overwrites the
    // values it names and leaves the others. A failed assertion returns from this helper but does
    // not stop the calling test.
    static void Store(const Stored& s) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kAppParamKey, 0, nullptr, 0,
                                  KEY_READ | KEY_WRITE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        const auto text = [&](LPCWSTR name, const std::wstring& value) {
            // The size is in bytes and counts the terminating null: "x.lng" is stored as 6 wide
            // characters.
            RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           DWORD((value.size() + 1) * sizeof(wchar_t)));
        };
        const auto dword = [&](LPCWSTR name, DWORD value) {
            RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                           sizeof value);
        };
        if (s.language)
            text(L"Language", *s.language);
        if (s.gpsCalib)
            dword(L"GPSCalib", *s.gpsCalib);
        if (s.gpsCalibText)
            text(L"GPSCalib", *s.gpsCalibText);
        if (s.gpsTrack)
            dword(L"GPSTrack", *s.gpsTrack);
        if (s.audio)
            dword(L"AudioCHN", *s.audio);
        RegCloseKey(key);
    }

    testing_support::TempFolder m_dir;
};

struct LoadCase {
    const char* name;
    bool keyExists;
    Stored stored;
    BOOL loaded;
    std::wstring language;
    int gpsCalib, gpsTrack, audio;
};

// Without a key Load returns FALSE and touches no field. With a key it returns TRUE even when
// values are missing: a number that is absent or has the wrong type becomes 1, 0 or 0, while an
// absent language leaves the field as it was.
TEST_F(AppParamTest, LoadsWhatIsStored) {
    const LoadCase cases[] = {
        {"no key", false, {}, FALSE, L"keep", 7, 7, 7},
        {"only Language",
         true,
         {L"/opt/p/Language/eng.lng"},
         TRUE,
         L"/opt/p/Language/eng.lng",
         1,
         0,
         0},
        {"GPSCalib as a string", true, {{}, {}, L"0"}, TRUE, L"keep", 1, 0, 0},
        {"all four", true, {L"x.lng", 0u, {}, 1u, 3u}, TRUE, L"x.lng", 0, 1, 3},
        {"empty key", true, {}, TRUE, L"keep", 1, 0, 0},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // One fixture object serves all the rows, so each row resets it by hand and deletes the
        // folder. Otherwise the values stored by one row would still be there for the next.
        TearDown();
        SetUp();
        std::filesystem::remove_all(m_dir.path() + "/settings");
        plat::SetSettingsRootForTesting(m_dir.path() + "/settings");
        if (c.keyExists)
            Store(c.stored);
        CAppParam param;
        param.m_language = L"keep";
        // 7 is neither a default nor a stored value in the table, so a field that still holds it
        // was not touched by Load.
        param.m_gpsCalib = param.m_gpsTrack = param.m_audioChannel = 7;
        EXPECT_EQ(param.Load(), c.loaded);
        EXPECT_EQ(std::wstring(param.m_language.GetString()), c.language);
        EXPECT_EQ(param.m_gpsCalib, c.gpsCalib);
        EXPECT_EQ(param.m_gpsTrack, c.gpsTrack);
        EXPECT_EQ(param.m_audioChannel, c.audio);
    }
}

// The values here come from construction, since Load fails without a key. The three numbers are
// the same ones Load falls back to when the key exists but is empty.
TEST_F(AppParamTest, DefaultsWithoutAKey) {
    CSingleton<CAppParam>::CreateInstance();
    CAppParam* param = CSingleton<CAppParam>::GetInstance();
    EXPECT_FALSE(param->Load());
    EXPECT_TRUE(param->m_language.IsEmpty());
    EXPECT_EQ(param->m_gpsCalib, 1);
    EXPECT_EQ(param->m_gpsTrack, 0);
    EXPECT_EQ(param->m_audioChannel, 0);
}

// Each number differs from its default (0 against 1, 1 against 0, 4 against 0), so a Load that
// merely filled in defaults would fail. The path holds non-ASCII characters to cover their
// conversion in both directions.
TEST_F(AppParamTest, SaveThenLoadGivesTheSameValues) {
    CAppParam saved;
    saved.m_language = L"/usr/share/p/Language/中文.lng";
    saved.m_gpsCalib = 0;
    saved.m_gpsTrack = 1;
    saved.m_audioChannel = 4;
    ASSERT_TRUE(saved.Save());
    CAppParam loaded;
    ASSERT_TRUE(loaded.Load());
    EXPECT_EQ(loaded.m_language, saved.m_language);
    EXPECT_EQ(loaded.m_gpsCalib, 0);
    EXPECT_EQ(loaded.m_gpsTrack, 1);
    EXPECT_EQ(loaded.m_audioChannel, 4);
}

// The buffer has to hold the terminating null too. A text of kLanguageBufferChars characters is
// therefore one too long and is skipped, though Load still succeeds; one character less fits
// exactly.
TEST_F(AppParamTest, ALanguageValueLongerThanTheBufferKeepsTheField) {
    Store({std::wstring(CAppParam::kLanguageBufferChars, L'a')});
    CAppParam param;
    param.m_language = L"before";
    ASSERT_TRUE(param.Load());
    EXPECT_EQ(std::wstring(param.m_language.GetString()), L"before");
    Store({std::wstring(CAppParam::kLanguageBufferChars - 1, L'b')});
    ASSERT_TRUE(param.Load());
    EXPECT_EQ(param.m_language.GetLength(), int(CAppParam::kLanguageBufferChars - 1));
}

TEST_F(AppParamTest, ASaveThatCannotBeWrittenSaysSo) {
    CAppParam param;
    // A first successful save shows that the store is writable, so the later failure comes from
    // the hook.
    ASSERT_TRUE(param.Save());
    plat::SetSettingsBeforeRenameHookForTesting([](const std::string&) { return false; });
    param.m_gpsTrack = 1;
    // An expectation rather than an assertion, so that the hook is cleared below even when this
    // fails.
    EXPECT_FALSE(param.Save());
    plat::SetSettingsBeforeRenameHookForTesting(nullptr);
}

// The order of the steps matters. Without an instance the answer comes from the store, first by
// default and then from the stored 0. Once an instance exists its field decides, although the
// store still says 0.
TEST_F(AppParamTest, GpsCorrectionFollowsTheInstanceOrTheStore) {
    EXPECT_TRUE(GpsCalibrationEnabled()); // nothing stored: on
    Store({{}, 0u});
    EXPECT_FALSE(GpsCalibrationEnabled());
    CSingleton<CAppParam>::CreateInstance();
    CSingleton<CAppParam>::GetInstance()->m_gpsCalib = 1;
    EXPECT_TRUE(GpsCalibrationEnabled());
}

} // namespace
