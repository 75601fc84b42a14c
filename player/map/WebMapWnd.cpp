/*
 * Turns operations on vehicles, tracks and the view into calls of the local map page's script
 * functions. The operations convert their arguments to text and go through CallScript, which
 * prefers an injected script host to the browser. LoadMap clears the loaded flag, sets the allowed
 * hosts and navigates; IsMapLoaded then has to be polled, because the page's answer arrives in a
 * callback and only sets the flag for a later poll. The operations drop CallScript's result and
 * queue nothing, so a caller should see IsMapLoaded return TRUE before it sends vehicles or
 * tracks.
 */
#include "player/map/WebMapWnd.h"

#include "foundations/AppPaths.h"
#include "foundations/TextParse.h"
#include "player/map/MapCorrect.h"
#include "player/map/MapSettings.h"
#include "player/settings/AppParam.h"

#include <platform/format.h>
#include <platform/numbers.h>
#include <platform/text.h>
#include <platform/user_display.h>

#include <cstring>
#include <iterator>

namespace {

// The page's script functions.
enum class Fn {
    IsLoadMapSuc,
    InsertVehicle,
    SetVehiName,
    DeleteVehicle,
    SelectVehicleEx,
    SetCenter,
    UpdateVehicle,
    TrackPushPoint,
    TrackDrawPoint,
    TrackSetColor,
    TrackInsertTrack,
    TrackDeleteTrack,
    TrackUpdateVehicle,
    TrackInsertVehicle,
    ShowTrack,
    Resize,
};
// Indexed by the value of Fn, so the names must stand in the order of the enumerators:
// Fn::DeleteVehicle is 3 and picks "deleteVehicle".
constexpr const wchar_t* kFunctionNames[] = {
    L"isLoadMapSuc",       L"insertVehicle",      L"setVehiName",      L"deleteVehicle",
    L"selectVehicleEx",    L"setCenter",          L"updateVehicle",    L"trackPushPoint",
    L"trackDrawPoint",     L"trackSetColor",      L"trackInsertTrack", L"trackDeleteTrack",
    L"trackUpdateVehicle", L"trackInsertVehicle", L"showTrack",        L"resize",
};
// Catches a missing or extra name as long as Resize stays the last enumerator; two swapped names
// would still compile.
static_assert(std::size(kFunctionNames) == static_cast<size_t>(Fn::Resize) + 1);

const wchar_t* NameOf(Fn fn) {
    return kFunctionNames[static_cast<size_t>(fn)];
}

// An 8-bit id or name in the thread's ANSI code page.
std::wstring Text(LPCSTR text) {
    if (!text || !*text)
        return {};
    // With length -1 the count includes the terminator: "abc" gives 4, and the string is cut back
    // to 3 after the conversion.
    const int n = MultiByteToWideChar(CP_THREAD_ACP, 0, text, -1, nullptr, 0);
    if (n <= 0)
        return {};
    std::wstring out(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_THREAD_ACP, 0, text, -1, out.data(), n);
    out.resize(static_cast<size_t>(n - 1));
    return out;
}

std::wstring Int(int value) {
    return plat::FormatW(L"%d", value);
}

// Percent-encodes everything but the unreserved characters and those in `keep`.
std::wstring PercentEncode(const std::wstring& text, const char* keep) {
    static const char hex[] = "0123456789ABCDEF";
    std::wstring out;
    // Encodes UTF-8 bytes, so U+00E9 becomes "%C3%A9". The byte has to be unsigned, or c >> 4
    // could be a negative index into hex.
    for (unsigned char c : plat::WideToUtf8(text)) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == '~' ||
                           (c && std::strchr(keep, c));
        if (plain) {
            out += static_cast<wchar_t>(c);
        } else {
            out += L'%';
            out += static_cast<wchar_t>(hex[c >> 4]);
            out += static_cast<wchar_t>(hex[c & 15]);
        }
    }
    return out;
}

} // namespace

bool ScriptAnswerIsTrue(const ScriptAnswer& answer) {
    if (!answer.invoked)
        return false;
    std::string json = answer.json;
    // A text answer comes with its JSON quotes; without them "1" in quotes and a bare 1 read
    // alike.
    if (json.size() >= 2 && json.front() == '"' && json.back() == '"')
        json = json.substr(1, json.size() - 2);
    if (json == "true")
        return true;
    const char* end = nullptr;
    const double number = plat::StrToD(json.c_str(), &end);
    // The whole text must be a number, so "1x" and an empty text are false. The fraction is cut
    // before the test: 0.5 counts as false, -1 as true.
    return end && end != json.c_str() && *end == '\0' && static_cast<SHORT>(number) != 0;
}

// Clears the flag that pending IsMapLoaded callbacks check before they touch this object.
CWebMapWnd::~CWebMapWnd() {
    *m_alive = false;
}

BOOL CWebMapWnd::CallScript(const wchar_t* name, const std::vector<std::wstring>& args,
                            ScriptCallback done) {
    if (!name)
        return FALSE;
    // An injected host wins even when a browser exists. Both paths take over `done`, so it is
    // moved into whichever one is used.
    if (m_scriptHost)
        return m_scriptHost->CallFunction(name, args, std::move(done)) ? TRUE : FALSE;
    IWebBrowser2* browser = GetBrowser();
    return browser && browser->InvokeScript(name, args, std::move(done)) == S_OK ? TRUE : FALSE;
}

BOOL CWebMapWnd::IsMapLoaded() {
    if (m_mapLoaded)
        return TRUE;
    // The callback may run after this window is destroyed, so it holds a weak pointer and tests it
    // before using `this`.
    std::weak_ptr<bool> alive = m_alive;
    CallScript(NameOf(Fn::IsLoadMapSuc), {}, [this, alive](const ScriptAnswer& answer) {
        if (auto live = alive.lock(); live && *live && ScriptAnswerIsTrue(answer))
            m_mapLoaded = true;
    });
    // FALSE even if the answer has already come in; the next call sees the flag, which stays set
    // until LoadMap clears it.
    return FALSE;
}

void CWebMapWnd::InsertVehicle(LPCSTR id) {
    CallScript(NameOf(Fn::InsertVehicle), {Text(id)});
}

void CWebMapWnd::SetVehicleName(LPCSTR id, LPCSTR name) {
    CallScript(NameOf(Fn::SetVehiName), {Text(id), Text(name)});
}

void CWebMapWnd::DeleteVehicle(LPCSTR id) {
    CallScript(NameOf(Fn::DeleteVehicle), {Text(id)});
}

void CWebMapWnd::SelectVehicle(LPCSTR id, BOOL select) {
    CallScript(NameOf(Fn::SelectVehicleEx), {Text(id), select ? L"1" : L"0"});
}

void CWebMapWnd::SetCenter(int level) {
    CallScript(NameOf(Fn::SetCenter), {L"1", L"1", Int(level), L"1"});
}

// The page function takes its arguments by position, so the constant zeros and empty texts must
// stay in place. Speed goes out with one decimal: 42.26 becomes "42.3".
void CWebMapWnd::UpdateVehicle(LPCSTR id, double lng, double lat, double speed, BOOL correct) {
    auto [x, y] = Position(lng, lat, correct);
    CallScript(NameOf(Fn::UpdateVehicle),
               {Text(id), x, y, Int(0), Int(0), plat::FormatW(L"%.1f", speed), L"", L""});
}

void CWebMapWnd::TrackPushPoint(LPCSTR id, double lng, double lat, BOOL correct) {
    auto [x, y] = Position(lng, lat, correct);
    CallScript(NameOf(Fn::TrackPushPoint), {Text(id), x, y});
}

void CWebMapWnd::TrackDrawPoint(LPCSTR id) {
    CallScript(NameOf(Fn::TrackDrawPoint), {Text(id)});
}

void CWebMapWnd::TrackSetColor(LPCSTR id) {
    CallScript(NameOf(Fn::TrackSetColor), {Text(id), L"FF0000"});
}

void CWebMapWnd::TrackInsertTrack(LPCSTR id) {
    CallScript(NameOf(Fn::TrackInsertTrack), {Text(id)});
}

void CWebMapWnd::TrackDeleteTrack(LPCSTR id) {
    CallScript(NameOf(Fn::TrackDeleteTrack), {Text(id)});
}

// Has no `correct` parameter: the position is always passed through the correction. The id fills
// four of the ten arguments.
void CWebMapWnd::TrackUpdateVehicle(LPCSTR id, double lng, double lat, int value) {
    auto [x, y] = Position(lng, lat, TRUE);
    const std::wstring v = Text(id);
    CallScript(NameOf(Fn::TrackUpdateVehicle), {v, v, v, x, y, Int(value), L"0", v, L"", L"1"});
}

void CWebMapWnd::TrackInsertVehicle(LPCSTR id, LPCSTR name) {
    CallScript(NameOf(Fn::TrackInsertVehicle), {Text(id), Text(name), L"0"});
}

void CWebMapWnd::ShowTrack(BOOL show) {
    CallScript(NameOf(Fn::ShowTrack), {show ? L"1" : L"0"});
}

// Rounds to four decimals on the way through text: 11406.5 is 114 degrees 6.5 minutes, 114 + 6.5 /
// 60, and comes back as 114.1083.
double CWebMapWnd::RawToDegrees(double raw) {
    CString text;
    text.Format(L"%f", raw);
    CString degrees;
    DegMinToDegrees(text, degrees, 4);
    return plat::StrToD(plat::WideToUtf8(degrees.GetString()).c_str(), nullptr);
}

// Converts to degrees first, because the correction works in place on the converted values and the
// result is formatted last.
std::pair<std::wstring, std::wstring> CWebMapWnd::Position(double lng, double lat, BOOL correct) {
    lng = RawToDegrees(lng);
    lat = RawToDegrees(lat);
    if (correct) {
        // Without a cell (or without the database) the position stays as it is.
        if (CMapCorrect* map = CMapCorrect::GetInstance())
            map->Correct(&lng, &lat);
    }
    return {plat::FormatW(L"%.6f", lng), plat::FormatW(L"%.6f", lat)};
}

std::wstring CWebMapWnd::UrlHost(const std::wstring& url) {
    std::wstring lower;
    for (wchar_t c : url)
        lower += (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
    size_t start;
    if (lower.rfind(L"https://", 0) == 0)
        start = 8;
    else if (lower.rfind(L"http://", 0) == 0)
        start = 7;
    else
        return {};
    // The authority ends at the first '/', '?' or '#', or at the end of the URL when there is
    // none.
    const size_t end = lower.find_first_of(L"/?#", start);
    std::wstring authority = lower.substr(start, end == std::wstring::npos ? end : end - start);
    // The user part has to go before the port is looked for: in "user:pw@host" the last colon
    // belongs to the user part, and cutting there would leave "user".
    if (const size_t at = authority.rfind(L'@'); at != std::wstring::npos)
        authority.erase(0, at + 1);
    if (const size_t colon = authority.rfind(L':');
        colon != std::wstring::npos && authority.find(L']') == std::wstring::npos)
        authority.erase(colon);
    return authority;
}

std::wstring CWebMapWnd::PageUrl(const CString& programFolder, const std::wstring& tileUrl,
                                 bool showTrack) {
    std::wstring folder = programFolder.GetString();
    for (wchar_t& c : folder)
        if (c == L'\\')
            c = L'/';
    if (!folder.empty() && folder.back() != L'/')
        folder += L'/';
    return L"file://" + PercentEncode(folder + L"Map/Web/map.html", "/") + L"?tiles=" +
           PercentEncode(tileUrl, "") + L"&track=" + (showTrack ? L"1" : L"0");
}

void CWebMapWnd::LoadMap() {
    LoadMap(GetExeDirectory());
}

BOOL CWebMapWnd::LoadMap(const CString& programFolder) {
    // Cleared before navigating, so that IsMapLoaded asks the new page instead of repeating the
    // old answer.
    m_mapLoaded = false;
    const std::wstring tiles = ReadMapTileUrl();
    if (IWebBrowser2* browser = GetBrowser()) {
        std::vector<std::wstring> hosts;
        if (std::wstring host = UrlHost(tiles); !host.empty())
            hosts.push_back(host);
        // Set before Navigate, so the list is in place when the page first asks for tiles. It is
        // empty when the tile URL is neither http nor https.
        browser->put_AllowedHosts(hosts);
    }
    return Navigate(PageUrl(programFolder, tiles, GpsTrackEnabled()).c_str());
}

BOOL CWebMapWnd::ProcessWindowMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                      LRESULT& result) {
    switch (message) {
    case WM_CREATE:
        // Only -1 makes window creation fail; other results of OnCreate are reported as 0.
        result = OnCreate(message, wParam, lParam) == -1 ? -1 : 0;
        return TRUE;
    case WM_SIZE:
        // The host still resizes the view; the page is told when there is something to show.
        if (LOWORD(lParam) != 0 && HIWORD(lParam) != 0)
            CallScript(NameOf(Fn::Resize));
        return FALSE;
    default:
        return CMapWnd::ProcessWindowMessage(hwnd, message, wParam, lParam, result);
    }
}

BOOL CWebMapWnd::PreTranslateMessage(MSG* msg) {
    if (!msg)
        return FALSE;
    // Returning TRUE swallows the message before it is dispatched, so right presses and right
    // double clicks inside the pane never reach the page.
    if ((msg->message == WM_RBUTTONDOWN || msg->message == WM_RBUTTONDBLCLK) &&
        IsSelfOrDescendant(msg->hwnd))
        return TRUE;
    // Not tied to the window that has the focus: F5 refreshes the map for whatever message is
    // handed in here.
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_F5) {
        Refresh();
        return TRUE;
    }
    return CMapWnd::PreTranslateMessage(msg);
}
