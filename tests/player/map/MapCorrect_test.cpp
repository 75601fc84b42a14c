// The map-offset correction over a fixture made by an independent path: the sqlite3 program
// writes a plain database, the independent Python cipher enciphers it.
#include "foundations/AppPaths.h"
#include "player/map/MapCorrect.h"
#include "player/map/MapSettings.h"
#include "player/settings/AppParam.h"

#include "player/db/CodecSupport.h"

#include <platform/files.h>
#include <platform/registry.h>

#include <gtest/gtest.h>

#include <cmath>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <limits>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using codec_test::Shell;

const std::string kRows = "CREATE TABLE MapData(LNG, LAT, OFFSET_LNG, OFFSET_LAT);"
                          "INSERT INTO MapData VALUES(113.3, 22.5, 0.25, 0.5);"
                          "INSERT INTO MapData VALUES(113.2, 22.5, 0.125, 0.75);"
                          "INSERT INTO MapData VALUES(0.0, 0.0, 1.0, 2.0);"
                          "INSERT INTO MapData VALUES(0.1, 0.0, 3.0, 4.0);"
                          "INSERT INTO MapData VALUES(50.0, 50.0, NULL, NULL);"
                          "INSERT INTO MapData VALUES(60.0, 60.0, 0.5, 0.5);"
                          "INSERT INTO MapData VALUES(60.0, 60.0, 0.75, 0.75);";

// A fixture enciphered under `key` by the independent script.
std::string MakeFixture(const std::string& dir, const std::string& key) {
    const std::string plain = dir + "/plain.db", out = dir + "/MapData.dat";
    std::filesystem::create_directories(dir);
    std::filesystem::remove(plain);
    EXPECT_EQ(Shell("sqlite3 " + plain + " '" + kRows + "' && echo made"), "made");
    int status = -1;
    Shell(codec_test::PythonCipher() + " encipher '" + key + "' " + plain + " " + out, &status);
    EXPECT_EQ(status, 0);
    return out;
}

std::wstring Wide(const std::string& s) {
    return plat::WidePathFromUtf8(s);
}

// Every file of a folder with its contents.
std::map<std::string, std::string> FolderContents(const std::string& dir) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        files[entry.path().filename().string()] = codec_test::ReadFile(entry.path().string());
    return files;
}

class MapCorrectTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = codec_test::Folder("map");
        plat::SetSettingsRootForTesting(m_dir + "/settings");
        m_file = MakeFixture(m_dir, kDefaultMapDataKey);
    }
    void TearDown() override { plat::SetSettingsRootForTesting(""); }

    void SetDword(const wchar_t* name, DWORD value) {
        HKEY key;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kPlayerSettingsKey, 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                       sizeof value);
        RegCloseKey(key);
    }
    void SetText(const wchar_t* name, const std::wstring& text) {
        HKEY key;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kPlayerSettingsKey, 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       DWORD((text.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
    }

    std::string m_dir, m_file;
    CMapCorrect m_map;
};

// The cell arithmetic, double precision throughout: some x.x5 inputs are just below the half in
// binary and round down.
TEST(MapCellTest, FollowsTheDoubleArithmetic) {
    struct Case {
        double value;
        bool found;
        double cell;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {113.25, true, 113.3}, {113.249, true, 113.2}, {113.15, true, 113.2},
        {0.0, true, 0.0},      {0.04, true, 0.0},      {0.05, true, 0.1},
        {0.15, true, 0.2},     {22.35, true, 22.4},    {1.45, true, 1.5},
        {4.35, true, 4.3},     {2.55, true, 2.5},      {0.35, true, 0.3}, // just below the half
        {-0.01, true, 0.0},    {-0.2, false, 0},       {-113.25, false, 0},
        {nan, false, 0},       {1e12, false, 0},
    };
    for (const auto& c : cases) {
        double cell = -1;
        ASSERT_EQ(CMapCorrect::CellOf(c.value, &cell), c.found) << c.value;
        if (c.found) {
            const double expected = double(uint32_t(int((c.value + 0.05) * 10.0))) / 10.0;
            EXPECT_EQ(cell, expected) << c.value;
            EXPECT_EQ(cell, c.cell) << c.value;
        }
    }
}

TEST_F(MapCorrectTest, CorrectsByTheOffsetsOfTheCell) {
    ASSERT_TRUE(m_map.Open(Wide(m_file).c_str()));
    struct Case {
        double lng, lat;
        BOOL found;
        double wantLng, wantLat;
    };
    const Case cases[] = {
        {113.25, 22.5, TRUE, 113.5, 23.0},      // upper cell
        {113.249, 22.46, TRUE, 113.374, 23.21}, // lower cell
        {0.04, 0.0, TRUE, 1.04, 2.0},           {0.05, 0.0, TRUE, 3.05, 4.0},
        {50.0, 50.0, TRUE, 50.0, 50.0},        // NULL offsets count as 0.0
        {60.0, 60.0, TRUE, 60.5, 60.5},        // two rows: the first
        {-113.25, 22.5, FALSE, -113.25, 22.5}, // west never matches
        {113.25, -22.5, FALSE, 113.25, -22.5},  {10.0, 10.0, FALSE, 10.0, 10.0}, // no cell
    };
    for (const auto& c : cases) {
        double lng = c.lng, lat = c.lat;
        EXPECT_EQ(m_map.Correct(&lng, &lat), c.found) << c.lng << "," << c.lat;
        EXPECT_NEAR(lng, c.wantLng, 1e-12) << c.lng;
        EXPECT_NEAR(lat, c.wantLat, 1e-12) << c.lat;
    }
}

TEST_F(MapCorrectTest, OpenFailsOnMissingWrongKeyOrDamagedFiles) {
    const std::string missing = m_dir + "/none/MapData.dat";
    EXPECT_FALSE(m_map.Open(Wide(missing).c_str()));
    EXPECT_FALSE(std::filesystem::exists(missing));

    const std::string other = MakeFixture(m_dir + "/other", "another key");
    EXPECT_FALSE(m_map.Open(Wide(other).c_str()));

    const std::string damaged = m_dir + "/damaged.dat";
    std::filesystem::copy_file(m_file, damaged);
    std::filesystem::resize_file(damaged, 100);
    EXPECT_FALSE(m_map.Open(Wide(damaged).c_str()));

    double lng = 113.3, lat = 22.5;
    EXPECT_FALSE(m_map.Correct(&lng, &lat)); // not open: no correction, no exception
    EXPECT_EQ(lng, 113.3);
}

TEST_F(MapCorrectTest, TheDefaultOpenLooksBesideTheProgramAndCreatesNothing) {
    const CString beside = GetExeDirectory() + L"MapData.dat";
    ASSERT_FALSE(PathFileExistsW(beside.GetString()));
    EXPECT_FALSE(m_map.Open());
    EXPECT_FALSE(PathFileExistsW(beside.GetString()));
}

TEST_F(MapCorrectTest, FollowsTheSettings) {
    SetDword(L"GPSCalib", 0);
    ASSERT_TRUE(m_map.Open(Wide(m_file).c_str()));
    double lng = 113.3, lat = 22.5;
    EXPECT_FALSE(m_map.Correct(&lng, &lat));
    EXPECT_EQ(lng, 113.3);

    SetText(L"GPSCalib", L"0"); // not a DWORD: the default, on
    const std::string keyed = MakeFixture(m_dir + "/site", "site key");
    SetText(L"MapDataKey", L"site key");
    ASSERT_TRUE(m_map.Open(Wide(keyed).c_str()));
    EXPECT_TRUE(m_map.Correct(&lng, &lat));
    EXPECT_EQ(lng, 113.55);
}

// The shipped database is only read: a journal or WAL left beside it (junk, or a real WAL of a
// writer that did not finish) neither blocks the start nor is read, and nothing is written or
// made beside it.
TEST_F(MapCorrectTest, SideFilesAreNeitherReadNorMade) {
    // A real WAL: a writer in WAL mode that adds a row and is still open.
    const std::string walDir = m_dir + "/wal";
    {
        std::filesystem::create_directories(walDir);
        std::filesystem::copy_file(m_file, m_dir + "/writer.dat");
        CSqlDB writer;
        writer.Open(Wide(m_dir + "/writer.dat").c_str());
        writer.SetKey(kDefaultMapDataKey);
        writer.ExecuteUpdate(L"PRAGMA journal_mode=WAL");
        writer.ExecuteUpdate(L"INSERT INTO MapData VALUES(10.0, 10.0, 1.0, 1.0)");
        ASSERT_TRUE(std::filesystem::exists(m_dir + "/writer.dat-wal"));
        std::filesystem::copy_file(m_dir + "/writer.dat", walDir + "/MapData.dat");
        std::filesystem::copy_file(m_dir + "/writer.dat-wal", walDir + "/MapData.dat-wal");
    }
    const struct {
        const char* name;
        const char* sideFile; // beside a copy of the fixture; null for the real WAL above
        std::string contents;
    } cases[] = {
        {"junk journal", "MapData.dat-journal", std::string(4096, '\xA5')},
        {"junk WAL", "MapData.dat-wal", std::string(8192, 'w')},
        {"empty WAL", "MapData.dat-wal", ""},
        {"real WAL", nullptr, ""},
    };
    for (const auto& c : cases) {
        std::string dir = walDir;
        if (c.sideFile) {
            dir = m_dir + "/" + c.name;
            std::filesystem::create_directories(dir);
            std::filesystem::copy_file(m_file, dir + "/MapData.dat");
            std::ofstream(dir + "/" + c.sideFile, std::ios::binary) << c.contents;
        }
        const auto before = FolderContents(dir);
        CMapCorrect map;
        if (!map.Open(Wide(dir + "/MapData.dat").c_str())) {
            ADD_FAILURE() << c.name << ": not opened";
            continue;
        }
        double lng = 113.25, lat = 22.5;
        EXPECT_TRUE(map.Correct(&lng, &lat)) << c.name;
        EXPECT_EQ(lng, 113.5) << c.name;
        lng = lat = 10.0; // only in the WAL: not read
        EXPECT_FALSE(map.Correct(&lng, &lat)) << c.name;
        map.Close();
        EXPECT_EQ(FolderContents(dir), before) << c.name;
    }
}

// A file that cannot be the database is refused at once, like a damaged one: empty, shorter
// than a page, not a regular file (a FIFO would wait for a writer forever), or a database
// without the table.
TEST_F(MapCorrectTest, OpenRefusesWhatCannotBeTheDatabase) {
    const std::string noTable = m_dir + "/notable.dat";
    {
        CSqlDB db;
        db.Open(Wide(noTable).c_str());
        db.SetKey(kDefaultMapDataKey);
        db.ExecuteUpdate(L"CREATE TABLE Other(x)");
    }
    const std::string fifo = m_dir + "/fifo.dat";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directories(m_dir + "/folder.dat");
    const struct {
        const char* name;
        std::string path;
        std::string contents; // written unless the path exists
    } cases[] = {
        {"empty", m_dir + "/empty.dat", ""},
        {"one byte", m_dir + "/one.dat", "S"},
        {"short header", m_dir + "/short.dat", codec_test::ReadFile(m_file).substr(0, 511)},
        {"no table", noTable, ""},
        {"fifo", fifo, ""},
        {"folder", m_dir + "/folder.dat", ""},
    };
    for (const auto& c : cases) {
        if (!std::filesystem::exists(std::filesystem::symlink_status(c.path)))
            std::ofstream(c.path, std::ios::binary) << c.contents;
        CMapCorrect map;
        auto open = std::async(std::launch::async, [&] { return map.Open(Wide(c.path).c_str()); });
        if (open.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            ADD_FAILURE() << c.name << ": the open hangs";
            const int writer = ::open(c.path.c_str(), O_WRONLY | O_NONBLOCK); // lets it go on
            if (writer >= 0)
                close(writer);
        }
        EXPECT_FALSE(open.get()) << c.name;
    }
}

// The options dialog's save changes the settings object; the next position already follows it.
TEST_F(MapCorrectTest, TheSwitchTakesEffectForTheNextPosition) {
    CSingleton<CAppParam>::CreateInstance();
    ASSERT_TRUE(m_map.Open(Wide(m_file).c_str()));
    CAppParam* param = CSingleton<CAppParam>::GetInstance();
    for (int on : {1, 0, 1}) {
        param->m_gpsCalib = on;
        double lng = 113.3, lat = 22.5;
        EXPECT_EQ(m_map.Correct(&lng, &lat), on != 0) << on;
        EXPECT_EQ(lng, on ? 113.55 : 113.3) << on;
    }
    CSingleton<CAppParam>::DestroyInstance();
}

} // namespace
