// The management client from login to a usable main window, against the fleet-server stand-in
// seeded with 512 departments, 8,192 devices with 4 cameras each and 1,000 users (offscreen).
// One iteration: a new client handle logs in, fetches the four lists as the login dialog does,
// creates the main window (both trees filled from the lists) and paints it once. The counters
// give each phase in milliseconds, and what the lists and trees held.
//
// The list buffers of the SDK hold 512 departments, 8,192 device and camera entries, 128 roles
// and 128 users: with 4 cameras a device takes 5 entries, so the list holds 1,638 devices. A
// server with 8,192 such devices cannot answer the device query at all: its reply (40,960
// entries, about 5.1 MB) is larger than the 2,000,000 bytes a packet body may inflate to, the SDK
// drops it and the query ends with -6 after 20 s. So the devices default to 1,638 (a full list);
// QEL_BENCH_DEVICES=8192 shows the failure, 3000 a list cut at its capacity.
#include "manager/frame/client_session.h"

#include "manager/frame/CMainFrame.h"

#include <platform/qt_display.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

using clienttest::ClientSession;
using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

ClientSession* Session() {
    static ClientSession* session = [] {
        auto* s = new ClientSession;
        // QEL_BENCH_DEVICES changes the device count (to see how the time scales).
        const char* devices = std::getenv("QEL_BENCH_DEVICES");
        s->server.Control(std::string(R"({"cmd":"generate","departs":508,"devices":)") +
                              (devices ? devices : "1638") +
                              R"(,"cams_per_device":4,"users":1000,"roles":0})",
                          600000);
        QELNET_Client_Init();
        s->StartFramework();
        return s;
    }();
    return session;
}

void BM_LoginToUsableWindow(benchmark::State& state) {
    ClientSession* session = Session();
    if (!session->server.Running()) {
        state.SkipWithError("the fleet-server stand-in did not start");
        return;
    }
    double login = 0, departs = 0, devcams = 0, roles = 0, users = 0, frameMs = 0, paint = 0;
    size_t deviceItems = 0, userItems = 0;
    for (auto _ : state) {
        CSingleton<CUserInfo>::DestroyInstance();
        CSingleton<CUserInfo>::CreateInstance();
        CUserInfo* info = CUserInfo::GetInstance();
        info->Create();
        auto t0 = Clock::now();
        int code = info->Login("127.0.0.1", session->server.Port(), "admin", "admin123");
        auto t1 = Clock::now();
        code = code ? code : info->QueryDepartList();
        auto t2 = Clock::now();
        code = code ? code : info->QueryDevCamList();
        auto t3 = Clock::now();
        code = code ? code : info->QueryRoleList();
        auto t4 = Clock::now();
        code = code ? code : info->QueryUserList();
        auto t5 = Clock::now();
        if (code != 0) {
            state.SkipWithError(
                ("the login or a list query failed: " + std::to_string(code)).c_str());
            break;
        }
        auto frame = std::make_unique<CMainFrame>();
        frame->Create();
        SetWindowPos(frame->m_hWnd, nullptr, 0, 0, 1280, 800, SWP_NOZORDER | SWP_NOACTIVATE);
        auto t6 = Clock::now();
        ShowWindow(frame->m_hWnd, SW_SHOWNORMAL);
        UpdateWindow(frame->m_hWnd);
        auto t7 = Clock::now();
        login += Ms(t0, t1);
        departs += Ms(t1, t2);
        devcams += Ms(t2, t3);
        roles += Ms(t3, t4);
        users += Ms(t4, t5);
        frameMs += Ms(t5, t6);
        paint += Ms(t6, t7);
        deviceItems = clienttest::CountItems(*frame->GetDeviceTree());
        userItems = clienttest::CountItems(*frame->GetUserTree());
        state.PauseTiming();
        DestroyWindow(frame->m_hWnd);
        frame.reset();
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        info->Logout();
        info->Destroy();
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["login_ms"] = login / n;
    state.counters["departs_ms"] = departs / n;
    state.counters["devcams_ms"] = devcams / n;
    state.counters["roles_ms"] = roles / n;
    state.counters["users_ms"] = users / n;
    state.counters["frame_and_trees_ms"] = frameMs / n;
    state.counters["first_paint_ms"] = paint / n;
    state.counters["device_tree_items"] = static_cast<double>(deviceItems);
    state.counters["user_tree_items"] = static_cast<double>(userItems);
    if (CUserInfo* info = CUserInfo::GetInstance()) {
        state.counters["devcam_left_out"] = info->GetLeftOut(CUserInfo::kDevCams);
    }
}
BENCHMARK(BM_LoginToUsableWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    plat::StartQtDisplay(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
