// The map pane: drives the local page "Map/Web/map.html" beside the program by calling its script
// functions, one operation per function (the table in WebMapWnd.cpp). Positions come in as raw
// GPS values (DDDMM.MMMM as a double), become decimal degrees with four decimals and, where asked,
// are shifted by the map-offset correction (CMapCorrect) before they reach the page as "%.6f".
//
// Script calls are asynchronous: an operation sends its call and returns. IsMapLoaded is polled
// (the main frame's one-second timer): it sends "isLoadMapSuc" and answers what the page answered
// to an earlier query, so it turns TRUE one poll after the page is ready. A call made before the
// page has loaded fails quietly. Arguments travel as JSON values: an id or a name is never script.
#pragma once

#include "player/map/MapWnd.h"
#include "player/map/ScriptHost.h"

#include <platform/cstring.h>

#include <memory>
#include <string>
#include <vector>

class CWebMapWnd : public CMapWnd {
public:
    CWebMapWnd() = default;
    ~CWebMapWnd() override;

    BOOL IsMapLoaded();
    void InsertVehicle(LPCSTR id);
    void SetVehicleName(LPCSTR id, LPCSTR name);
    void DeleteVehicle(LPCSTR id);
    void SelectVehicle(LPCSTR id, BOOL select);
    void SetCenter(int level);
    void UpdateVehicle(LPCSTR id, double lng, double lat, double speed, BOOL correct);
    void TrackPushPoint(LPCSTR id, double lng, double lat, BOOL correct);
    void TrackDrawPoint(LPCSTR id);
    void TrackSetColor(LPCSTR id);
    void TrackInsertTrack(LPCSTR id);
    void TrackDeleteTrack(LPCSTR id);
    void TrackUpdateVehicle(LPCSTR id, double lng, double lat, int value);
    void TrackInsertVehicle(LPCSTR id, LPCSTR name);
    // Shows or hides the vehicles' trails (the "GPS track" setting).
    void ShowTrack(BOOL show);

    // Navigates to "Map/Web/map.html" in the program's folder, or in `programFolder` (with its
    // trailing separator). The page gets the tile server of the settings ("MapTileUrl") and the
    // "GPS track" switch ("GPSTrack") in its query, and the browser may reach that server's host
    // and no other.
    void LoadMap();
    BOOL LoadMap(const CString& programFolder);

    // The one call path of every operation: TRUE when the call was sent.
    BOOL CallScript(const wchar_t* name, const std::vector<std::wstring>& args = {},
                    ScriptCallback done = {});

    BOOL PreTranslateMessage(MSG* msg) override;

    // Tests: calls go to `host` instead of the browser (null: the browser again). Not owned.
    void SetScriptHost(IScriptHost* host) { m_scriptHost = host; }

    // A raw GPS value as the page gets it: "%f", degrees and minutes to degrees ("%.4f"), read
    // back as a double.
    static double RawToDegrees(double raw);
    // The page's URL for a program folder, a tile URL template and the track switch.
    static std::wstring PageUrl(const CString& programFolder, const std::wstring& tileUrl,
                                bool showTrack);
    // The host of an http or https URL ("" for anything else).
    static std::wstring UrlHost(const std::wstring& url);

protected:
    BOOL ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override;

private:
    // Longitude and latitude as the page gets them ("%.6f"), corrected where asked.
    static std::pair<std::wstring, std::wstring> Position(double lng, double lat, BOOL correct);

    IScriptHost* m_scriptHost = nullptr;
    bool m_mapLoaded = false;
    bool m_loadQuerySent = false;
    // Answers that arrive after the window is gone are dropped.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
