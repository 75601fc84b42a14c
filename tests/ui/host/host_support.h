// Helpers for the hosting tests: the framework's managers, a host that records what reaches the
// application (notifications, initialisation), focusable test windows, and pixel reads of the
// host's back buffer and of what the real window shows.
#pragma once

#include "platform/qt/qt_test_support.h"
#include "support/ScreenPath.h"
#include "ui/core/test_host.h"

#include <ui/host/DxHostWindow.h>

#include <platform/backing_store.h>

#include <QImage>
#include <QTest>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace hosttest {

using namespace ZeDiruvu;

// A window that takes the focus and records the keyboard and focus messages it gets.
class FocusBox : public CDxWindow {
public:
    static LPCSTR GetTagName() { return "focusbox"; }
    LPCSTR GetClassName() const override { return GetTagName(); }
    BOOL IsKindOf(LPCSTR tag) const override {
        return DxTagEquals(GetTagName(), tag) || CDxWindow::IsKindOf(tag);
    }
    BOOL IsFocusRectShown() override { return TRUE; }
    UINT GetDlgCode() override { return dlgCode; }
    BOOL IsRadioGroupItem() override { return radio; }
    int SetAttribute(const CStringA& name, const CStringA& value, BOOL loading) override {
        if (name == "radio") {
            radio = value == "1";
            return 1;
        }
        if (name == "dlgcode") {
            dlgCode = static_cast<UINT>(std::stoul(value.GetString(), nullptr, 16));
            return 1;
        }
        return CDxWindow::SetAttribute(name, value, loading);
    }
    BOOL ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        if ((message >= WM_KEYFIRST && message <= WM_KEYLAST) || message == WM_SETFOCUS ||
            message == WM_KILLFOCUS)
            log().push_back({GetID(), message, wParam});
        return CDxWindow::ProcessMessage(message, wParam, lParam, result);
    }

    struct Entry {
        UINT id;
        UINT message;
        WPARAM wParam;
    };
    static std::vector<Entry>& log() {
        static std::vector<Entry> entries;
        return entries;
    }

    BOOL radio = FALSE;
    UINT dlgCode = 0;
};

// A host that records the notifications the application would see.
class RecordingHost : public CDxHostWindow {
public:
    BOOL ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override {
        if (message == WM_INITDIALOG) {
            ++initDialogs;
            if (onStart)
                PostMessageW(hwnd, WM_APP + 1, 0, 0);
        }
        if (message == WM_APP + 1 && onStart) {
            auto start = std::move(onStart);
            onStart = nullptr;
            start(*this);
            return TRUE;
        }
        if (CDxHostWindow::ProcessWindowMessage(hwnd, message, wParam, lParam, result))
            return TRUE;
        if (message == WM_NOTIFY && wParam == DX_NOTIFY_ID) {
            auto* notify = reinterpret_cast<DXNMCOMMON*>(lParam);
            notifications.push_back({notify->code, static_cast<UINT>(notify->id)});
            result = 0;
            return TRUE;
        }
        return FALSE;
    }
    void OnLayoutLoaded() override { ++layoutsLoaded; }
    // The layout is applied as soon as the real window exists.
    void OnCreated() override {
        if (layout)
            LoadLayoutFromMemory(layout, std::strlen(layout));
    }

    const char* layout = nullptr;
    // Runs once, from the host's own message loop after WM_INITDIALOG.
    std::function<void(RecordingHost&)> onStart;

    struct Note {
        UINT code;
        UINT id;
    };
    std::vector<Note> notifications;
    int initDialogs = 0;
    int layoutsLoaded = 0;
};

// The framework's managers plus the test window class.
class Framework {
public:
    Framework() {
        qttest::EnsureDisplay();
        managers.factories->RegisterFactory(CTplDxWindowFactory<FocusBox>(), TRUE);
        FocusBox::log().clear();
    }
    dxtest::Managers managers;
};

// A colour of the host's back buffer at (x, y), alpha dropped.
inline COLORREF BackPixel(CDxHostWindow& host, int x, int y) {
    COLORREF c = GetPixel(host.GetBackBuffer(), x, y);
    return c;
}

// A colour of what the real window shows (its backing store) at (x, y).
inline COLORREF ShownPixel(HWND hwnd, int x, int y) {
    COLORREF out = CLR_INVALID;
    plat::ReadBackingStore(hwnd, [&](const plat::BackingStoreBits& bits) {
        if (x < 0 || y < 0 || x >= bits.Width || y >= bits.Height)
            return;
        const uint8_t* p = bits.Row(y) + x * 4;
        out = RGB(p[2], p[1], p[0]);
    });
    return out;
}

// Saves what the real window shows as a PNG named `name` in test-screens/.
inline bool SaveShown(HWND hwnd, const std::string& name) {
    const std::string path = testsupport::ScreenPath(name);
    QImage image;
    plat::ReadBackingStore(hwnd, [&](const plat::BackingStoreBits& bits) {
        image = QImage(bits.Width, bits.Height, QImage::Format_RGB32);
        for (int y = 0; y < bits.Height; ++y)
            std::memcpy(image.scanLine(y), bits.Row(y), static_cast<size_t>(bits.Width) * 4);
    });
    return !image.isNull() && image.save(QString::fromStdString(path));
}

} // namespace hosttest
