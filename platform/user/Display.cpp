// The display backend slot, system metrics and monitors. Without a backend the process has one
// 1024x768 screen whose work area is the whole screen.

#include <platform/display_backend.h>

#include <algorithm>
#include <atomic>

namespace {

// Answers screen, monitor and system metric queries from a list of screens fetched anew for each
// call. Screens() asks the registered backend and puts a fallback screen into an empty list, so
// callers can index the PrimaryIndex result without checking. Point and window lookups meet in
// MonitorNear. A monitor handle encodes only a position in the list, so it names the same screen
// just as long as the backend reports the same order. The backend pointer is the only state kept
// here, and it is atomic so that threads can read it while another replaces it.
std::atomic<plat::IDisplayBackend*> g_backend{nullptr};

std::vector<plat::DisplayScreen> Screens() {
    std::vector<plat::DisplayScreen> screens;
    // One load serves both the test and the call, so a backend cleared in between cannot turn into
    // a null call.
    if (auto* backend = g_backend.load())
        screens = backend->Screens();
    // A backend that reports no screens gets the same fallback as no backend at all.
    if (screens.empty()) {
        RECT all{0, 0, 1024, 768};
        screens.push_back(plat::DisplayScreen{all, all, true});
    }
    return screens;
}

size_t PrimaryIndex(const std::vector<plat::DisplayScreen>& screens) {
    for (size_t i = 0; i < screens.size(); ++i)
        if (screens[i].primary)
            return i;
    // With no screen flagged, the first one counts as primary; the index is valid because
    // Screens() never returns an empty list.
    return 0;
}

// A monitor handle is its index + 1.
HMONITOR MonitorHandle(size_t index) {
    // The offset keeps null free to mean "no monitor": index 0 becomes handle 1.
    return reinterpret_cast<HMONITOR>(static_cast<uintptr_t>(index + 1));
}

// Zero means the point is inside. Right and bottom are exclusive: with bounds 0 to 1024, x = 1023
// gives dx 0, while x = 1024 gives 1024 - 1024 + 1 = 1.
long DistanceSquared(const RECT& r, POINT p) {
    long dx = p.x < r.left ? r.left - p.x : p.x >= r.right ? p.x - r.right + 1 : 0;
    long dy = p.y < r.top ? r.top - p.y : p.y >= r.bottom ? p.y - r.bottom + 1 : 0;
    return dx * dx + dy * dy;
}

HMONITOR MonitorNear(POINT p, DWORD flags) {
    auto screens = Screens();
    size_t best = 0;
    long bestDistance = -1;
    for (size_t i = 0; i < screens.size(); ++i) {
        long d = DistanceSquared(screens[i].bounds, p);
        // A screen that contains the point wins whatever the flags say; they matter only for
        // points outside every screen.
        if (d == 0)
            return MonitorHandle(i);
        // The strict comparison keeps the earlier screen on a tie; a negative bestDistance means
        // no candidate yet.
        if (bestDistance < 0 || d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    switch (flags) {
    case MONITOR_DEFAULTTONEAREST:
        return MonitorHandle(best);
    case MONITOR_DEFAULTTOPRIMARY:
        return MonitorHandle(PrimaryIndex(screens));
    default:
        return nullptr;
    }
}

} // namespace

namespace plat {

void SetDisplayBackend(IDisplayBackend* backend) {
    g_backend.store(backend);
}

IDisplayBackend* DisplayBackend() {
    return g_backend.load();
}

} // namespace plat

int GetSystemMetrics(int index) {
    auto screens = Screens();
    const auto& primary = screens[PrimaryIndex(screens)];
    // The virtual screen is the union of all bounds, so its origin can be negative: a primary
    // spanning 0 to 1920 with a second screen from -1920 to 0 gives left -1920 and width 3840.
    RECT virt = primary.bounds;
    for (const auto& s : screens) {
        virt.left = std::min(virt.left, s.bounds.left);
        virt.top = std::min(virt.top, s.bounds.top);
        virt.right = std::max(virt.right, s.bounds.right);
        virt.bottom = std::max(virt.bottom, s.bounds.bottom);
    }
    switch (index) {
    case SM_CXSCREEN:
        return primary.bounds.right - primary.bounds.left;
    case SM_CYSCREEN:
        return primary.bounds.bottom - primary.bounds.top;
    case SM_CXFULLSCREEN:
    case SM_CXMAXIMIZED:
        return primary.work.right - primary.work.left;
    case SM_CYFULLSCREEN:
    case SM_CYMAXIMIZED:
        return primary.work.bottom - primary.work.top;
    case SM_XVIRTUALSCREEN:
        return virt.left;
    case SM_YVIRTUALSCREEN:
        return virt.top;
    case SM_CXVIRTUALSCREEN:
        return virt.right - virt.left;
    case SM_CYVIRTUALSCREEN:
        return virt.bottom - virt.top;
    case SM_CMONITORS:
        return static_cast<int>(screens.size());
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
        return 17;
    case SM_CYCAPTION:
        return 23;
    case SM_CXBORDER:
    case SM_CYBORDER:
        return 1;
    case SM_CXFRAME:
    case SM_CYFRAME:
        return 4;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
        return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
        return 16;
    case SM_CXMIN:
        return 136;
    case SM_CYMIN:
        return 39;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
        return 4;
    case SM_CXDRAG:
    case SM_CYDRAG:
        return 4;
    case SM_MOUSEWHEELPRESENT:
        return 1;
    case SM_SWAPBUTTON:
    default:
        return 0;
    }
}

HMONITOR MonitorFromPoint(POINT point, DWORD flags) {
    return MonitorNear(point, flags);
}

HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags) {
    RECT r;
    if (!GetWindowRect(hwnd, &r))
        return flags == MONITOR_DEFAULTTONULL ? nullptr : MonitorNear(POINT{0, 0}, flags);
    // The window's centre decides: one spanning x 900 to 1300 is looked up at x = 1100.
    return MonitorNear(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}, flags);
}

BOOL GetMonitorInfoW(HMONITOR monitor, LPMONITORINFO info) {
    auto screens = Screens();
    auto index = reinterpret_cast<uintptr_t>(monitor);
    // A larger cbSize is accepted, but only the MONITORINFO fields are filled. The index is
    // checked against the current list, so a handle beyond a shrunken list fails.
    if (!info || info->cbSize < sizeof(MONITORINFO) || index == 0 || index > screens.size())
        return FALSE;
    const auto& s = screens[index - 1];
    info->rcMonitor = s.bounds;
    info->rcWork = s.work;
    info->dwFlags = s.primary ? MONITORINFOF_PRIMARY : 0;
    return TRUE;
}
