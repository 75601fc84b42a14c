// Menus: popup menus made item by item or loaded from a program's menu resources, shown with
// TrackPopupMenu by the display (QMenu), which keeps them inside the monitor's work area.
#pragma once

#include <platform/user.h>

#include <string>
#include <vector>

#define MF_STRING 0x00000000L
#define MF_GRAYED 0x00000001L
#define MF_DISABLED 0x00000002L
#define MF_CHECKED 0x00000008L
#define MF_POPUP 0x00000010L
#define MF_SEPARATOR 0x00000800L
#define MF_BYCOMMAND 0x00000000L
#define MF_BYPOSITION 0x00000400L

#define TPM_LEFTALIGN 0x0000L
#define TPM_RIGHTBUTTON 0x0002L
#define TPM_NONOTIFY 0x0080L
#define TPM_RETURNCMD 0x0100L

HMENU CreatePopupMenu();
HMENU CreateMenu();
BOOL DestroyMenu(HMENU menu);
// MF_POPUP items take the submenu's HMENU as `id`.
BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR id, LPCWSTR text);
// A menu resource of the program by id (MAKEINTRESOURCE); a new menu each time.
HMENU LoadMenuW(HINSTANCE instance, LPCWSTR name);
HMENU GetSubMenu(HMENU menu, int position);
BOOL DeleteMenu(HMENU menu, UINT item, UINT flags);
int GetMenuItemCount(HMENU menu);
UINT GetMenuItemID(HMENU menu, int position);
// Shows the menu at (x, y) (screen) for `owner`. With TPM_RETURNCMD the chosen command id is
// returned (0: none); otherwise WM_COMMAND goes to the owner and the result is TRUE.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner,
                    const RECT* ignored);

namespace plat {

// One item of a menu resource; `children` make it a popup.
struct MenuTemplateItem {
    UINT flags = MF_STRING;
    UINT id = 0;
    std::wstring text;
    std::vector<MenuTemplateItem> children;
};
// Registers the program's menu resource `id` (its top-level items).
void RegisterMenuResource(UINT id, std::vector<MenuTemplateItem> items);

// What a menu holds, for the display.
struct MenuItemView {
    UINT flags;
    UINT id;
    std::wstring text;
    HMENU submenu;
};
std::vector<MenuItemView> MenuItems(HMENU menu);

// The display shows a menu and returns the chosen id (0: none). Installed by the display.
using MenuTracker = UINT (*)(HMENU menu, POINT at, HWND owner);
void SetMenuTracker(MenuTracker tracker);

} // namespace plat
