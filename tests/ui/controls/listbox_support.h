// Helpers for the list and tree tests: a host from a layout in an offscreen Qt window that records
// the list notifications, and input injected through the Qt window.
#pragma once

#include "ui/host/host_support.h"

#include <ui/controls/DxControls.h>
#include <ui/controls/DxListNotify.h>

namespace listtest {

using namespace ZeDiruvu;

// One selection notification, in the field order the tests use: {18, 3, 1, 0, WM_LBUTTONDOWN} asks
// to go from row 1 to row 3 because of a press. An index of -1 means no row, and a child id of 0
// means no control in the row was hit.
struct Sel {
    UINT code;
    int newIndex;
    int oldIndex;
    UINT_PTR childId;
    UINT message;
    bool operator==(const Sel&) const = default;
};

// Lets GoogleTest print a failed comparison readably. It must stay in the namespace of Sel to be
// found.
inline std::ostream& operator<<(std::ostream& os, const Sel& s) {
    return os << "{" << s.code << ": " << s.newIndex << "," << s.oldIndex << "," << s.childId << ","
              << s.message << "}";
}

// Records the selection records (18, 19) and every other code; answers `refuse` to 18.
class ListHost : public hosttest::RecordingHost {
public:
    BOOL ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override {
        if (message == WM_NOTIFY && wParam == DX_NOTIFY_ID) {
            auto* header = reinterpret_cast<DXNMHDR*>(lParam);
            codes.push_back(header->code);
            // Zero accepts. Only the "changing" record can be answered with `refuse`; the one that
            // follows a change just reports it.
            result = 0;
            if (header->code == DXN_SELCHANGING || header->code == DXN_DROPLIST_SELECT) {
                auto* s = reinterpret_cast<DXNMLISTSEL*>(lParam);
                sels.push_back({s->code, s->newIndex, s->oldIndex, s->childId, s->mouseMessage});
                if (s->code == DXN_SELCHANGING)
                    result = refuse;
            }
            // Runs last, so a callback already finds this notification in `codes` and `sels`.
            if (onNotify)
                onNotify(header);
            // Handled here, so the base class sees only the other messages.
            return TRUE;
        }
        return hosttest::RecordingHost::ProcessWindowMessage(hwnd, message, wParam, lParam, result);
    }

    std::vector<UINT> codes;
    std::vector<Sel> sels;
    LRESULT refuse = 0;
    std::function<void(DXNMHDR*)> onNotify;
};

class ControlsFramework : public hosttest::Framework {
public:
    // The base constructor sets up the framework first. Tests hold this object ahead of their
    // host, so the controls are registered before a layout is opened.
    ControlsFramework() { DxRegisterControls(); }
};

// Shares its name with the Qt namespace. That works because a name before `::` is never looked up
// as a function.
inline QWindow* Qt(ListHost& host) {
    return plat::QtWindowOf(host.m_hWnd);
}

// Creates the host as a visible top-level window and waits until it is shown.
inline void Open(ListHost& host, const char* layout) {
    // Set before Create, so the layout is in place when the window is made.
    host.layout = layout;
    HWND hwnd = host.Create(nullptr, L"host", WS_POPUP, 0, 0, 0, 0, 0, nullptr);
    // A failed ASSERT leaves only this function. The calling test goes on, so it has to check what
    // it looks up.
    ASSERT_TRUE(hwnd);
    ShowWindow(hwnd, SW_SHOWNORMAL);
    QWindow* qt = plat::QtWindowOf(hwnd);
    ASSERT_TRUE(qt);
    qt->requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(qt));
    qttest::PumpPending();
    UpdateWindow(hwnd);
    qttest::PumpPending();
}

inline void Press(ListHost& host, int x, int y) {
    // Coordinates are those of the host's Qt window. Pending events are pumped before returning,
    // so a caller can check the result directly.
    QTest::mousePress(Qt(host), Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
    qttest::PumpPending();
}
inline void Release(ListHost& host, int x, int y) {
    QTest::mouseRelease(Qt(host), Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
    qttest::PumpPending();
}
inline void Move(ListHost& host, int x, int y) {
    QTest::mouseMove(Qt(host), QPoint(x, y));
    qttest::PumpPending();
}
inline void DoubleClick(ListHost& host, int x, int y) {
    QTest::mouseDClick(Qt(host), Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
    qttest::PumpPending();
}
inline void Key(ListHost& host, Qt::Key key) {
    QTest::keyClick(Qt(host), key);
    qttest::PumpPending();
}
inline void Repaint(ListHost& host) {
    UpdateWindow(host.m_hWnd);
    qttest::PumpPending();
}

} // namespace listtest
