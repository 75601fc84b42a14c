// Helpers for the control tests: the framework's managers with the controls' tags registered, a
// host from a layout in a real (offscreen) Qt window that keeps every notification record it
// receives, input injected through the Qt window, skins of one colour per image, and pixel reads.
#pragma once

#include "ui/host/host_support.h"

#include <ui/controls/DxControls.h>

#include <QMouseEvent>
#include <QTest>

#include <filesystem>
#include <string>
#include <vector>

namespace ctltest {

using namespace ZeDiruvu;
using dxtest::ColorSkin;
using hosttest::BackPixel;

// What the application saw of one notification.
struct Record {
    UINT code = 0;
    UINT_PTR id = 0;
    LONG_PTR param = 0; // DXN_CLICK: the user data
    UINT subCode = 0;   // slider and scroll records
    int pos = 0;
    BOOL vertical = FALSE;
};

// The records after DXNMHDR that carry a sub-code, a position and the orientation.
struct PosRecord : DXNMHDR {
    UINT nSubCode;
    int nPos;
    BOOL bVertical;
};

class NoteHost : public hosttest::RecordingHost {
public:
    BOOL ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override {
        if (message == WM_NOTIFY && wParam == DX_NOTIFY_ID) {
            auto* header = reinterpret_cast<DXNMHDR*>(lParam);
            Record note;
            note.code = header->code;
            note.id = header->idFrom;
            if (header->code == DXN_CLICK) {
                note.param = reinterpret_cast<DXNMCOMMON*>(lParam)->param;
            } else if (header->code == DXN_SLIDER || header->code == DXN_SCROLL) {
                auto* record = reinterpret_cast<PosRecord*>(lParam);
                note.subCode = record->nSubCode;
                note.pos = record->nPos;
                note.vertical = record->bVertical;
            }
            notes.push_back(note);
        }
        return hosttest::RecordingHost::ProcessWindowMessage(hwnd, message, wParam, lParam, result);
    }
    std::vector<Record> notes;
};

// A skin of `states` images that all have one colour.
class SolidSkin : public CDxSkinBase {
public:
    SolidSkin(COLORREF color, int states, SIZE size) : m_color(color), m_states(states) {
        m_size = size;
    }
    void Draw(HDC dc, const RECT& rect, UINT state, BYTE) override {
        if (static_cast<int>(state) < m_states)
            DxFillSolidRect(dc, rect, m_color);
    }
    SIZE GetSize() override { return m_size; }
    int GetStateCount() override { return m_states; }

private:
    COLORREF m_color;
    int m_states;
    SIZE m_size;
};

class Framework : public hosttest::Framework {
public:
    Framework() { DxRegisterControls(); }
    // A skin of `states` images of one colour each (ColorSkin::ColorOf), `w` x `h` per image.
    ColorSkin* AddSkin(const char* name, int states, int w = 0, int h = 0) {
        auto* skin = new ColorSkin(states);
        skin->size = SIZE{w, h};
        managers.AddSkin(name, skin);
        skin->Release(); // the table keeps it
        return skin;
    }
    void AddSolidSkin(const char* name, COLORREF color, int states = 1, int w = 0, int h = 0) {
        auto* skin = new SolidSkin(color, states, SIZE{w, h});
        managers.AddSkin(name, skin);
        skin->Release();
    }
};

// A visible host made from `layout`, with its first paint done.
inline void Open(NoteHost& host, const char* layout, int x = 0, int y = 0) {
    host.layout = layout;
    HWND hwnd = host.Create(nullptr, L"controls", WS_POPUP, 0, x, y, 0, 0, nullptr);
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

inline QWindow* QtOf(NoteHost& host) {
    return plat::QtWindowOf(host.m_hWnd);
}
inline void Paint(NoteHost& host) {
    UpdateWindow(host.m_hWnd);
    qttest::PumpPending();
}
inline void Move(NoteHost& host, int x, int y) {
    QTest::mouseMove(QtOf(host), QPoint(x, y));
    qttest::PumpPending();
}
inline void Press(NoteHost& host, int x, int y) {
    QTest::mousePress(QtOf(host), Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
    qttest::PumpPending();
}
inline void Release(NoteHost& host, int x, int y) {
    QTest::mouseRelease(QtOf(host), Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
    qttest::PumpPending();
}
inline void Click(NoteHost& host, int x, int y) {
    QTest::mouseClick(QtOf(host), Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
    qttest::PumpPending();
}
// A press, moves to (x2, y2) in steps, and the release there; the button is held while moving.
inline void Drag(NoteHost& host, int x1, int y1, int x2, int y2, int steps = 4) {
    QWindow* qt = QtOf(host);
    QTest::mousePress(qt, Qt::LeftButton, Qt::NoModifier, QPoint(x1, y1));
    qttest::PumpPending();
    for (int i = 1; i <= steps; ++i) {
        QPoint p(x1 + (x2 - x1) * i / steps, y1 + (y2 - y1) * i / steps);
        QMouseEvent move(QEvent::MouseMove, p, qt->mapToGlobal(p), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(qt, &move);
        qttest::PumpPending();
    }
    QTest::mouseRelease(qt, Qt::LeftButton, Qt::NoModifier, QPoint(x2, y2));
    qttest::PumpPending();
}
inline void Key(NoteHost& host, Qt::Key key) {
    QTest::keyClick(QtOf(host), key);
    qttest::PumpPending();
}
inline void Wheel(NoteHost& host, int x, int y, int delta) {
    QWindow* qt = QtOf(host);
    QPoint p(x, y);
    QWheelEvent wheel(p, qt->mapToGlobal(p), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(qt, &wheel);
    qttest::PumpPending();
}

// The back buffer as a PNG named `name` in test-screens/, for looking at.
inline bool SaveBack(NoteHost& host, const std::string& name) {
    return hosttest::SaveShown(host.m_hWnd, name);
}

template <typename T> T* Find(NoteHost& host, UINT id) {
    return dynamic_cast<T*>(host.FindChildById(id));
}

} // namespace ctltest
