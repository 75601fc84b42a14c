// The map database through the page codec against the same database plain, in the same run:
//   Correct/<keyed>      100,000 lookups of random positions in the offset region
//   ReadAllPages/<keyed> every page of the database read through SQLite (a table scan)
//   AesPage/<hardware>   encipher + decipher of one 4096-byte page
// The enciphered file is made by the builder (the whole offset region); the plain one is the
// same file re-keyed to plain.
#include "MapDataBuilder.h"
#include "player/db/Aes128.h"
#include "player/db/PageCipher.h"
#include "player/db/SqlDB.h"
#include "player/map/MapSettings.h"

#include <benchmark/benchmark.h>
#include <platform/numbers.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct Files {
    std::string keyed, plain;
    Files() {
        const std::string dir = "/tmp/mapdb_bench_" + std::to_string(getpid());
        std::filesystem::create_directories(dir);
        keyed = dir + "/MapData.dat";
        plain = dir + "/plain.dat";
        MapDataOptions options;
        options.key = kDefaultMapDataKey;
        if (!BuildMapData(keyed, options).empty()) {
            std::abort();
        }
        std::filesystem::copy_file(keyed, plain);
        CSqlDB db;
        db.Open(std::wstring(plain.begin(), plain.end()).c_str());
        db.SetKey(kDefaultMapDataKey);
        if (db.ResetKey("") != SQLITE_OK) {
            std::abort();
        }
    }
    ~Files() { std::filesystem::remove_all(std::filesystem::path(keyed).parent_path()); }
};

const Files& TheFiles() {
    static const Files files;
    return files;
}

void Open(CSqlDB& db, bool keyed) {
    const std::string& path = keyed ? TheFiles().keyed : TheFiles().plain;
    db.Open(std::wstring(path.begin(), path.end()).c_str(), SQLITE_OPEN_READONLY);
    if (keyed) {
        db.SetKey(kDefaultMapDataKey);
    }
}

// The correction's own query, as CMapCorrect::QueryOffset makes it.
void Correct(benchmark::State& state) {
    const bool keyed = state.range(0);
    CSqlDB db;
    Open(db, keyed);
    std::mt19937 random(42);
    std::uniform_real_distribution<double> lng(75.0, 135.0), lat(5.0, 53.0);
    for (auto _ : state) {
        double sum = 0;
        for (int i = 0; i < 100000; ++i) {
            const double cellLng = int((lng(random) + 0.05) * 10.0) / 10.0;
            const double cellLat = int((lat(random) + 0.05) * 10.0) / 10.0;
            const std::wstring sql = L"select OFFSET_LNG, OFFSET_LAT from MapData where LNG=" +
                                     plat::FormatDoubleW(cellLng, 1) + L" and LAT=" +
                                     plat::FormatDoubleW(cellLat, 1) + L";";
            CSqlQuery q = db.ExecuteQuery(sql.c_str());
            if (!q.IsEof()) {
                sum += q.GetFloatField(L"OFFSET_LNG", 0.0);
            }
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(Correct)->ArgName("keyed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

void ReadAllPages(benchmark::State& state) {
    const bool keyed = state.range(0);
    CSqlDB db;
    Open(db, keyed);
    db.ExecuteUpdate(L"PRAGMA cache_size=-64"); // 64 KiB: every page comes from the file
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            db.ExecuteScalarText(L"select sum(OFFSET_LNG) + sum(OFFSET_LAT) from MapData"));
    }
    state.SetBytesProcessed(state.iterations() *
                            int64_t(std::filesystem::file_size(TheFiles().plain)));
}
BENCHMARK(ReadAllPages)->ArgName("keyed")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void AesPage(benchmark::State& state) {
    const bool hardware = state.range(0);
    if (hardware && !CAes128::HardwareAvailable()) {
        state.SkipWithError("no AES instructions");
        return;
    }
    CAes128::UseHardware(hardware);
    const DbKey key = DeriveDatabaseKey(kDefaultMapDataKey, 38);
    std::vector<uint8_t> page(4096, 0x5A);
    uint32_t n = 1;
    for (auto _ : state) {
        EncipherPage(key, n, page.data(), page.size());
        DecipherPage(key, n, page.data(), page.size());
        ++n;
    }
    state.SetBytesProcessed(state.iterations() * 2 * int64_t(page.size()));
    CAes128::UseHardware(true);
}
BENCHMARK(AesPage)->ArgName("hardware")->Arg(0)->Arg(1);

} // namespace

BENCHMARK_MAIN();
