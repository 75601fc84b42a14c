// The map database through the page codec against the same database plain, in the same run:
//   Correct/<keyed>      100,000 lookups of random positions in the offset region
//   ReadAllPages/<keyed> every page of the database read through SQLite (a table scan)
//   AesPage/<hardware>   encipher + decipher of one 4096-byte page
//   KeyedOverPlainPairs  the scan and the corrections keyed over plain, in alternated pairs
// The enciphered file is made by the builder (the whole offset region); the plain one is the
// same file re-keyed to plain.
#include "MapDataBuilder.h"
#include "player/db/Aes128.h"
#include "player/db/PageCipher.h"
#include "player/db/SqlDB.h"
#include "player/map/MapSettings.h"

#include <benchmark/benchmark.h>
#include <platform/files.h>
#include <platform/numbers.h>

#include <algorithm>
#include <chrono>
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
        db.Open(plat::WidePathFromUtf8(plain).c_str());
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
    db.Open(plat::WidePathFromUtf8(path).c_str(), SQLITE_OPEN_READONLY);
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

// The keyed database over the plain one in alternated pairs (plain first in even pairs, keyed
// first in odd ones), so both meet the same machine: a table scan through a 64 KiB cache (every
// page from the file) and 20,000 corrections per side; the medians of the pairs' ratios
// ("scan_ratio", "correct_ratio", with _min and _max).
void KeyedOverPlainPairs(benchmark::State& state) {
    constexpr int kPairs = 9;
    CSqlDB dbs[2];
    for (int keyed = 0; keyed < 2; ++keyed) {
        Open(dbs[keyed], keyed != 0);
        dbs[keyed].ExecuteUpdate(L"PRAGMA cache_size=-64");
    }
    auto seconds = [](auto&& work) {
        const auto start = std::chrono::steady_clock::now();
        work();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    auto scan = [&](CSqlDB& db) {
        benchmark::DoNotOptimize(
            db.ExecuteScalarText(L"select sum(OFFSET_LNG) + sum(OFFSET_LAT) from MapData"));
    };
    auto correct = [&](CSqlDB& db) {
        std::mt19937 random(7); // the same positions on both sides
        std::uniform_real_distribution<double> lng(75.0, 135.0), lat(5.0, 53.0);
        double sum = 0;
        for (int i = 0; i < 20000; ++i) {
            const std::wstring sql =
                L"select OFFSET_LNG from MapData where LNG=" +
                plat::FormatDoubleW(int((lng(random) + 0.05) * 10.0) / 10.0, 1) + L" and LAT=" +
                plat::FormatDoubleW(int((lat(random) + 0.05) * 10.0) / 10.0, 1) + L";";
            CSqlQuery q = db.ExecuteQuery(sql.c_str());
            if (!q.IsEof())
                sum += q.GetFloatField(L"OFFSET_LNG", 0.0);
        }
        benchmark::DoNotOptimize(sum);
    };
    std::vector<double> scans, corrections;
    for (auto _ : state) {
        for (int pair = 0; pair < kPairs; ++pair) {
            double took[2][2] = {}; // [keyed][scan, correct]
            for (int side = 0; side < 2; ++side) {
                const int keyed = pair % 2 == 0 ? side : 1 - side;
                took[keyed][0] = seconds([&] { scan(dbs[keyed]); });
                took[keyed][1] = seconds([&] { correct(dbs[keyed]); });
            }
            scans.push_back(took[1][0] / took[0][0]);
            corrections.push_back(took[1][1] / took[0][1]);
        }
    }
    for (auto* list : {&scans, &corrections}) {
        std::sort(list->begin(), list->end());
        const std::string name = list == &scans ? "scan_ratio" : "correct_ratio";
        state.counters[name] = (*list)[list->size() / 2];
        state.counters[name + "_min"] = list->front();
        state.counters[name + "_max"] = list->back();
    }
}
BENCHMARK(KeyedOverPlainPairs)->Iterations(1)->Unit(benchmark::kMillisecond);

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
