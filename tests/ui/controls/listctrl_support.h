// Shared by the list, header and tab control tests: the framework with the controls registered
// and single-colour skins, a host opened from a layout in an offscreen Qt window, input injected
// through that window, and a subscriber that records a control's notifications.
#pragma once

#include "ui/host/host_support.h"

#include <ui/controls/DxControls.h>

#include <QKeyEvent>

#include <string>
#include <vector>

namespace ctltest {

using namespace ZeDiruvu;
using dxtest::ColorSkin;
using hosttest::RecordingHost;

class Controls {
public:
    Controls() { DxRegisterControls(); }
    // A skin of `states` single-colour cells of `size`, registered under `name`.
    ColorSkin* AddSkin(const char* name, int states, SIZE size = SIZE{0, 0}) {
        auto* skin = new ColorSkin(states);
        skin->size = size;
        framework.managers.AddSkin(name, skin);
        skin->Release();
        return skin;
    }
    hosttest::Framework framework;
};

inline QWindow* Qt(RecordingHost& host) {
    return plat::QtWindowOf(host.m_hWnd);
}

// Creates the host as a visible top-level window from `layout` and waits until it is shown.
inline void Open(RecordingHost& host, const char* layout) {
    host.layout = layout;
    HWND hwnd = host.Create(nullptr, L"controls", WS_POPUP, 0, 0, 0, 0, 0, nullptr);
    ASSERT_TRUE(hwnd);
    ShowWindow(hwnd, SW_SHOWNORMAL);
    QWindow* qt = Qt(host);
    ASSERT_TRUE(qt);
    qt->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(qt));
    qttest::PumpPending();
    UpdateWindow(hwnd);
    qttest::PumpPending();
}

inline void Flush(RecordingHost& host) {
    UpdateWindow(host.m_hWnd);
    qttest::PumpPending();
}
inline void Move(RecordingHost& host, int x, int y) {
    QTest::mouseMove(Qt(host), QPoint(x, y));
    qttest::PumpPending();
}
inline void Press(RecordingHost& host, int x, int y) {
    QTest::mousePress(Qt(host), Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
    qttest::PumpPending();
}
inline void Release(RecordingHost& host, int x, int y) {
    QTest::mouseRelease(Qt(host), Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
    qttest::PumpPending();
}
inline void Click(RecordingHost& host, int x, int y) {
    QTest::mouseClick(Qt(host), Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
    qttest::PumpPending();
}
inline void Key(RecordingHost& host, Qt::Key key) {
    QTest::keyClick(Qt(host), key);
    qttest::PumpPending();
}

// Records the notifications of the events a control declares; lets them go on to the host
// unless `handle` is set.
template <typename Record> class NotifyLog {
public:
    NotifyLog(CDxWindow* window, std::initializer_list<UINT> codes) : m_window(window) {
        for (UINT code : codes) {
            m_codes.push_back(code);
            window->Subscribe(code, MakeMemberFunctionSlot(&NotifyLog::On, this));
        }
    }
    ~NotifyLog() {
        for (UINT code : m_codes)
            m_window->Unsubscribe(code, MakeMemberFunctionSlot(&NotifyLog::On, this));
    }
    NotifyLog(const NotifyLog&) = delete;
    NotifyLog& operator=(const NotifyLog&) = delete;

    bool On(CDxWindow*, DXNMHDR* notify) {
        auto* record = static_cast<Record*>(notify);
        if (onRecord)
            onRecord(record);
        records.push_back(*record);
        return handle;
    }
    std::vector<UINT> Codes() const {
        std::vector<UINT> codes;
        for (const Record& r : records)
            codes.push_back(r.code);
        return codes;
    }

    std::vector<Record> records;
    std::function<void(Record*)> onRecord;
    bool handle = false;

private:
    CDxWindow* m_window;
    std::vector<UINT> m_codes;
};

} // namespace ctltest
