// The client library's requests through the exported functions, against the fleet-server
// stand-in on 127.0.0.1 (a Python process, so the figures include its share):
//   - round trips per second of QELNET_Client_QueryDepartList returning 512 departments;
//   - the time to fill a full DevCamList of 8,192 devices (the stand-in compresses that reply).
#include "sdk/client/exports/ZORClientSDK.h"
#include "tools/fleet_server/FleetServer.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

struct Session {
    qeltest::FleetServer server;
    int handle = 0;
    bool ready = false;

    Session() {
        if (!server.Running() || QELNET_Client_Init() != 1)
            return;
        // The seed has 4 departments under department 1: 508 more make 512.
        if (!server.Ok(R"({"cmd":"generate","departs":508})"))
            return;
        if (!server.Ok(R"({"cmd":"generate","devices":8192,"cams_per_device":0})"))
            return;
        ready = QELNET_Client_Create(&handle) == 0 &&
                QELNET_Client_Login(handle, "127.0.0.1", server.Port(), "admin", "admin123") == 0;
    }
    ~Session() { QELNET_Client_Destroy(handle); }
};

Session& TheSession() {
    static Session session;
    return session;
}

void BM_QueryDepartList512(benchmark::State& state) {
    Session& s = TheSession();
    if (!s.ready) {
        state.SkipWithError("no stand-in session");
        return;
    }
    auto list = std::make_unique<DepartList>();
    for (auto _ : state) {
        if (QELNET_Client_QueryDepartList(s.handle, list.get()) != 0 || list->DepartCount != 512) {
            state.SkipWithError("query failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["round_trips_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_QueryDepartList512)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_FillDevCamList8192(benchmark::State& state) {
    Session& s = TheSession();
    if (!s.ready) {
        state.SkipWithError("no stand-in session");
        return;
    }
    auto departs = std::make_unique<DepartList>();
    departs->DepartCount = 1;
    departs->Items[0].ID = 1; // the generated devices are in department 1
    auto list = std::make_unique<DevCamList>();
    for (auto _ : state) {
        if (QELNET_Client_QueryDevCamList(s.handle, departs.get(), list.get()) != 0 ||
            list->DevCnt != 8192) {
            state.SkipWithError("query failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * 8192);
}
BENCHMARK(BM_FillDevCamList8192)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
