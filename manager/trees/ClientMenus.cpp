/*
 * Keeps the menu texts and commands in a table, registers them as menu resources on first use, and
 * shows one as a pop-up. Tracking registers first, so a caller needs no setup.
 */
#include "manager/trees/ClientMenus.h"

#include <platform/dialogs.h>
#include <platform/user_display.h>

#include <mutex>

namespace {

struct MenuResource {
    UINT id;
    const wchar_t* name;
    std::vector<std::pair<UINT, const wchar_t*>> items;
};

const MenuResource kMenus[] = {
    {IDR_MENU_DEPART_DEVICE,
     L"_DEPART_DEVICE_",
     {{ID_DEPART_ADD, L"添加资源组(&A)"},
      {ID_DEPART_DELETE, L"删除资源组(&D)"},
      {ID_DEVICE_ADD, L"添加设备(&A)"}}},
    {IDR_MENU_DEVICE,
     L"_DEVICE_",
     {{ID_DEVICE_DELETE, L"删除设备(&D)"}, {ID_DEVICE_REFRESH, L"刷新设备(&R)"}}},
    {IDR_MENU_ROLE, L"_ROLE_", {{ID_USER_ADD, L"添加用户(&A)"}, {ID_ROLE_DELETE, L"删除角色(&D)"}}},
    {IDR_MENU_USER, L"_RESGROUP_", {{ID_USER_DELETE, L"删除用户(&D)"}}},
    {IDR_MENU_DEPART_ROLE,
     L"_DEPART_ROLE_",
     {{ID_ROLE_ADD_ADMIN, L"添加管理角色(&A)"}, {ID_ROLE_ADD_VIDEO, L"添加视频角色(&D)"}}},
};

} // namespace

void RegisterClientMenus() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (const MenuResource& menu : kMenus) {
            // The items hang under a single pop-up entry, which GetSubMenu(menu, 0) fetches when
            // the menu is shown.
            plat::MenuTemplateItem popup;
            popup.flags = MF_POPUP;
            popup.text = menu.name;
            for (const auto& [id, text] : menu.items)
                popup.children.push_back({MF_STRING, id, text, {}});
            plat::RegisterMenuResource(menu.id, {popup});
        }
    });
}

void TrackClientMenu(UINT menuId, UINT removeCommand, POINT screenPoint, HWND owner) {
    RegisterClientMenus();
    HMENU menu = LoadMenuW(nullptr, MAKEINTRESOURCEW(menuId));
    if (!menu)
        return;
    if (HMENU popup = GetSubMenu(menu, 0)) {
        // Changes only the menu loaded for this call; the next call loads a full one.
        if (removeCommand)
            DeleteMenu(popup, removeCommand, MF_BYCOMMAND);
        if (!MonitorFromPoint(screenPoint, MONITOR_DEFAULTTONULL)) {
            MONITORINFO info{};
            info.cbSize = sizeof info;
            if (GetMonitorInfoW(MonitorFromPoint(screenPoint, MONITOR_DEFAULTTONEAREST), &info)) {
                if (screenPoint.x < info.rcWork.left)
                    screenPoint.x = info.rcWork.left;
                // The right edge is exclusive: with rcWork.right at 1920 the last usable x is
                // 1919.
                if (screenPoint.x >= info.rcWork.right)
                    screenPoint.x = info.rcWork.right - 1;
            }
        }
        // Without TPM_RETURNCMD the choice reaches the owner as WM_COMMAND; the call returns once
        // the menu closes.
        TrackPopupMenu(popup, TPM_RIGHTBUTTON, screenPoint.x, screenPoint.y, 0, owner, nullptr);
    }
    // Destroys the pop-up too, as it is still attached.
    DestroyMenu(menu);
}
