// The generated map-offset database: read through the player's correction, and checked by the
// independent Python script against the datum-offset formulas and by the sqlite3 program.
#include "DatumOffset.h"
#include "MapDataBuilder.h"
#include "player/map/MapCorrect.h"
#include "player/map/MapSettings.h"

#include "player/db/CodecSupport.h"

#include <platform/files.h>
#include <platform/registry.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using codec_test::Shell;

// Checks the map-offset file that the build makes, and the builder behind it. The first two tests
// read the file already in the build tree and fail when its target was not built. The third writes
// a small grid with its own key into a test folder, so it does not depend on that file.
const std::string kBuilt = std::string(QEL_BINARY_DIR) + "/player/MapData.dat";

std::wstring Wide(const std::string& s) {
    return plat::WidePathFromUtf8(s);
}

TEST(MapDataTest, TheBuiltFileCorrectsPositionsByTheDatumOffset) {
    ASSERT_TRUE(std::filesystem::exists(kBuilt)) << "build the 'mapdata' target";
    // Set before the map object is made, so that settings read through it come from this test's
    // folder.
    plat::SetSettingsRootForTesting(codec_test::Folder("settings"));
    CMapCorrect map;
    ASSERT_TRUE(map.Open(Wide(kBuilt).c_str()));
    struct Case {
        double lng, lat, cellLng, cellLat;
    };
    // Each position stands beside its cell, the nearest tenth of a degree: 116.397 goes to 116.4.
    // The third lies midway, 113.25, and is expected in the upper cell, 113.3.
    const Case cases[] = {
        {116.397, 39.908, 116.4, 39.9},
        {121.4737, 31.2304, 121.5, 31.2},
        {113.25, 22.5, 113.3, 22.5},
        {87.6168, 43.8256, 87.6, 43.8},
    };
    for (const auto& c : cases) {
        double lng = c.lng, lat = c.lat;
        ASSERT_TRUE(map.Correct(&lng, &lat)) << c.lng << "," << c.lat;
        // The offset is worked out at the cell, not at the position, but added to the position
        // itself, so the digits below a tenth of a degree survive the correction.
        const DatumOffset offset = ComputeDatumOffset(c.cellLng, c.cellLat);
        EXPECT_DOUBLE_EQ(lng, c.lng + offset.lng);
        EXPECT_DOUBLE_EQ(lat, c.lat + offset.lat);
    }
    double lng = 2.35, lat = 48.85; // outside the offset region
    EXPECT_FALSE(map.Correct(&lng, &lat));
    plat::SetSettingsRootForTesting("");
}

TEST(MapDataTest, TheIndependentScriptFindsTheFormulasAtRandomCells) {
    ASSERT_TRUE(std::filesystem::exists(kBuilt));
    int status = -1;
    // The key stands in single quotes so that the shell hands it on unchanged. On failure the
    // script's output becomes the test's message.
    const std::string out =
        Shell(std::string("python3 ") + QEL_SOURCE_DIR + "/tools/mapdata/check_offsets.py " +
                  kBuilt + " '" + kDefaultMapDataKey + "' --samples 3000 --seed 7",
              &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out, "ok 3000");
}

TEST(MapDataTest, BuilderWritesAnEncipheredDatabaseOfTheGrid) {
    const std::string dir = codec_test::Folder("build");
    const std::string path = dir + "/small.dat";
    MapDataOptions options;
    options.key = "custom";
    // The bounds are tenths of a degree and both ends belong to the grid: 113.0 to 113.9 by 22.0
    // to 22.9 is 10 x 10 cells, the 100 rows counted below.
    options.lngFrom = 1130, options.lngTo = 1139, options.latFrom = 220, options.latTo = 229;
    ASSERT_EQ(BuildMapData(path, options), "");
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    EXPECT_FALSE(codec_test::StartsPlain(path));
    int status = -1;
    // The sqlite3 program gets a deciphered copy, made with the same key the builder was given;
    // the enciphered file stays as it was.
    Shell(codec_test::PythonCipher() + " decipher custom " + path + " " + path + ".plain", &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(Shell("sqlite3 " + path +
                    ".plain 'PRAGMA integrity_check; SELECT count(*), "
                    "min(LNG), max(LAT) FROM MapData'"),
              "ok\n100|113.0|22.9");
}

} // namespace
