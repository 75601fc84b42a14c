// Encode and decode of 1,000-entry bodies: the device-and-camera list reply (1,000 nested entries
// under numbered keys), a structure of 1,000 flat fields, and arrays of 1,000 elements.
#include "sdk/client/bsp/Bsp.h"
#include "sdk/messages/ListQueries.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Every loop and every items-per-second figure below uses this count, so a rate is entries per
// second, not bodies per second. The key "Field999" in BM_ParseFlatStruct is written out by hand
// and has to follow a change here.
constexpr int kEntries = 1000;

// Gives each entry different values, so that the text fields vary as well as the numbers. Entry
// 999, for instance, gets DepID 62, Port 3, Master 0, DevID "T00199" and GpsLng "114.000999".
std::unique_ptr<QueryDevCamListRsp> MakeList() {
    auto rsp = std::make_unique<QueryDevCamListRsp>();
    rsp->List.DevCnt = kEntries;
    for (int i = 0; i < kEntries; ++i) {
        DevCamItem& item = rsp->List.Items[i];
        item.ID = i;
        item.DepID = i / 16;
        item.Port = static_cast<uint8_t>(i % 4);
        item.Master = i % 5 == 0;
        item.Online = 1;
        // Five consecutive entries share one DevID, and the first of them is the Master: entries 5
        // to 9 are all "T00001", with Master set on 5.
        std::snprintf(item.DevID, sizeof item.DevID, "T%05d", i / 5);
        std::snprintf(item.Name, sizeof item.Name, "camera channel %d", i);
        std::snprintf(item.GpsLng, sizeof item.GpsLng, "114.%06d", i);
        std::snprintf(item.GpsLat, sizeof item.GpsLat, "22.%06d", i);
    }
    return rsp;
}

void BM_EncodeDevCamList(benchmark::State& state) {
    auto rsp = MakeList();
    // Allocated once outside the loop, so each iteration writes over the same memory and the
    // allocation is not timed.
    std::vector<char> buffer(2000000);
    int size = 0;
    for (auto _ : state) {
        bsp::BStruct body;
        body.InitWrite(buffer.data(), static_cast<int>(buffer.size()));
        benchmark::DoNotOptimize(EncodeQueryDevCamListRsp(rsp.get(), &body));
        // Kept for the byte counters after the loop, where body no longer exists. The list never
        // changes, so the last size stands for each iteration.
        size = body.GetSize();
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
    state.SetBytesProcessed(state.iterations() * size);
    state.counters["body_bytes"] = size;
}
BENCHMARK(BM_EncodeDevCamList);

void BM_DecodeDevCamList(benchmark::State& state) {
    auto rsp = MakeList();
    std::vector<char> buffer(2000000);
    bsp::BStruct body;
    body.InitWrite(buffer.data(), static_cast<int>(buffer.size()));
    // Encoding happens once, before timing starts. body and buffer must outlive the loop, since
    // each reader starts from body's data.
    EncodeQueryDevCamListRsp(rsp.get(), &body);
    // One output object takes every decode, which keeps its allocation out of the measured time.
    auto out = std::make_unique<QueryDevCamListRsp>();
    for (auto _ : state) {
        bsp::BStruct reader;
        benchmark::DoNotOptimize(reader.InitRead(body.GetData(), body.GetSize()));
        benchmark::DoNotOptimize(DecodeQueryDevCamListRsp(&reader, out.get()));
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
    state.SetBytesProcessed(state.iterations() * body.GetSize());
}
BENCHMARK(BM_DecodeDevCamList);

void BM_ParseFlatStruct(benchmark::State& state) {
    std::vector<char> buffer(1 << 16);
    bsp::BStruct body;
    body.InitWrite(buffer.data(), static_cast<int>(buffer.size()));
    for (int i = 0; i < kEntries; ++i)
        body["Field" + std::to_string(i)] = i;
    for (auto _ : state) {
        bsp::BStruct reader;
        benchmark::DoNotOptimize(reader.InitRead(body.GetData(), body.GetSize()));
        // Looks up the last key written, so each iteration covers one lookup by name as well as
        // InitRead.
        benchmark::DoNotOptimize(reader["Field999"].GetInt32());
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
    state.SetBytesProcessed(state.iterations() * body.GetSize());
}
BENCHMARK(BM_ParseFlatStruct);

void BM_EncodeArrayOfStructs(benchmark::State& state) {
    std::vector<char> buffer(1 << 16);
    char itemBuffer[64];
    for (auto _ : state) {
        bsp::BArray array;
        array.InitWrite(buffer.data(), static_cast<int>(buffer.size()));
        for (int i = 0; i < kEntries; ++i) {
            bsp::BStruct item;
            item.InitWrite(itemBuffer, sizeof itemBuffer);
            item["ID"] = i;
            item["Name"] = "cam";
            // itemBuffer is overwritten by the next entry, so this relies on SetStruct being done
            // with the item's bytes when it returns.
            array[static_cast<unsigned>(i)].SetStruct(item);
        }
        benchmark::DoNotOptimize(array.GetSize());
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_EncodeArrayOfStructs);

void BM_DecodeArrayOfStructs(benchmark::State& state) {
    std::vector<char> buffer(1 << 16);
    char itemBuffer[64];
    bsp::BArray array;
    array.InitWrite(buffer.data(), static_cast<int>(buffer.size()));
    for (int i = 0; i < kEntries; ++i) {
        bsp::BStruct item;
        item.InitWrite(itemBuffer, sizeof itemBuffer);
        item["ID"] = i;
        item["Name"] = "cam";
        array[static_cast<unsigned>(i)].SetStruct(item);
    }
    for (auto _ : state) {
        bsp::BArray reader;
        reader.InitRead(array.GetData(), array.GetSize());
        // Adding up the IDs and passing the sum to DoNotOptimize keeps the compiler from dropping
        // the reads. For IDs 0 to 999 the sum is 499500.
        int64_t sum = 0;
        for (unsigned i = 0; i < reader.GetCount(); ++i)
            sum += reader[i].GetStruct()["ID"].GetInt32();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
    state.SetBytesProcessed(state.iterations() * array.GetSize());
}
BENCHMARK(BM_DecodeArrayOfStructs);

// Each iteration times a full write and a full read back, so one processed item stands for both.
void BM_FixedArrayInt32(benchmark::State& state) {
    std::vector<char> buffer(8192);
    for (auto _ : state) {
        bsp::BArray array;
        // Set before InitWrite and equal to the width of the int32 values stored below. The values
        // take 1000 * 4 = 4000 bytes, which leaves room to spare in the 8192-byte buffer.
        array.SetElementSize(4);
        array.InitWrite(buffer.data(), static_cast<int>(buffer.size()));
        for (int i = 0; i < kEntries; ++i)
            array[static_cast<unsigned>(i)].SetInt32(i);
        bsp::BArray reader;
        reader.InitRead(array.GetData(), array.GetSize());
        int64_t sum = 0;
        for (unsigned i = 0; i < reader.GetCount(); ++i)
            sum += reader[i].GetInt32();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_FixedArrayInt32);

} // namespace

BENCHMARK_MAIN();
