// The client's context menus (menu resources 131 to 135) and how the trees show them.
#pragma once

#include <platform/menus.h>

enum : UINT {
    IDR_MENU_DEPART_DEVICE = 131,
    IDR_MENU_DEVICE = 132,
    IDR_MENU_ROLE = 133,
    IDR_MENU_USER = 134,
    IDR_MENU_DEPART_ROLE = 135,
};

enum : UINT {
    ID_USER_ADD = 32779,
    ID_USER_DELETE = 32780,
    ID_DEPART_DELETE = 32781,
    ID_DEPART_ADD = 32782,
    ID_DEVICE_DELETE = 32783,
    ID_DEVICE_REFRESH = 32784,
    ID_DEVICE_ADD = 32785,
    ID_ROLE_DELETE = 32787,
    ID_ROLE_ADD_ADMIN = 32788,
    ID_ROLE_ADD_VIDEO = 32789,
};

// Registers the five menu resources with the program (once; later calls do nothing).
void RegisterClientMenus();

// Shows the first pop-up of menu resource `menuId` at `screenPoint` for `owner`, which gets the
// chosen command as WM_COMMAND; `removeCommand` (0: none) is taken out first. A point outside
// every monitor moves horizontally into the nearest monitor's work area.
void TrackClientMenu(UINT menuId, UINT removeCommand, POINT screenPoint, HWND owner);
