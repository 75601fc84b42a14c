// Helpers for the tests of the map window on the real page: the web engine's environment, a
// parent window that records the map's notifications, and the page's state read back through the
// browser.
#pragma once

#include "platform/qt/qt_test_support.h"
#include "player/map/MapSettings.h"
#include "player/map/WebMapWnd.h"

#include <platform/registry.h>
#include <platform/text.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <filesystem>
#include <string>
#include <vector>

namespace maptest {

// Before the display starts: quiet engine, settings in a private folder, no tile server (the
// tests run offline and must see the same page every time).
inline void PrepareEngine() {
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-logging", 1);
    // Inside the program's private runtime folder, which goes when the program ends.
    static const std::string settings = [] {
        const std::string dir = testsupport::PrivateRuntimeDir() + "/settings";
        std::filesystem::create_directories(dir);
        return dir;
    }();
    plat::SetSettingsRootForTesting(settings);
    HKEY key;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kPlayerSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr) == ERROR_SUCCESS) {
        const std::wstring none = L"none";
        RegSetValueExW(key, L"MapTileUrl", 0, REG_SZ, reinterpret_cast<const BYTE*>(none.c_str()),
                       DWORD((none.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
    }
}

// The player's "GPS track" switch in the settings store (no settings object: the store counts).
inline void SetGpsTrack(bool on) {
    HKEY key;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kPlayerSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    const DWORD value = on ? 1 : 0;
    RegSetValueExW(key, L"GPSTrack", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                   sizeof value);
    RegCloseKey(key);
}

// The build folder of the player, where the page was copied.
inline CString PlayerFolder() {
    return CString(plat::Utf8ToWide(QEL_BINARY_DIR "/player/").c_str());
}

struct Notification {
    UINT code;
    std::wstring text;
    bool hasBrowser;
};

// A top-level window that records the MAPN_ notifications of its children.
class MapParent {
public:
    explicit MapParent(RECT rect, DWORD style = WS_POPUP | WS_VISIBLE)
        : m_window(style, 0, rect, RGB(255, 255, 255)) {
        m_window.SetHandler(
            [this](HWND, UINT message, WPARAM, LPARAM lParam) -> std::optional<LRESULT> {
                if (message != WM_NOTIFY)
                    return std::nullopt;
                const auto* nm = reinterpret_cast<const MAPNMHDR*>(lParam);
                notifications.push_back(
                    {nm->hdr.code, nm->text ? nm->text : L"", nm->browser != nullptr});
                return 0;
            });
    }
    HWND hwnd() const { return m_window.hwnd(); }
    qttest::GuiWindow& window() { return m_window; }
    int Count(UINT code) const {
        int n = 0;
        for (const auto& note : notifications)
            n += note.code == code;
        return n;
    }
    std::vector<Notification> notifications;

private:
    qttest::GuiWindow m_window;
};

// Calls a page function and waits for its answer (a generous deadline: the machine is shared).
inline ScriptAnswer Ask(CWebMapWnd& map, const wchar_t* function,
                        const std::vector<std::wstring>& args = {}) {
    bool answered = false;
    ScriptAnswer out;
    if (!map.CallScript(function, args, [&](const ScriptAnswer& a) {
            out = a;
            answered = true;
        }))
        return out;
    qttest::PumpUntil([&] { return answered; }, 20000);
    return out;
}

inline QJsonObject State(CWebMapWnd& map) {
    const ScriptAnswer answer = Ask(map, L"qelMapState");
    return QJsonDocument::fromJson(QByteArray::fromStdString(answer.json)).object();
}

// The vehicle `id` in a state, or an empty object.
inline QJsonObject Vehicle(const QJsonObject& state, const QString& id) {
    for (const auto& v : state["vehicles"].toArray())
        if (v.toObject()["id"].toString() == id)
            return v.toObject();
    return {};
}

// Waits until the page reports itself loaded through the map window's own poll.
inline bool WaitLoaded(CWebMapWnd& map) {
    return qttest::PumpUntil([&] { return map.IsMapLoaded() != FALSE; }, 30000);
}

} // namespace maptest
